// The histogram of a picture's 16-bit levels, drawn under the picture: the count of every level
// from the lowest sample to the highest on a logarithmic count scale, with the colour window
// [Low, High] of the picture's view marked. The window can be dragged: an end of it moves that
// end, inside it the whole window moves, elsewhere a new window is spanned from where the drag
// began. Every drag step reports the window it makes (WindowDragged); the main window takes it
// as the channel's manual window.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "shell/task_types.h"

namespace orvo {

// Counts of the levels of a set of samples: Counts[i] samples at level First + i, from the
// lowest level to the highest; no counts for no samples.
struct TLevelHistogram {
  int First = 0;
  std::vector<uint32_t> Counts;
  int Last() const { return First + static_cast<int>(Counts.size()) - 1; }
  // The samples at Level; 0 outside [First, Last].
  uint32_t CountOf(int Level) const;
};

TLevelHistogram LevelHistogram(const T320x240x16bit& Samples);

class THistogramView final : public QWidget {
  Q_OBJECT

 public:
  explicit THistogramView(const QString& Name, QWidget* Parent = nullptr);

  void SetHistogram(TLevelHistogram Histogram);
  const TLevelHistogram& Histogram() const { return FHistogram; }
  // The window marked; nothing in the low-byte view, which has no window of levels.
  void SetWindow(std::optional<std::pair<int, int>> Window);
  const std::optional<std::pair<int, int>>& Window() const { return FWindow; }
  // The levels the width spans: the histogram's, widened to hold the window marked.
  std::pair<int, int> Span() const;
  // The control column where Level is drawn, and the level drawn at a column.
  int ColumnOfLevel(int Level) const;
  int LevelAtColumn(int Column) const;
  void Clear();

  QSize sizeHint() const override { return QSize(320, 54); }
  QSize minimumSizeHint() const override { return QSize(120, 40); }

 signals:
  void WindowDragged(int Low, int High);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  QRect PlotRect() const;
  std::pair<int, int> SpanNow() const;

  TLevelHistogram FHistogram;
  std::optional<std::pair<int, int>> FWindow;
  // A drag in progress: what it moves, the level it began at and the window and span then (the
  // span is kept while dragging, so the axis does not move under the cursor).
  enum TDrag { dgNone, dgLow, dgHigh, dgWhole, dgNew } FDrag = dgNone;
  int FDragLevel = 0;
  std::pair<int, int> FDragWindow{0, 0};
  std::optional<std::pair<int, int>> FDragSpan;
};

}  // namespace orvo
