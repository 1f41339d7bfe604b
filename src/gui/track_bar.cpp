/*
 * Draws a slider with one-pixel marks at given frames, the two channels on opposite sides of the
 * groove. SetMarks stores a tidy list and asks for a repaint; paintEvent then places each mark
 * through MarkColumn.
 */
#include "gui/track_bar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

#include "gui/picture_box.h"

namespace orvo {

TTrackBar::TTrackBar(const QString& Name, QWidget* Parent) : QSlider(Qt::Horizontal, Parent) {
  setObjectName(Name);
  setMinimumHeight(22);  // room for the marks above and below the groove
}

void TTrackBar::SetMarks(int Channel, std::vector<int> Frames) {
  std::sort(Frames.begin(), Frames.end());
  Frames.erase(std::unique(Frames.begin(), Frames.end()), Frames.end());
  // Both lists are sorted and free of duplicates, so equal sets compare equal and need no repaint.
  if (Frames == FMarks[Channel]) return;
  FMarks[Channel] = std::move(Frames);
  update();
}

int TTrackBar::MarkColumn(int Frame) const {
  QStyleOptionSlider Option;
  initStyleOption(&Option);
  const QRect Groove =
      style()->subControlRect(QStyle::CC_Slider, &Option, QStyle::SC_SliderGroove, this);
  const QRect Handle =
      style()->subControlRect(QStyle::CC_Slider, &Option, QStyle::SC_SliderHandle, this);
  // The handle's middle travels the groove less one handle width. With a groove of 210, a handle
  // of 10 and frames 0 to 100, frame 25 lies 5 + 50 = 55 right of the groove's left edge.
  const int Span = std::max(1, Groove.width() - Handle.width());
  return Groove.left() + Handle.width() / 2 +
         QStyle::sliderPositionFromValue(minimum(), maximum(), Frame, Span);
}

void TTrackBar::paintEvent(QPaintEvent* Event) {
  QSlider::paintEvent(Event);
  if (FMarks[0].empty() && FMarks[1].empty()) return;
  QPainter Painter(this);
  const int Middle = height() / 2;
  Painter.setPen(QPen(OverlayColour(okRecognised), 1));
  for (int c = 0; c < 2; ++c)
    for (int Frame : FMarks[c]) {
      // Marks outside the range are kept but not drawn, so they appear if the range grows.
      if (Frame < minimum() || Frame > maximum()) continue;
      const int x = MarkColumn(Frame);
      if (c == 0)
        Painter.drawLine(x, 0, x, Middle - 4);
      else
        Painter.drawLine(x, Middle + 4, x, height() - 1);
    }
}

}  // namespace orvo
