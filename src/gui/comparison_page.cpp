/*
 * Grades each recognised wheel against its ideal one and shows the result for both channels as
 * summary texts and tables. GradeOfError judges one error; the row colours, the tooltips and the
 * count of the most frequent failures are all built on it. FillTable writes a channel's rows as
 * pairs, then phantoms, then misses, and fills FRowSpots in the same order, so that a
 * double-clicked row number finds its wheel. Clear returns the page to its empty state and
 * disables the export until ShowComparison runs again.
 */
#include "gui/comparison_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "shell/rounding.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

// The order is binding: the three cell builders fill rows by position, and kErrorColumn points
// into this list both to colour cells and to name errors. A column inserted in the middle means
// changing all of them.
const char* const kPairHeader[] = {
    "№",        "Frame",   "№ wheel",       "№ wag",    "X",        "Ideal X", "dX",
    "D",        "Ideal D", "dD, px",        "dD, mm",   "dТ wheel", "dТ box",  "dRail",
    "Wagon ok", "Axle ok", "Painted W x H", "dD width", "dD height"};
constexpr int kPairColumns = sizeof(kPairHeader) / sizeof(kPairHeader[0]);

// Anything that is neither of the two named grades gets red, pgOff included.
QColor GradeColour(TPairGrade Grade) {
  switch (Grade) {
    case pgWithin1:
      return QColor(200, 240, 200);
    case pgWithin2:
      return QColor(255, 228, 160);
    case pgOff:
      break;
  }
  return QColor(250, 190, 190);
}

const QString kNotMeasured = kNotMeasuredText;

QString Text(const std::string& S) {
  return QString::fromStdString(S);
}
QString Int(int V) {
  return QString::number(V);
}
QString YesNo(bool V) {
  return V ? "yes" : "no";
}
// The radius is doubled before rounding, so its half pixels count: a radius of 50.5 gives 101.
int DiameterOf(const TWheelData& W) {
  return RoundToInt(2 * W.R);
}

// The cells of one row: the pair, a phantom (no ideal wheel) or a missed ideal wheel.
QStringList PairCells(const TCompareInput& In, const TWheelPair& P) {
  // Neither index is checked here, so the pair must come from a comparison of this same input. The
  // cells follow kPairHeader one for one, and those that need the diameter stage say so when the
  // pair was not measured.
  const TWheelData& W = In.Recognised[static_cast<size_t>(P.Recognised)];
  const TWheelData& I = In.Ideal[static_cast<size_t>(P.Ideal)];
  return {Int(P.Recognised),
          Int(W.Frame),
          Int(W.axel),
          Int(W.car),
          Text(FormatG15(W.X)),
          Text(FormatG15(P.IdealColumn)),
          Text(FormatF(P.dX)),
          P.Measured ? Int(DiameterOf(W)) : kNotMeasured,
          Int(DiameterOf(I)),
          P.Measured ? Int(P.dD) : kNotMeasured,
          P.Measured ? Text(Format("%.1f", P.dDmm)) : kNotMeasured,
          P.Measured ? Text(FormatF(P.dWheelTemp)) : kNotMeasured,
          P.Measured ? Text(FormatF(P.dBuksaTemp)) : kNotMeasured,
          P.Measured ? Int(P.dRail) : kNotMeasured,
          YesNo(P.WagonAgrees),
          YesNo(P.AxleAgrees),
          QString("%1 x %2").arg(P.IdealWidth).arg(P.IdealHeight),
          Text(MeasuredText(MeasuredIf(P.Measured, P.dDWidth))),
          Text(MeasuredText(MeasuredIf(P.Measured, P.dDHeight)))};
}

