/*
 * Builds a window of progress bars and keeps each bar, the label above it and its tooltip in step.
 * A worker's message enters through FMessages, and OnStageProgress turns its stage name into a bar
 * index and passes the percentage to SetPosition or SetFilesPosition. MarkBar puts a failure or
 * missing result over that display, and the wording then holds against later reports until a reset
 * clears the mark. Showing the window resets every bar. ProgressWindowPlace stands apart from the
 * class and only computes a screen position.
 */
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

// Indexed by stage, like kBarCaption and kStageNames, so the three must keep the same order. The
// suffix ends up in the widgets' object names: channel 0, stage 0 gives "pb1ch_emul" for the bar,
// "pc1ch_emul" for its percentage and "lb1ch_emul" for its caption.
const char* const kBarSuffix[5] = {"emul", "avg", "speed", "train", "diam"};
// The bars' names as the window shows them under each bar; the tooltip gives the stage name.
const char* const kBarCaption[5] = {"emulation", "average", "speed", "recognition", "diameter"};
constexpr int kBarWidth = 17;
constexpr int kBarHeight = 156;
constexpr int kGap = 8;

char LetterOf(int Channel) {
  return Channel == 0 ? 'L' : 'R';
}

QString BarToolTip(int Stage, int Channel, int Percent) {
  return QString("Channel %1, stage \"%2\": %3 %")
      .arg(LetterOf(Channel))
      .arg(kStageNames[Stage])
      .arg(Percent);
}

QString FilesToolTip(int Percent) {
  return QString("Saving or opening a train, \"%1\": %2 %").arg(kTrainFiles).arg(Percent);
}

constexpr const char* kFailedStyle = "color: rgb(200, 0, 0); font-weight: bold";
constexpr const char* kNoResultStyle = "color: rgb(170, 110, 0); font-weight: bold";

// The shared area in pixels, 0 when the rectangles do not meet. The width is widened before
// multiplying, so the product is formed in 64 bits.
int64_t OverlapArea(const QRect& A, const QRect& B) {
  const QRect Both = A.intersected(B);
  return Both.isEmpty() ? 0 : int64_t(Both.width()) * Both.height();
}

}  // namespace

// Scores each candidate by a pair, area covered of Keep first and of Main second. Pairs compare in
// that order, so {0, 5000} beats {1, 0}: hiding much of the main window is preferred to hiding one
// pixel of a picture.
QPoint ProgressWindowPlace(const QRect& Screen, const QRect& Main, const std::vector<QRect>& Keep,
                           const QSize& Size) {
  const int W = Size.width(), H = Size.height();
  // QRect's right() and bottom() are the last pixel inside, hence the + 1. With Main at left 100
  // and 800 wide, right() is 899 and the first candidate starts at 908, leaving columns 900 to 907
  // free.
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
    // Summed rectangle by rectangle, so an area where two Keep rectangles overlap counts twice.
    for (const QRect& K : Keep) Covered += OverlapArea(Placed, K);
    const std::pair<int64_t, int64_t> Key{Covered, OverlapArea(Placed, Main)};
    // Any lets the first candidate in whatever its key; BestKey starts at {0, 0}, which no key is
    // less than. The strict comparison leaves a tie with the earlier candidate, so the order of
    // the list is the order of preference.
    if (!Any || Key < BestKey) Best = Placed.topLeft(), BestKey = Key, Any = true;
    if (Key == std::pair<int64_t, int64_t>{0, 0}) break;
  }
  return Best;
}

// The handler touches widgets directly. That works because TQtMessageWindow calls it on the thread
// it belongs to, queueing messages sent from other threads.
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
  Row->addWidget(MakeFilesBox());
  // The window sizes itself to its content.
  Row->setSizeConstraint(QLayout::SetFixedSize);
  // Laid out now, so the bars have their places before the window is first shown.
  Row->activate();
  for (QGroupBox* Box : findChildren<QGroupBox*>()) Box->layout()->activate();
}

QGroupBox* TProgressForm::MakeChannelBox(int Channel, const QString& Name, const QString& Caption) {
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
    // AddBar fills the FPercents entry through its reference parameter. SetPosition below reads
    // both that label and the FBars entry, so it can only run once this assignment is done.
    FBars[Channel][s] =
        AddBar(Grid, s, QString("%1ch_%2").arg(Channel + 1).arg(kBarSuffix[s]), kBarCaption[s],
               QString("Stage \"%1\"").arg(kStageNames[s]), FPercents[Channel][s]);
    // Moves nothing: it hands the bar its own position to give the percentage label and the
    // tooltip their first text.
    SetPosition(s, Channel, FBars[Channel][s]->Position());
  }
  return Box;
}

// One bar for the whole train: a save writes, an opening reads both channels' files.
QGroupBox* TProgressForm::MakeFilesBox() {
  auto* Box = new QGroupBox("Train", this);
  Box->setObjectName("GB_Files");
  auto* Grid = new QGridLayout(Box);
  Grid->setHorizontalSpacing(4);
  Grid->setVerticalSpacing(2);
  auto* Both = new QLabel("L and R", Box);
  Both->setObjectName("files_name");
  Grid->addWidget(Both, 0, 0, Qt::AlignHCenter);
  FFilesBar = AddBar(Grid, 0, "_files", "files",
                     QString("Saving or opening a train, \"%1\"").arg(kTrainFiles), FFilesPercent);
  SetFilesPosition(FFilesBar->Position());
  return Box;
}

