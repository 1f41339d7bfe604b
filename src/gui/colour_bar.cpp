/*
 * Paints a vertical strip of a map's 256 colours with three level labels beside it. SetScale
 * stores the map and labels, then asks for a new layout and a repaint, because sizeHint measures
 * the labels and paintEvent draws them.
 */
#include "gui/colour_bar.h"

#include <QPainter>

namespace orvo {

namespace {
constexpr int kStripWidth = 14;
constexpr int kGap = 4;
}  // namespace

TColourBar::TColourBar(const QString& Name, QWidget* Parent) : QWidget(Parent) {
  setObjectName(Name);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  SetScale(cpGrey, false, 0, 255);
}

void TColourBar::SetScale(TColourMap Map, bool Windowed, int Low, int High) {
  if (!Windowed) Low = 0, High = 255;
  FMap = Map;
  // The middle is rounded down: 1000 to 2001 is labelled 1500.
  FLabels = {QString::number(High), QString::number(Low + (High - Low) / 2), QString::number(Low)};
  setToolTip(
      Windowed ? QString("Levels %1 to %2; below and above take the end colours").arg(Low).arg(High)
               : QString("The low 8 bits of each level, 0 to 255"));
  updateGeometry();
  update();
}

QSize TColourBar::sizeHint() const {
  int Text = 0;
  for (const QString& L : FLabels) Text = std::max(Text, fontMetrics().horizontalAdvance(L));
  // Room for the longest level a sample can have, so the bar keeps its width.
  Text = std::max(Text, fontMetrics().horizontalAdvance("65535"));
  return QSize(kStripWidth + kGap + Text + 2, 120);
}

void TColourBar::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  // Half a text line stays free at each end so that the end labels fit.
  const int Half = fontMetrics().height() / 2;
  const QRect Strip(0, Half, kStripWidth, std::max(1, height() - 2 * Half));
  const std::array<QRgb, 256>& Colours = ColourTable(FMap);
  for (int y = 0; y < Strip.height(); ++y) {
    // The top row takes colour 255. In a strip 100 high, row 99 gives 255 - 253 = 2, and the index
    // cannot leave 0 to 255.
    const int Index = 255 - (y * 256) / Strip.height();
    Painter.fillRect(Strip.left(), Strip.top() + y, Strip.width(), 1,
                     QColor::fromRgb(Colours[static_cast<size_t>(Index)]));
  }
  Painter.setPen(palette().windowText().color());
  Painter.drawRect(Strip.adjusted(0, 0, -1, -1));
  const int Tops[] = {Strip.top(), Strip.center().y(), Strip.bottom()};
  for (int i = 0; i < 3; ++i)
    Painter.drawText(QRect(kStripWidth + kGap, Tops[i] - Half, width(), 2 * Half),
                     Qt::AlignLeft | Qt::AlignVCenter, FLabels[i]);
}

}  // namespace orvo