// The word "phantom" stands in the "Ideal X" column, since there is no ideal wheel to give a
// position. The eight cells are then padded with blanks to the full width.
QStringList PhantomCells(const TCompareInput& In, int r) {
  const TWheelData& W = In.Recognised[static_cast<size_t>(r)];
  // Its diameter is a figure only once the diameter stage measured it.
  QStringList Cells = {Int(r),
                       Int(W.Frame),
                       Int(W.axel),
                       Int(W.car),
                       Text(FormatG15(W.X)),
                       "phantom",
                       "",
                       In.DiametersMeasured ? Int(DiameterOf(W)) : kNotMeasured};
  while (Cells.size() < kPairColumns) Cells << "";
  return Cells;
}

QStringList MissedCells(const TCompareInput& In, int i) {
  // The ideal wheel's values go under their usual headings: its X in column 5, its diameter in
  // column 8. The columns for recognised values stay blank, and "missed" replaces the recognised
  // index.
  const TWheelData& I = In.Ideal[static_cast<size_t>(i)];
  QStringList Cells = {"missed", "", Int(I.axel),       Int(I.car), "", Text(FormatG15(I.X)),
                       "",       "", Int(DiameterOf(I))};
  while (Cells.size() < kPairColumns) Cells << "";
  return Cells;
}

// The columns that show an error, by error; "dD, mm" shows the diameter error too.
constexpr int kErrorColumn[kPairErrors] = {6, 9, 13, 11, 12, 14, 15};
// Coloured along with the pixel column, but not in kErrorColumn, because an error has a single
// column to take its name from.
constexpr int kDiameterMmColumn = 10;

// Every cell carries its row's grade (Qt::UserRole); the whole row is coloured by it when
// Whole, else only the first cell, as the row's marker.
void SetRow(QTableWidget* Table, int Row, const QStringList& Cells, TPairGrade Grade, bool Whole) {
  for (int c = 0; c < kPairColumns; ++c) {
    // value() yields an empty string past the end of the list, so a short list still fills the
    // row. The table takes ownership of the item and deletes the one it replaces.
    auto* Item = new QTableWidgetItem(Cells.value(c));
    if (Whole || c == 0) Item->setBackground(GradeColour(Grade));
    Item->setData(Qt::UserRole, static_cast<int>(Grade));
    Table->setItem(Row, c, Item);
  }
}

QString LimitText(TPairError E) {
  // Temperature errors are limited in levels, the others in pixels. The wagon and axle errors have
  // no numeric limit, and SetPairRow words those itself.
  const bool Levels = E == peWheelTemp || E == peBuksaTemp;
  return Levels ? Text(Format("%.1f levels", kGreenLevels)) : Text(Format("%.0f px", kGreenPixels));
}

// A pair's row: each error cell coloured by its own grade, with a tooltip when it is off green.
void SetPairRow(QTableWidget* Table, int Row, const QStringList& Cells, const TWheelPair& P) {
  // This creates the row's items and marks the first cell with the pair's overall grade. It must
  // come first, as the loop below fetches those items to recolour the error cells.
  SetRow(Table, Row, Cells, GradeOfPair(P), false);
  for (int e = 0; e < kPairErrors; ++e) {
    const auto Error = static_cast<TPairError>(e);
    const TPairGrade Grade = GradeOfError(P, Error);
    std::vector<int> Columns = {kErrorColumn[e]};
    if (Error == peD) Columns.push_back(kDiameterMmColumn);
    for (int Column : Columns) {
      QTableWidgetItem* Item = Table->item(Row, Column);
      Item->setBackground(GradeColour(Grade));
      // A green cell needs no explanation, so it gets its colour and no tooltip.
      if (Grade == pgWithin1) continue;
      if (!P.Measured && IsMeasuredError(Error)) {
        Item->setToolTip(QString("%1 not measured").arg(PairErrorName(Error)));
        continue;
      }
      // The limit quoted is the green one, for amber and red cells alike. The three-string arg()
      // replaces all markers in one pass, so the cell's text cannot be mistaken for a marker.
      Item->setToolTip(Error == peWagon || Error == peAxle
                           ? QString("%1: the numbers differ").arg(PairErrorName(Error))
                           : QString("%1 %2 is over its limit of %3")
                                 .arg(PairErrorName(Error), Item->text(), LimitText(Error)));
    }
  }
}

}  // namespace

