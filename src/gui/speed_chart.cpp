#include "gui/speed_chart.h"

#include "speed/speed_clean.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPen>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace orvo {

namespace {

const QColor kChannelColours[2] = {QColor(0, 90, 200), QColor(220, 90, 0)};
const char* const kLetters[2] = {"L", "R"};
// The speed cleaning leaves shorter tables as the shift search wrote them: the shift of every
// frame from the one before, not yet summed into travel.
constexpr size_t kLongestRawTable = kShortestCleanedVideo - 1;

QLineSeries* AddSeries(QChart* Chart, const QString& Name, const QPen& Pen) {
  auto* Series = new QLineSeries(Chart);
  Series->setObjectName(Name);
  Series->setName(Name);
  Series->setPen(Pen);
  Chart->addSeries(Series);
  return Series;
}

// Both ends of the values of every line, widened by a margin; 0..1 when there is none.
std::pair<double, double> ValueRange(const QList<QLineSeries*>& Lines, bool Vertical) {
  double Lo = 0, Hi = 0;
  bool Any = false;
  for (const QLineSeries* Line : Lines)
    for (const QPointF& P : Line->points()) {
      const double V = Vertical ? P.y() : P.x();
      Lo = Any ? std::min(Lo, V) : V;
      Hi = Any ? std::max(Hi, V) : V;
      Any = true;
    }
  if (!Any) return {0, 1};
  const double Margin = Vertical ? std::max(1.0, (Hi - Lo) * 0.05) : 0.0;
  if (Hi - Lo + 2 * Margin <= 0) return {Lo - 1, Hi + 1};
  return {Lo - Margin, Hi + Margin};
}

// 1, 2 or 5 times a power of ten, at least Rough and at least 1 (frames are whole).
double NiceStep(double Rough) {
  double Step = 1;
  while (Step < Rough) {
    if (Step * 2 >= Rough) return Step * 2;
    if (Step * 5 >= Rough) return Step * 5;
    Step *= 10;
  }
  return Step;
}

}  // namespace

QList<QPointF> ThinnedForDisplay(const QList<QPointF>& Points, int MaxPoints) {
  const qsizetype N = Points.size();
  if (N <= MaxPoints || MaxPoints < 4) return Points;
  // Each run gives up to four points: its first, least, largest and last.
  const qsizetype Runs = MaxPoints / 4;
  QList<QPointF> Shown;
  Shown.reserve(Runs * 4);
  for (qsizetype r = 0; r < Runs; ++r) {
    const qsizetype Begin = N * r / Runs, End = N * (r + 1) / Runs;
    qsizetype Lo = Begin, Hi = Begin;
    for (qsizetype i = Begin + 1; i < End; ++i) {
      if (Points[i].y() < Points[Lo].y()) Lo = i;
      if (Points[i].y() > Points[Hi].y()) Hi = i;
    }
    qsizetype Keep[4] = {Begin, std::min(Lo, Hi), std::max(Lo, Hi), End - 1};
    for (int k = 0; k < 4; ++k)
      if (k == 0 || Keep[k] != Keep[k - 1]) Shown.append(Points[Keep[k]]);
  }
  return Shown;
}

TSpeedChart::TSpeedChart(QWidget* Parent) : QWidget(Parent) {
  setObjectName("SpeedChart");
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(0, 0, 0, 0);
  FTravel = MakePlot("TravelChart", "Travel per frame", "Travel, px", "Travel", "");
  FSpeed =
      MakePlot("FrameSpeedChart", "Speed per frame", "Speed, px per frame", "Speed", "True speed");
  Column->addWidget(FTravel.View, 1);
  Column->addWidget(FSpeed.View, 1);
}

