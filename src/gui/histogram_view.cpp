/*
 * Counts a frame's levels and paints them as logarithmic bars under a colour window that the mouse
 * can drag. Painting and dragging share one mapping between levels and columns, built on Span and
 * PlotRect, so the end that is drawn is the end that is grabbed. A press freezes the span and
 * remembers the window, each move derives a new window from those and emits WindowDragged, and the
 * release lets the span adapt again. SetWindow emits nothing.
 */
#include "gui/histogram_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orvo {

namespace {

constexpr int kMaxLevel = 65535;
constexpr int kGrab = 4;  // how near an end of the window, in control pixels, grabs it

}  // namespace

// Levels outside the counted range give 0, so painting can ask for the whole span even where the
// window widens it.
uint32_t TLevelHistogram::CountOf(int Level) const {
  if (Counts.empty() || Level < First || Level > Last()) return 0;
  return Counts[static_cast<size_t>(Level - First)];
}

// Counts covers just the lowest to the highest level present: samples 100, 102, 102 give First 100
// and counts 1, 0, 2. At least one sample is needed, since both extremes are dereferenced.
TLevelHistogram LevelHistogram(const T320x240x16bit& Samples) {
  const auto [Low, High] = std::minmax_element(Samples.begin(), Samples.end());
  TLevelHistogram H;
  H.First = *Low;
  H.Counts.assign(static_cast<size_t>(*High - *Low + 1), 0);
  for (const uint16_t Level : Samples) ++H.Counts[static_cast<size_t>(Level - H.First)];
  return H;
}

THistogramView::THistogramView(const QString& Name, QWidget* Parent) : QWidget(Parent) {
  setObjectName(Name);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
  setToolTip(
      "The levels of the picture, counted on a logarithmic scale, and its colour window: "
      "drag an end of the window, drag inside it to move it, or drag elsewhere to span a "
      "new one (a manual window)");
}

void THistogramView::SetHistogram(TLevelHistogram Histogram) {
  FHistogram = std::move(Histogram);
  update();
}

void THistogramView::SetWindow(std::optional<std::pair<int, int>> Window) {
  // A receiver of WindowDragged that sets the same window back ends here, as the drag has already
  // stored it.
  if (Window == FWindow) return;
  FWindow = Window;
  update();
}

void THistogramView::Clear() {
  FHistogram = {};
  FWindow.reset();
  update();
}

// The span covers both histogram and window: levels 100 to 200 with a window of 50 to 150 give 50
// to 200. It holds at least two levels, so a flat picture at 500 spans 500 to 501.
std::pair<int, int> THistogramView::SpanNow() const {
  int Low = FHistogram.Counts.empty() ? 0 : FHistogram.First;
  int High = FHistogram.Counts.empty() ? 255 : FHistogram.Last();
  if (FWindow) Low = std::min(Low, FWindow->first), High = std::max(High, FWindow->second);
  return {Low, std::max(High, Low + 1)};
}

// During a drag the span stays as it was at the press; otherwise the scale would shift under the
// cursor as the window widens it.
std::pair<int, int> THistogramView::Span() const {
  return FDragSpan ? *FDragSpan : SpanNow();
}

// Width and height are at least 1, because the mappings divide by the width.
QRect THistogramView::PlotRect() const {
  // Room below for the span's end levels.
  return QRect(2, 2, std::max(1, width() - 4), std::max(1, height() - fontMetrics().height() - 4));
}

// The added half aims at the level's middle. With a span of 0 to 99 on 200 columns, level 10
// covers offsets 20 and 21 and gives floor(10.5 * 2) = 21.
int THistogramView::ColumnOfLevel(int Level) const {
  const auto [Low, High] = Span();
  const QRect Plot = PlotRect();
  // Level L is drawn over the columns of [L, L + 1) of the span's High - Low + 1 levels.
  return Plot.left() +
         static_cast<int>(std::floor((Level - Low + 0.5) * Plot.width() / double(High - Low + 1)));
}

// The inverse of ColumnOfLevel: in its example offset 21 gives floor(21.5 / 2) = 10. A cursor
// beyond the plot gives levels beyond the span, which lets a drag widen the window, up to the
// 16-bit limits.
int THistogramView::LevelAtColumn(int Column) const {
  const auto [Low, High] = Span();
  const QRect Plot = PlotRect();
  const int Level = Low + static_cast<int>(std::floor((Column - Plot.left() + 0.5) *
                                                      double(High - Low + 1) / Plot.width()));
  return std::clamp(Level, 0, kMaxLevel);
}