TPairGrade GradeOfError(const TWheelPair& P, TPairError Error) {
  // An error the run did not measure is not verified: never green, never counted as off.
  if (!P.Measured && IsMeasuredError(Error)) return pgWithin2;
  // The sign is dropped and both bounds are inclusive, so an error of exactly the green limit is
  // still green. kAmberLimit serves pixels and levels alike. A NaN fails both comparisons and is
  // graded off.
  const auto Graded = [](double Value, double Green) {
    const double Size = std::fabs(Value);
    return Size <= Green ? pgWithin1 : Size <= kAmberLimit ? pgWithin2 : pgOff;
  };
  switch (Error) {
    case peX:
      return Graded(P.dX, kGreenPixels);
    case peD:
      return Graded(P.dD, kGreenPixels);
    case peRail:
      return Graded(P.dRail, kGreenPixels);
    case peWheelTemp:
      return Graded(P.dWheelTemp, kGreenLevels);
    case peBuksaTemp:
      return Graded(P.dBuksaTemp, kGreenLevels);
    case peWagon:
      // The numbers either agree or they don't, so this error has no amber.
      return P.WagonAgrees ? pgWithin1 : pgOff;
    case peAxle:
      break;
  }
  return P.AxleAgrees ? pgWithin1 : pgOff;
}

// The worst single error decides. std::max needs the grades declared from best to worst. A pair
// whose diameter was not measured can therefore be amber at best, however good its other errors
// are.
TPairGrade GradeOfPair(const TWheelPair& P) {
  TPairGrade Worst = pgWithin1;
  for (int e = 0; e < kPairErrors; ++e)
    Worst = std::max(Worst, GradeOfError(P, static_cast<TPairError>(e)));
  return Worst;
}

QString PairErrorName(TPairError Error) {
  return QString::fromUtf8(kPairHeader[kErrorColumn[Error]]);
}

QString MostFailedErrorText(const TChannelComparison& C) {
  // For each error, the number of pairs graded amber or red. Errors that were not measured are
  // left out, although GradeOfError calls them amber, because nothing is known to be wrong with
  // them.
  std::array<int, kPairErrors> Off{};
  for (const TWheelPair& P : C.Pairs)
    for (int e = 0; e < kPairErrors; ++e)
      if ((P.Measured || !IsMeasuredError(static_cast<TPairError>(e))) &&
          GradeOfError(P, static_cast<TPairError>(e)) != pgWithin1)
        ++Off[e];
  std::array<int, kPairErrors> Order;
  for (int e = 0; e < kPairErrors; ++e) Order[e] = e;
  // Sorts the error numbers, not the counts, so that each still leads to its name. Ties keep the
  // enum order: counts of 3, 5, 0, 5 put errors 1 and 3 first, then 0, then 2.
  std::stable_sort(Order.begin(), Order.end(), [&](int a, int b) { return Off[a] > Off[b]; });
  // Has to precede the next test: without pairs every count is zero, and the text would claim that
  // all errors are within their limits.
  if (C.Pairs.empty()) return "No pairs to grade";
  if (Off[Order[0]] == 0) return "Every error of every pair is within its green limit";
  QStringList Others;
  // The counts fall from here on, so the first zero ends the list.
  for (int k = 1; k < kPairErrors && Off[Order[k]] > 0; ++k)
    Others << QString("%1 %2")
                  .arg(PairErrorName(static_cast<TPairError>(Order[k])))
                  .arg(Off[Order[k]]);
  return QString("Most often out of tolerance: %1, in %2 of %3 pairs%4")
      .arg(PairErrorName(static_cast<TPairError>(Order[0])))
      .arg(Off[Order[0]])
      .arg(C.Pairs.size())
      .arg(Others.isEmpty() ? QString() : " (then " + Others.join(", ") + ")");
}

