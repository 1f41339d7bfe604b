#include "gui/progress_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <algorithm>
#include <utility>

namespace orvo {

namespace {

const char* const kBarSuffix[5] = {"emul", "avg", "speed", "train", "diam"};
// The bars' names as the window shows them under each bar; the tooltip gives the stage name.
const char* const kBarCaption[5] = {"emulation", "average", "speed", "recognition", "diameter"};
constexpr int kBarWidth = 17;
constexpr int kBarHeight = 156;
constexpr int kGap = 8;

char LetterOf(int Channel) { return Channel == 0 ? 'L' : 'R'; }

QString BarToolTip(int Stage, int Channel, int Percent) {
  return QString("Channel %1, stage \"%2\": %3 %")
      .arg(LetterOf(Channel))
      .arg(kStageNames[Stage])
      .arg(Percent);
}

int64_t OverlapArea(const QRect& A, const QRect& B) {
  const QRect Both = A.intersected(B);
  return Both.isEmpty() ? 0 : int64_t(Both.width()) * Both.height();
}

}  // namespace

QPoint ProgressWindowPlace(const QRect& Screen, const QRect& Main, const std::vector<QRect>& Keep,
                           const QSize& Size) {
  const int W = Size.width(), H = Size.height();
  const QPoint Candidates[] = {
      {Main.right() + 1 + kGap, Main.top()},
      {Main.left() - kGap - W, Main.top()},
      {Main.left(), Main.bottom() + 1 + kGap},
      {Main.left(), Main.top() - kGap - H},
      {Screen.right() + 1 - W, Screen.bottom() + 1 - H},
      {Screen.left(), Screen.bottom() + 1 - H},
      {Screen.right() + 1 - W, Screen.top()},
      {Screen.left(), Screen.top()},
  };
  QPoint Best;
  std::pair<int64_t, int64_t> BestKey;
  bool Any = false;
  for (const QPoint& Point : Candidates) {
    // Moved onto the screen where it sticks out; a window larger than the screen keeps its
    // top-left corner on it.
    const int x = std::max(Screen.left(), std::min(Point.x(), Screen.right() + 1 - W));
    const int y = std::max(Screen.top(), std::min(Point.y(), Screen.bottom() + 1 - H));
    const QRect Placed(QPoint(x, y), Size);
    int64_t Covered = 0;
    for (const QRect& K : Keep) Covered += OverlapArea(Placed, K);
    const std::pair<int64_t, int64_t> Key{Covered, OverlapArea(Placed, Main)};
    if (!Any || Key < BestKey) Best = Placed.topLeft(), BestKey = Key, Any = true;
    if (Key == std::pair<int64_t, int64_t>{0, 0}) break;
  }
  return Best;
}

TProgressForm::TProgressForm(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::WindowStaysOnTopHint),
      FMessages(
          [this](unsigned Msg, PTrainMassageInfo Info) { OnStageProgress(Msg, std::move(Info)); }) {
  setObjectName("ProgressForm");
  setWindowTitle("ProgressForm");
  setFont(QFont("Tahoma", 8));
  // A secondary window: closing it hides it and never ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  // The user works in the main window: a bar's tooltip must show without this window being
  // clicked first.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  auto* Row = new QHBoxLayout(this);
  Row->setContentsMargins(4, 4, 4, 4);
  Row->setSpacing(6);
  Row->addWidget(MakeChannelBox(0, "GB_FirstChannel", "First channel"));
  Row->addWidget(MakeChannelBox(1, "GB_SecondChannel", "Second channel"));
  // The window sizes itself to its content.
  Row->setSizeConstraint(QLayout::SetFixedSize);
  // Laid out now, so the bars have their places before the window is first shown.
  Row->activate();
  for (QGroupBox* Box : findChildren<QGroupBox*>()) Box->layout()->activate();
}

QGroupBox* TProgressForm::MakeChannelBox(int Channel, const QString& Name,
                                         const QString& Caption) {
  auto* Box = new QGroupBox(Caption, this);
  Box->setObjectName(Name);
  auto* Grid = new QGridLayout(Box);
  Grid->setHorizontalSpacing(4);
  Grid->setVerticalSpacing(2);
  auto* Side = new QLabel(
      QString("Channel %1, %2 camera").arg(LetterOf(Channel)).arg(Channel == 0 ? "left" : "right"),
      Box);
  Side->setObjectName(QString("ch%1_name").arg(Channel + 1));
  Grid->addWidget(Side, 0, 0, 1, 5, Qt::AlignHCenter);
  for (int s = 0; s < 5; ++s) {
    const QString Suffix = QString("%1ch_%2").arg(Channel + 1).arg(kBarSuffix[s]);
    auto* Percent = new QLabel(Box);
    Percent->setObjectName("pc" + Suffix);
    Percent->setAlignment(Qt::AlignHCenter);
    auto* Bar = new TGradientBar("pb" + Suffix, Box);
    Bar->setFixedSize(kBarWidth, kBarHeight);
    auto* Under = new QLabel(kBarCaption[s], Box);
    Under->setObjectName("lb" + Suffix);
    Under->setAlignment(Qt::AlignHCenter);
    Under->setToolTip(QString("Stage \"%1\"").arg(kStageNames[s]));
    Grid->addWidget(Percent, 1, s, Qt::AlignHCenter);
    Grid->addWidget(Bar, 2, s, Qt::AlignHCenter);
    Grid->addWidget(Under, 3, s, Qt::AlignHCenter);
    FBars[Channel][s] = Bar;
    FPercents[Channel][s] = Percent;
    SetPosition(s, Channel, Bar->Position());
  }
  return Box;
}

QString TProgressForm::PercentText(int Stage, int Channel) const {
  return FPercents[Channel][Stage]->text();
}

void TProgressForm::SetPosition(int Stage, int Channel, int Percent) {
  TGradientBar* Bar = FBars[Channel][Stage];
  Bar->SetPosition(Percent);
  if (Bar->Mark() != TGradientBar::bmNone) return;  // the mark stays until the stage is reset
  FPercents[Channel][Stage]->setText(QString("%1 %").arg(Bar->Position()));
  Bar->setToolTip(BarToolTip(Stage, Channel, Bar->Position()));
}

void TProgressForm::ResetBars(int FromStage) {
  for (int c = 0; c < 2; ++c)
    for (int s = std::max(FromStage, 0); s < 5; ++s) {
      FBars[c][s]->SetMark(TGradientBar::bmNone);
      FPercents[c][s]->setStyleSheet(QString());
      SetPosition(s, c, 0);
    }
}

void TProgressForm::Complete(int Stage, int Channel) {
  if (Stage < 0 || Stage > 4 || Channel < 0 || Channel > 1) return;
  SetPosition(Stage, Channel, 100);
}

void TProgressForm::MarkFailed(int Stage, int Channel, const QString& Reason) {
  Mark(Stage, Channel, TGradientBar::bmFailed, "failed", Reason);
}

void TProgressForm::MarkNoResult(int Stage, int Channel, const QString& Reason) {
  Mark(Stage, Channel, TGradientBar::bmNoResult, "no result", Reason);
}

void TProgressForm::Mark(int Stage, int Channel, TGradientBar::TMark Mark, const QString& Text,
                         const QString& Reason) {
  if (Stage < 0 || Stage > 4 || Channel < 0 || Channel > 1) return;
  TGradientBar* Bar = FBars[Channel][Stage];
  Bar->SetMark(Mark);
  Bar->setToolTip(Reason);
  QLabel* Percent = FPercents[Channel][Stage];
  Percent->setText(Text);
  Percent->setToolTip(Reason);
  Percent->setStyleSheet(Mark == TGradientBar::bmFailed
                             ? "color: rgb(200, 0, 0); font-weight: bold"
                             : "color: rgb(170, 110, 0); font-weight: bold");
}

void TProgressForm::showEvent(QShowEvent* Event) {
  if (!Event->spontaneous()) FormShow();
  QWidget::showEvent(Event);
}

void TProgressForm::FormShow() { ResetBars(0); }

void TProgressForm::OnStageProgress(unsigned Msg, PTrainMassageInfo Info) {
  if (Msg != WM_STAGE_PROGRESS) return;
  const int Stage = StageIndex(Info->ModuleName);
  if (Stage < 0 || Info->Channel > 1) return;
  SetPosition(Stage, Info->Channel, Info->PercentComplete);
}

}  // namespace orvo