void THistogramView::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  Painter.fillRect(rect(), palette().base());
  const QRect Plot = PlotRect();
  const auto [Low, High] = Span();
  const double Levels = High - Low + 1;
  // Each column sums the levels it covers (at least the one under its middle).
  std::vector<double> Sums(static_cast<size_t>(Plot.width()), 0);
  double Most = 0;
  for (int x = 0; x < Plot.width(); ++x) {
    // With 1000 levels on 200 columns each column sums five; with 100 levels, two neighbouring
    // columns repeat the same one.
    const int From = Low + static_cast<int>(std::floor(x * Levels / Plot.width()));
    const int To =
        std::max(From + 1, Low + static_cast<int>(std::floor((x + 1) * Levels / Plot.width())));
    double Sum = 0;
    for (int L = From; L < To; ++L) Sum += FHistogram.CountOf(L);
    Sums[static_cast<size_t>(x)] = Sum;
    Most = std::max(Most, Sum);
  }
  const QColor Bars = palette().text().color();
  // An empty histogram draws no bars; the test also keeps the division below from meeting log1p(0)
  // = 0.
  if (Most > 0)
    for (int x = 0; x < Plot.width(); ++x) {
      const double Sum = Sums[static_cast<size_t>(x)];
      if (Sum <= 0) continue;
      // With a peak of 999 and a plot 90 pixels high, a sum of 9 gets 90 * ln 10 / ln 1000 = 30
      // pixels. The minimum of 1 keeps rare levels visible.
      const int Height = std::max(
          1, static_cast<int>(std::lround(Plot.height() * std::log1p(Sum) / std::log1p(Most))));
      Painter.fillRect(Plot.left() + x, Plot.bottom() + 1 - Height, 1, Height, Bars);
    }
  if (FWindow) {
    // Outside the window dimmed, its ends as lines.
    const int L = ColumnOfLevel(FWindow->first), H = ColumnOfLevel(FWindow->second);
    const QColor Dim(128, 128, 128, 110);
    Painter.fillRect(QRect(QPoint(Plot.left(), Plot.top()), QPoint(L - 1, Plot.bottom())), Dim);
    Painter.fillRect(QRect(QPoint(H + 1, Plot.top()), QPoint(Plot.right(), Plot.bottom())), Dim);
    Painter.setPen(QPen(QColor(230, 120, 0), 2));
    Painter.drawLine(L, Plot.top(), L, Plot.bottom());
    Painter.drawLine(H, Plot.top(), H, Plot.bottom());
  }
  Painter.setPen(palette().text().color());
  // An outline drawn with a one-pixel pen reaches one pixel past its rectangle, hence the
  // adjustment.
  Painter.drawRect(Plot.adjusted(0, 0, -1, -1));
  const QRect Labels(Plot.left(), Plot.bottom() + 1, Plot.width(), fontMetrics().height() + 2);
  Painter.drawText(Labels, Qt::AlignLeft | Qt::AlignVCenter, QString::number(Low));
  Painter.drawText(Labels, Qt::AlignRight | Qt::AlignVCenter, QString::number(High));
  if (FWindow)
    Painter.drawText(Labels, Qt::AlignHCenter | Qt::AlignVCenter,
                     QString("window %1 to %2").arg(FWindow->first).arg(FWindow->second));
}

void THistogramView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return QWidget::mousePressEvent(Event);
  const int x = static_cast<int>(std::floor(Event->position().x()));
  FDragSpan = SpanNow();
  FDragLevel = LevelAtColumn(x);
  // Without a window the press level stands in; such a press always starts a new window, which
  // does not read it.
  FDragWindow = FWindow.value_or(std::pair<int, int>(FDragLevel, FDragLevel + 1));
  // The ends are tested before the inside, so a press just within an end resizes instead of
  // moving. When both ends are in reach, the low one wins.
  if (FWindow && std::abs(x - ColumnOfLevel(FWindow->first)) <= kGrab)
    FDrag = dgLow;
  else if (FWindow && std::abs(x - ColumnOfLevel(FWindow->second)) <= kGrab)
    FDrag = dgHigh;
  else if (FWindow && FDragLevel > FWindow->first && FDragLevel < FWindow->second)
    FDrag = dgWhole;
  else
    FDrag = dgNew;
  Event->accept();
}

void THistogramView::mouseMoveEvent(QMouseEvent* Event) {
  if (FDrag == dgNone || !(Event->buttons() & Qt::LeftButton))
    return QWidget::mouseMoveEvent(Event);
  const int Level = LevelAtColumn(static_cast<int>(std::floor(Event->position().x())));
  // Each move starts from the window at the press, so shifts do not add up: 100 to 200, pressed at
  // 150 and now at 170, gives 120 to 220.
  auto [Low, High] = FDragWindow;
  switch (FDrag) {
    case dgLow:
      // The dragged end stops one level short of the other, so the window never turns over or
      // closes.
      Low = std::min(Level, High - 1);
      break;
    case dgHigh:
      High = std::max(Level, Low + 1);
      break;
    case dgWhole: {
      // The whole window moves by the cursor's way, kept within the 16-bit levels.
      const int Shift = std::clamp(Level - FDragLevel, -Low, kMaxLevel - High);
      Low += Shift, High += Shift;
      break;
    }
    case dgNew:
      Low = std::min(FDragLevel, Level);
      High = std::max(FDragLevel, Level);
      // A new window needs two different levels; at 65535 it grows downwards, to 65534 to 65535.
      if (High == Low) {
        if (High < kMaxLevel)
          ++High;
        else
          --Low;
      }
      break;
    case dgNone:
      break;
  }
  FWindow = std::pair<int, int>(Low, High);
  update();
  emit WindowDragged(Low, High);
  Event->accept();
}

void THistogramView::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton && FDrag != dgNone) {
    FDrag = dgNone;
    // The next paint takes its span from SpanNow again and rescales to the window just set.
    FDragSpan.reset();
    update();
  }
  QWidget::mouseReleaseEvent(Event);
}

}  // namespace orvo