QString ToleranceText() {
  return QString::fromUtf8(
             "Green: |dX|, |dD|, |dRail| within %1 px and |dТ wheel|, |dТ box| within %2 "
             "levels, wagon and axle numbers agree; amber: within %3; red: beyond. The error "
             "cells carry their own colour, the first cell the row's.")
      .arg(kGreenPixels)
      .arg(kGreenLevels)
      .arg(kAmberLimit);
}

QString ChannelSummaryText(int Channel, const TChannelReport& Report) {
  const TChannelComparison& C = Report.Result;
  // The counted wagons' types in train order, a run of one type as "name × n".
  QStringList Types;
  // Here n is the length of the run just handled, and the outer loop steps over it. Types A, A, B
  // give "A × 2" and then "B". A wagon without a type name shows as "?", and such wagons form runs
  // too.
  for (size_t i = 0, n = 1; i < C.CountedWagonTypes.size(); i += n) {
    const std::string& Name = C.CountedWagonTypes[i];
    for (n = 1; i + n < C.CountedWagonTypes.size() && C.CountedWagonTypes[i + n] == Name;) ++n;
    const QString Type = Name.empty() ? QString("?") : Text(Name);
    Types << (n > 1 ? QString("%1 × %2").arg(Type).arg(n) : Type);
  }
  QStringList Lines;
  // The header says what the channel came to: a train not accepted is never shown as done.
  const std::string Came = Report.Outcome.size() > 1 ? Report.Outcome.substr(1) : "";
  // Came is the outcome without its first character. The length test above leaves it empty for an
  // empty outcome, on which substr(1) would throw.
  Lines << QString("Channel %1:%2; %3")
               .arg(Channel == 0 ? 'L' : 'R')
               .arg(Text(Came))
               .arg(C.FullyRecognised() ? "fully recognised" : "not fully recognised");
  // Why not: each criterion that failed, in the order they are checked.
  if (const std::string Reasons = C.ReasonsText(); !Reasons.empty())
    Lines << "Reasons: " + Text(Reasons);
  // The recognition's counts, "not measured" when it did not come to a result.
  const auto Counted = [&](int Count) { return Text(MeasuredText(C.Recognition(Count), 0)); };
  Lines << QString("Channel %1: ideal axles %2, found %3, missed %4, phantom %5")
               .arg(Channel == 0 ? 'L' : 'R')
               .arg(C.IdealAxles)
               .arg(Counted(C.FoundAxles))
               .arg(Counted(C.MissedAxles))
               .arg(Counted(C.PhantomAxles));
  Lines << QString("Wagons generated %1, counted %2%3")
               .arg(C.WagonsGenerated)
               .arg(Counted(C.WagonsCounted))
               .arg(Types.isEmpty() ? QString() : ": " + Types.join(", "));
  // Both figures must be present before they are dereferenced; otherwise the line says that
  // nothing was measured.
  if (C.MeanAbsdD && C.MaxAbsdD)
    Lines << Text(Format("|dD| mean %.2f px, largest %.0f px (%.1f mm)", *C.MeanAbsdD, *C.MaxAbsdD,
                         *C.MaxAbsdD * kMillimetresPerPixel));
  else
    Lines << "|dD| not measured";
  // "mean 8.15, largest 12.60" of a temperature error, or "not measured".
  const auto Temperature = [](const TMeasured& Mean, const TMeasured& Max) {
    // One missing figure is enough to call the whole temperature error not measured.
    return Mean && Max ? Format("mean %.2f, largest %.2f", *Mean, *Max)
                       : std::string(kNotMeasuredText);
  };
  Lines << Text("|dТ wheel| " + Temperature(C.MeanAbsdWheelTemp, C.MaxAbsdWheelTemp) +
                "; |dТ box| " + Temperature(C.MeanAbsdBuksaTemp, C.MaxAbsdBuksaTemp));
  // The error is measured minus true, so it is positive when the channel came out too fast: 12.50
  // against 12.00 gives 0.50.
  Lines << (C.AverageSpeed
                ? Text(Format("AverageSpeed %.2f px per frame, true speed %.2f (error %.2f)",
                              *C.AverageSpeed, C.TrueSpeed, *C.AverageSpeed - C.TrueSpeed))
                : Text(Format("AverageSpeed not measured, true speed %.2f", C.TrueSpeed)));
  Lines << MostFailedErrorText(C);
  if (!Report.Failure.empty()) Lines << Text(Report.Failure);
  return Lines.join('\n');
}

