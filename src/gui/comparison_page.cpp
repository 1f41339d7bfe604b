#include "gui/comparison_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "shell/rounding.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

const char* const kPairHeader[] = {"№",      "Frame", "№ wheel",  "№ wag",  "X",      "Ideal X",
                                   "dX",     "D",     "Ideal D",  "dD, px", "dD, mm", "dТ wheel",
                                   "dТ box", "dRail", "Wagon ok", "Axle ok"};
constexpr int kPairColumns = sizeof(kPairHeader) / sizeof(kPairHeader[0]);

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

QString Text(const std::string& S) {
  return QString::fromStdString(S);
}
QString Int(int V) {
  return QString::number(V);
}
QString YesNo(bool V) {
  return V ? "yes" : "no";
}
int DiameterOf(const TWheelData& W) {
  return RoundToInt(2 * W.R);
}

// The cells of one row: the pair, a phantom (no ideal wheel) or a missed ideal wheel.
QStringList PairCells(const TCompareInput& In, const TWheelPair& P) {
  const TWheelData& W = In.Recognised[static_cast<size_t>(P.Recognised)];
  const TWheelData& I = In.Ideal[static_cast<size_t>(P.Ideal)];
  return {Int(P.Recognised),
          Int(W.Frame),
          Int(W.axel),
          Int(W.car),
          Text(FormatG15(W.X)),
          Text(FormatG15(P.IdealColumn)),
          Text(FormatF(P.dX)),
          Int(DiameterOf(W)),
          Int(DiameterOf(I)),
          Int(P.dD),
          Text(Format("%.1f", P.dDmm)),
          Text(FormatF(P.dWheelTemp)),
          Text(FormatF(P.dBuksaTemp)),
          Int(P.dRail),
          YesNo(P.WagonAgrees),
          YesNo(P.AxleAgrees)};
}

QStringList PhantomCells(const TCompareInput& In, int r) {
  const TWheelData& W = In.Recognised[static_cast<size_t>(r)];
  QStringList Cells = {Int(r),    Int(W.Frame), Int(W.axel),       Int(W.car), Text(FormatG15(W.X)),
                       "phantom", "",           Int(DiameterOf(W))};
  while (Cells.size() < kPairColumns) Cells << "";
  return Cells;
}

QStringList MissedCells(const TCompareInput& In, int i) {
  const TWheelData& I = In.Ideal[static_cast<size_t>(i)];
  QStringList Cells = {"missed", "", Int(I.axel),       Int(I.car), "", Text(FormatG15(I.X)),
                       "",       "", Int(DiameterOf(I))};
  while (Cells.size() < kPairColumns) Cells << "";
  return Cells;
}

void SetRow(QTableWidget* Table, int Row, const QStringList& Cells, TPairGrade Grade) {
  for (int c = 0; c < kPairColumns; ++c) {
    auto* Item = new QTableWidgetItem(Cells.value(c));
    Item->setBackground(GradeColour(Grade));
    Item->setData(Qt::UserRole, static_cast<int>(Grade));
    Table->setItem(Row, c, Item);
  }
}

}  // namespace

TPairGrade GradeOfPair(const TWheelPair& P) {
  if (!P.WagonAgrees || !P.AxleAgrees) return pgOff;
  const auto Within = [&](double Pixels, double Levels) {
    return std::fabs(P.dX) <= Pixels && std::abs(P.dD) <= Pixels && std::abs(P.dRail) <= Pixels &&
           std::fabs(P.dWheelTemp) <= Levels && std::fabs(P.dBuksaTemp) <= Levels;
  };
  if (Within(1, 0.5)) return pgWithin1;
  if (Within(2, 2)) return pgWithin2;
  return pgOff;
}

