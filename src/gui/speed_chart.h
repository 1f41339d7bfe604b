// The charts of the "Speed" tab: per channel the train's travel per frame (the speed table's
// column) and the speed per frame (difference of consecutive travel), with the painted train's
// true speed per frame as a dashed reference line. A long train's lines are thinned for display
// to at most kMaxShownPoints points each (the least and the largest value of each run of
// frames, so no peak is lost), and the axes take their tick interval before a longer range, so
// a chart of 100,000 frames costs the GUI thread about what one of 1,000 does.
#pragma once

#include <QList>
#include <QPointF>
#include <QWidget>
#include <array>
#include <vector>

#include "shell/task_types.h"

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

namespace orvo {

// The most points a chart line shows.
constexpr int kMaxShownPoints = 600;

// Points to show of a line with Points (in order of x): all of them when there are at most
// MaxPoints, otherwise per run of consecutive points its first, least, largest and last point
// in order of x, in runs of equal length, so the shown line keeps every extreme and end.
QList<QPointF> ThinnedForDisplay(const QList<QPointF>& Points, int MaxPoints = kMaxShownPoints);

class TSpeedChart final : public QWidget {
  Q_OBJECT

 public:
  explicit TSpeedChart(QWidget* Parent = nullptr);

  // Channel c's speed table (the travel per frame, or for 50 frames or fewer the uncleaned
  // shift of every frame, summed here into travel) and the painted train's true speed per
  // frame, signed as the travel is: element k - 1 is the true travel from frame k - 1 to
  // frame k (empty without a ground truth). The reference line shows the true speed of the
  // channel with more frames.
  void SetChannel(int Channel, const TLongIntArray& Table, const std::vector<double>& TrueSpeed);
  // Every line empty (a new train is being generated).
  void Clear();

 private:
  struct TPlot {
    QChart* Chart = nullptr;
    QChartView* View = nullptr;
    std::array<QLineSeries*, 2> Channel{};
    QLineSeries* Reference = nullptr;  // none on the travel chart
    QValueAxis* X = nullptr;
    QValueAxis* Y = nullptr;
  };
  TPlot MakePlot(const QString& Name, const QString& Title, const QString& Quantity,
                 const QString& Line, const QString& Reference);
  static void FitAxes(TPlot& Plot);

  TPlot FTravel;
  TPlot FSpeed;
  std::array<int, 2> FFrames{};                   // frames of each channel's table
  std::array<std::vector<double>, 2> FTrueSpeed;  // each channel's true speed per frame
};

}  // namespace orvo