// Fills rows 1 to 3 of the column; row 0 is left for the heading of the box. The widgets are
// children of the box that owns Grid, so Grid must already be installed on it.
TGradientBar* TProgressForm::AddBar(QGridLayout* Grid, int Column, const QString& Suffix,
                                    const QString& Caption, const QString& CaptionTip,
                                    QLabel*& Percent) {
  QWidget* Box = Grid->parentWidget();
  Percent = new QLabel(Box);
  Percent->setObjectName("pc" + Suffix);
  Percent->setAlignment(Qt::AlignHCenter);
  auto* Bar = new TGradientBar("pb" + Suffix, Box);
  Bar->setFixedSize(kBarWidth, kBarHeight);
  auto* Under = new QLabel(Caption, Box);
  Under->setObjectName("lb" + Suffix);
  Under->setAlignment(Qt::AlignHCenter);
  Under->setToolTip(CaptionTip);
  Grid->addWidget(Percent, 1, Column, Qt::AlignHCenter);
  Grid->addWidget(Bar, 2, Column, Qt::AlignHCenter);
  Grid->addWidget(Under, 3, Column, Qt::AlignHCenter);
  return Bar;
}

QString TProgressForm::PercentText(int Stage, int Channel) const {
  return FPercents[Channel][Stage]->text();
}

QString TProgressForm::FilesPercentText() const {
  return FFilesPercent->text();
}

// Stage and Channel index the arrays unchecked, so callers must pass 0..4 and 0..1. The text comes
// from the bar's position after the call, not from Percent, so label and bar agree. On a marked
// bar the position is still passed on, but "failed" or "no result" and the reason stay.
void TProgressForm::SetPosition(int Stage, int Channel, int Percent) {
  TGradientBar* Bar = FBars[Channel][Stage];
  Bar->SetPosition(Percent);
  if (Bar->Mark() != TGradientBar::bmNone) return;  // the mark stays until the stage is reset
  FPercents[Channel][Stage]->setText(QString("%1 %").arg(Bar->Position()));
  Bar->setToolTip(BarToolTip(Stage, Channel, Bar->Position()));
}

void TProgressForm::SetFilesPosition(int Percent) {
  FFilesBar->SetPosition(Percent);
  if (FFilesBar->Mark() != TGradientBar::bmNone) return;
  FFilesPercent->setText(QString("%1 %").arg(FFilesBar->Position()));
  FFilesBar->setToolTip(FilesToolTip(FFilesBar->Position()));
}

// A negative FromStage counts as 0, and 5 or more resets nothing. ResetBars(3) clears the last two
// bars of both channels and leaves the files bar alone.
void TProgressForm::ResetBars(int FromStage) {
  for (int c = 0; c < 2; ++c)
    for (int s = std::max(FromStage, 0); s < 5; ++s) {
      // Unmark first: SetPosition returns before writing its text while a mark stands, so in the
      // other order the label would end up empty.
      MarkBar(FBars[c][s], FPercents[c][s], TGradientBar::bmNone, QString(), QString());
      SetPosition(s, c, 0);
    }
  if (FromStage <= 0) ResetFilesBar();
}

void TProgressForm::ResetFilesBar() {
  MarkBar(FFilesBar, FFilesPercent, TGradientBar::bmNone, QString(), QString());
  SetFilesPosition(0);
}

void TProgressForm::CompleteFiles() {
  SetFilesPosition(100);
}

void TProgressForm::MarkFilesFailed(const QString& Reason) {
  MarkBar(FFilesBar, FFilesPercent, TGradientBar::bmFailed, "failed", Reason);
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

// The range check for both kinds of mark; a stage or channel outside the arrays is ignored.
void TProgressForm::Mark(int Stage, int Channel, TGradientBar::TMark Mark, const QString& Text,
                         const QString& Reason) {
  if (Stage < 0 || Stage > 4 || Channel < 0 || Channel > 1) return;
  MarkBar(FBars[Channel][Stage], FPercents[Channel][Stage], Mark, Text, Reason);
}

// Does not move the bar. With bmNone the callers pass empty texts, which also clear the label and
// both tooltips, so a SetPosition or SetFilesPosition must follow to write the percentage again.
// The empty style sheet returns the label to its normal look.
void TProgressForm::MarkBar(TGradientBar* Bar, QLabel* Percent, TGradientBar::TMark Mark,
                            const QString& Text, const QString& Reason) {
  Bar->SetMark(Mark);
  Bar->setToolTip(Reason);
  Percent->setText(Text);
  Percent->setToolTip(Reason);
  Percent->setStyleSheet(Mark == TGradientBar::bmNone     ? QString()
                         : Mark == TGradientBar::bmFailed ? kFailedStyle
                                                          : kNoResultStyle);
}

void TProgressForm::showEvent(QShowEvent* Event) {
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored, and must not wipe a run in progress. A show made by the program does reset, so marks
  // and percentages set while the window was hidden are lost then.
  if (!Event->spontaneous()) FormShow();
  QWidget::showEvent(Event);
}

void TProgressForm::FormShow() {
  ResetBars(0);
}

void TProgressForm::OnStageProgress(unsigned Msg, PTrainMassageInfo Info) {
  if (Msg != WM_STAGE_PROGRESS) return;
  // Tested before StageIndex because the files bar is not one of the five stages; the message's
  // channel plays no part here.
  if (Info->ModuleName == kTrainFiles) return SetFilesPosition(Info->PercentComplete);
  const int Stage = StageIndex(Info->ModuleName);
  // A module name that StageIndex does not know, or a channel beyond the second, is dropped before
  // it can index the bars.
  if (Stage < 0 || Info->Channel > 1) return;
  SetPosition(Stage, Info->Channel, Info->PercentComplete);
}

}  // namespace orvo