TSpeedChart::TPlot TSpeedChart::MakePlot(const QString& Name, const QString& Title,
                                         const QString& Quantity, const QString& Line,
                                         const QString& Reference) {
  TPlot Plot;
  Plot.Chart = new QChart;
  Plot.Chart->setTitle(Title);
  Plot.Chart->legend()->setAlignment(Qt::AlignRight);
  Plot.Chart->setMargins(QMargins(4, 4, 4, 4));
  for (int c = 0; c < 2; ++c)
    Plot.Channel[c] =
        AddSeries(Plot.Chart, Line + " " + kLetters[c], QPen(kChannelColours[c], 1.5));
  if (!Reference.isEmpty())
    Plot.Reference = AddSeries(Plot.Chart, Reference, QPen(QColor(0, 150, 0), 2.5, Qt::DashLine));
  Plot.X = new QValueAxis(Plot.Chart);
  Plot.X->setTitleText("Frame");
  Plot.X->setLabelFormat("%d");
  Plot.X->setTickType(QValueAxis::TicksDynamic);
  Plot.X->setTickAnchor(0);
  Plot.Y = new QValueAxis(Plot.Chart);
  Plot.Y->setTitleText(Quantity);
  Plot.Y->setLabelFormat("%g");
  Plot.Chart->addAxis(Plot.X, Qt::AlignBottom);
  Plot.Chart->addAxis(Plot.Y, Qt::AlignLeft);
  for (QAbstractSeries* Series : Plot.Chart->series()) {
    Series->attachAxis(Plot.X);
    Series->attachAxis(Plot.Y);
  }
  Plot.View = new QChartView(Plot.Chart, this);
  Plot.View->setObjectName(Name);
  Plot.View->setRenderHint(QPainter::Antialiasing);
  // Tall enough for the quantity's title along the plot's height, which the chart would cut:
  // the title's length, the chart's title and the frame axis's labels and title, the margins.
  Plot.View->setMinimumHeight(QFontMetrics(Plot.Y->titleFont()).horizontalAdvance(Quantity) +
                              4 * QFontMetrics(Plot.Chart->titleFont()).height() + 48);
  FitAxes(Plot);
  return Plot;
}

void TSpeedChart::FitAxes(TPlot& Plot) {
  QList<QLineSeries*> Lines = {Plot.Channel[0], Plot.Channel[1]};
  if (Plot.Reference) Lines.append(Plot.Reference);
  const auto [X0, X1] = ValueRange(Lines, false);
  const auto [Y0, Y1] = ValueRange(Lines, true);
  // A dynamic axis builds a tick for every interval of its range: a longer range takes its
  // larger interval first, a shorter one its range first, so no step builds thousands of ticks.
  const double Step = NiceStep((X1 - X0) / 6);
  if (Step >= Plot.X->tickInterval()) {
    Plot.X->setTickInterval(Step);
    Plot.X->setRange(X0, std::max(X1, X0 + 1));
  } else {
    Plot.X->setRange(X0, std::max(X1, X0 + 1));
    Plot.X->setTickInterval(Step);
  }
  Plot.Y->setRange(Y0, Y1);
  Plot.Y->applyNiceNumbers();
}

void TSpeedChart::SetChannel(int Channel, const TLongIntArray& Table,
                             const std::vector<double>& TrueSpeed) {
  if (Channel != 0 && Channel != 1) return;
  const bool Raw = Table.size() <= kLongestRawTable;
  QList<QPointF> Path, Speed;
  double Travel = 0, Before = 0;
  for (size_t i = 0; i < Table.size(); ++i) {
    Travel = Raw ? Travel + Table[i] : Table[i];
    Path.append(QPointF(static_cast<double>(i), Travel));
    if (i > 0) Speed.append(QPointF(static_cast<double>(i), Travel - Before));
    Before = Travel;
  }
  FFrames[Channel] = static_cast<int>(Table.size());
  FTravel.Channel[Channel]->replace(ThinnedForDisplay(Path));
  FSpeed.Channel[Channel]->replace(ThinnedForDisplay(Speed));
  FTrueSpeed[Channel] = TrueSpeed;
  // The reference spans the frames of the longer channel: its true speed from frame 1 on.
  const std::vector<double>& Reference = FTrueSpeed[FFrames[1] > FFrames[0] ? 1 : 0];
  QList<QPointF> True;
  for (size_t k = 0; k < Reference.size(); ++k)
    True.append(QPointF(static_cast<double>(k + 1), Reference[k]));
  FSpeed.Reference->replace(ThinnedForDisplay(True));
  FitAxes(FTravel);
  FitAxes(FSpeed);
}

void TSpeedChart::Clear() {
  FFrames = {0, 0};
  FTrueSpeed = {};
  for (TPlot* Plot : {&FTravel, &FSpeed}) {
    for (QLineSeries* Series : Plot->Channel) Series->clear();
    if (Plot->Reference) Plot->Reference->clear();
    FitAxes(*Plot);
  }
}

}  // namespace orvo