QString CrossCheckText(const TChannelComparison& L, const TChannelComparison& R) {
  // Counts what each channel recognised, right or wrong, and leaves out the misses: 38 found and 2
  // phantoms make 40.
  const int AxlesL = L.FoundAxles + L.PhantomAxles, AxlesR = R.FoundAxles + R.PhantomAxles;
  // Tested before the agreement, so that two channels without a result get this wording whatever
  // ChannelsAgree makes of them.
  if (NothingRecognised(L, R)) return "Nothing recognised on either channel";
  if (ChannelsAgree(L, R))
    return QString("Left and right channels agree: %1 axles, %2 wagons each")
        .arg(AxlesL)
        .arg(L.WagonsCounted);
  return QString("Left and right channels differ: axles %1 / %2, wagons %3 / %4")
      .arg(AxlesL)
      .arg(AxlesR)
      .arg(L.WagonsCounted)
      .arg(R.WagonsCounted);
}

TComparisonPage::TComparisonPage(QWidget* Parent) : QWidget(Parent) {
  setObjectName("ComparisonPage");
  auto* Column = new QVBoxLayout(this);
  auto* Top = new QHBoxLayout;
  FCrossCheck = new QLabel(this);
  FCrossCheck->setObjectName("CrossCheck");
  FExport = new QPushButton("Export results…", this);
  FExport->setObjectName("ExportBtn");
  FExport->setToolTip("Write the tables and the JSON document of this run into a folder");
  FPrecise = new QCheckBox("Precise measurement", this);
  FPrecise->setObjectName("CB_PreciseComparison");
  FPrecise->setToolTip(
      "Compare the precise measurement of the wheels instead of the ring "
      "search (when the run measured both)");
  FPrecise->setEnabled(false);
  Top->addWidget(FCrossCheck, 1);
  Top->addWidget(FPrecise);
  Top->addWidget(FExport);
  FTolerances = new QLabel(ToleranceText(), this);
  FTolerances->setObjectName("Tolerances");
  FTolerances->setWordWrap(true);
  auto* Pages = new QTabWidget(this);
  Pages->setObjectName("ComparisonPages");
  // MakeChannelPage also sets FSummary and FTable for its channel, so both calls must come before
  // Clear, which writes to them.
  Pages->addTab(MakeChannelPage(0), "Left channel");
  Pages->addTab(MakeChannelPage(1), "Right channel");
  Column->addLayout(Top);
  Column->addWidget(FTolerances);
  Column->addWidget(Pages, 1);
  Clear();
}