QString ChannelSummaryText(int Channel, const TChannelReport& Report) {
  const TChannelComparison& C = Report.Result;
  // The counted wagons' types in train order, a run of one type as "name × n".
  QStringList Types;
  for (size_t i = 0, n = 1; i < C.CountedWagonTypes.size(); i += n) {
    const std::string& Name = C.CountedWagonTypes[i];
    for (n = 1; i + n < C.CountedWagonTypes.size() && C.CountedWagonTypes[i + n] == Name;) ++n;
    const QString Type = Name.empty() ? QString("?") : Text(Name);
    Types << (n > 1 ? QString("%1 × %2").arg(Type).arg(n) : Type);
  }
  QStringList Lines;
  Lines << QString("Channel %1: ideal axles %2, found %3, missed %4, phantom %5")
               .arg(Channel == 0 ? 'L' : 'R')
               .arg(C.IdealAxles)
               .arg(C.FoundAxles)
               .arg(C.MissedAxles)
               .arg(C.PhantomAxles);
  Lines << QString("Wagons generated %1, counted %2%3")
               .arg(C.WagonsGenerated)
               .arg(C.WagonsCounted)
               .arg(Types.isEmpty() ? QString() : ": " + Types.join(", "));
  Lines << Text(Format("|dD| mean %.2f px, largest %.0f px (%.1f mm)", C.MeanAbsdD, C.MaxAbsdD,
                       C.MaxAbsdD * kMillimetresPerPixel));
  Lines << Text(Format("|dТ wheel| mean %.2f, largest %.2f; |dТ box| mean %.2f, largest %.2f",
                       C.MeanAbsdWheelTemp, C.MaxAbsdWheelTemp, C.MeanAbsdBuksaTemp,
                       C.MaxAbsdBuksaTemp));
  Lines << Text(Format("AverageSpeed %.2f px per frame, true speed %.0f (error %.2f)",
                       C.AverageSpeed, C.TrueSpeed, C.AverageSpeed - C.TrueSpeed));
  if (!Report.Failure.empty()) Lines << Text(Report.Failure);
  return Lines.join('\n');
}

QString CrossCheckText(const TChannelComparison& L, const TChannelComparison& R) {
  const int AxlesL = L.FoundAxles + L.PhantomAxles, AxlesR = R.FoundAxles + R.PhantomAxles;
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
  Top->addWidget(FCrossCheck, 1);
  Top->addWidget(FExport);
  auto* Pages = new QTabWidget(this);
  Pages->setObjectName("ComparisonPages");
  Pages->addTab(MakeChannelPage(0), "Left channel");
  Pages->addTab(MakeChannelPage(1), "Right channel");
  Column->addLayout(Top);
  Column->addWidget(Pages, 1);
  Clear();
}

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
  Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
  FTable[Channel] = Table;
  Column->addWidget(FSummary[Channel]);
  Column->addWidget(Table, 1);
  return Page;
}

void TComparisonPage::ShowComparison(const std::array<TChannelReport, 2>& Channels) {
  for (int c = 0; c < 2; ++c) {
    FSummary[c]->setText(ChannelSummaryText(c, Channels[c]));
    FillTable(c, Channels[c]);
  }
  FCrossCheck->setText(CrossCheckText(Channels[0].Result, Channels[1].Result));
  FExport->setEnabled(true);
}

void TComparisonPage::FillTable(int Channel, const TChannelReport& Report) {
  const TChannelComparison& C = Report.Result;
  QTableWidget* Table = FTable[Channel];
  Table->setRowCount(static_cast<int>(C.Pairs.size() + C.Phantoms.size() + C.Misses.size()));
  int Row = 0;
  for (const TWheelPair& P : C.Pairs)
    SetRow(Table, Row++, PairCells(Report.Input, P), GradeOfPair(P));
  for (int r : C.Phantoms) SetRow(Table, Row++, PhantomCells(Report.Input, r), pgOff);
  for (int i : C.Misses) SetRow(Table, Row++, MissedCells(Report.Input, i), pgOff);
}

void TComparisonPage::Clear() {
  for (int c = 0; c < 2; ++c) {
    FSummary[c]->setText(
        "Nothing compared yet: the comparison is shown when both channels' "
        "recognition chains have ended.");
    FTable[c]->setRowCount(0);
  }
  FCrossCheck->clear();
  FExport->setEnabled(false);
}

}  // namespace orvo