// The page is created without a parent; addTab in the constructor takes it over. Object names end
// in the channel number, so the two pages' widgets can be told apart.
QWidget* TComparisonPage::MakeChannelPage(int Channel) {
  auto* Page = new QWidget;
  auto* Column = new QVBoxLayout(Page);
  FSummary[Channel] = new QLabel(Page);
  FSummary[Channel]->setObjectName(QString("CompareSummary%1").arg(Channel));
  FSummary[Channel]->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* Table = new QTableWidget(0, kPairColumns, Page);
  Table->setObjectName(QString("SG_Compare%1").arg(Channel));
  QStringList Header;
  for (const char* H : kPairHeader) Header << QString::fromUtf8(H);
  Table->setHorizontalHeaderLabels(Header);
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->verticalHeader()->hide();
  Table->horizontalHeader()->setDefaultSectionSize(62);
  Table->resizeColumnsToContents();  // every header whole ("Painted W x H")
  Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
  FTable[Channel] = Table;
  Table->setToolTip("Double-click a row to see its wheel in its frame on the \"Video\" tab");
  // Channel is captured by value, so each table's handler keeps its own side. The row is checked
  // against FRowSpots, the list it indexes.
  connect(Table, &QTableWidget::cellDoubleClicked, this, [this, Channel](int Row, int) {
    if (Row >= 0 && Row < static_cast<int>(FRowSpots[Channel].size()))
      emit WheelChosen(Channel, FRowSpots[Channel][static_cast<size_t>(Row)]);
  });
  Column->addWidget(FSummary[Channel]);
  Column->addWidget(Table, 1);
  return Page;
}

void TComparisonPage::ShowComparison(const std::array<TChannelReport, 2>& Channels) {
  for (int c = 0; c < 2; ++c) {
    FSummary[c]->setText(ChannelSummaryText(c, Channels[c]));
    FillTable(c, Channels[c]);
  }
  // Needs the results of both channels, so it follows the loop.
  FCrossCheck->setText(CrossCheckText(Channels[0].Result, Channels[1].Result));
  FExport->setEnabled(true);
}

void TComparisonPage::FillTable(int Channel, const TChannelReport& Report) {
  const TChannelComparison& C = Report.Result;
  QTableWidget* Table = FTable[Channel];
  // The rows must exist before they are filled, as setItem does nothing outside the table. With 38
  // pairs, 2 phantoms and 1 miss there are 41.
  Table->setRowCount(static_cast<int>(C.Pairs.size() + C.Phantoms.size() + C.Misses.size()));
  int Row = 0;
  const TCompareInput& In = Report.Input;
  std::vector<TWheelSpot>& Spots = FRowSpots[Channel];
  Spots.clear();
  // A wheel index the lists do not hold leaves its row without a wheel to show.
  const auto Recognised = [&](int r) {
    return r >= 0 && r < static_cast<int>(In.Recognised.size())
               ? RecognisedSpot(In.Recognised[size_t(r)])
               : TWheelSpot{};
  };
  // These three loops must keep the same order as the three that fill the rows below, or a
  // double-click would show another row's wheel. A bad index still adds an empty spot, so the
  // later rows stay in step.
  for (const TWheelPair& P : C.Pairs) Spots.push_back(Recognised(P.Recognised));
  for (int r : C.Phantoms) Spots.push_back(Recognised(r));
  for (int i : C.Misses)
    Spots.push_back(i >= 0 && i < static_cast<int>(In.Ideal.size())
                        ? IdealSpot(In.Ideal[size_t(i)], In.TrueTravel, In.Speed, In.FramesCount)
                        : TWheelSpot{});
  // Row runs on through all three loops, so phantoms start right after the last pair.
  for (const TWheelPair& P : C.Pairs) SetPairRow(Table, Row++, PairCells(Report.Input, P), P);
  // A phantom or a missed wheel is wrong as a whole: its whole row is red.
  for (int r : C.Phantoms) SetRow(Table, Row++, PhantomCells(Report.Input, r), pgOff, true);
  for (int i : C.Misses) SetRow(Table, Row++, MissedCells(Report.Input, i), pgOff, true);
  Table->resizeColumnsToContents();  // and every value
}

void TComparisonPage::Clear() {
  for (int c = 0; c < 2; ++c) {
    FSummary[c]->setText(
        "Nothing compared yet: the comparison is shown when both channels' "
        "recognition chains have ended.");
    // Removes the rows but keeps the columns and headers that MakeChannelPage set up once. The
    // spots go with the rows.
    FTable[c]->setRowCount(0);
    FRowSpots[c].clear();
  }
  FCrossCheck->clear();
  FExport->setEnabled(false);
}

}  // namespace orvo
