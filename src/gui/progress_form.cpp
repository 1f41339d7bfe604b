#include "gui/progress_form.h"

#include <QGroupBox>
#include <QShowEvent>

namespace orvo {

namespace {

const char* const kBarSuffix[5] = {"emul", "avg", "speed", "train", "diam"};
constexpr int kBarTop = 21;
constexpr int kBarWidth = 17;
constexpr int kBarHeight = 156;

}  // namespace

TProgressForm::TProgressForm(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::WindowStaysOnTopHint),
      FMessages(
          [this](unsigned Msg, PTrainMassageInfo Info) { OnStageProgress(Msg, std::move(Info)); }) {
  setObjectName("ProgressForm");
  setWindowTitle("ProgressForm");
  setFont(QFont("Tahoma", 8));
  // A secondary window: closing it hides it and never ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFixedSize(289, 209);
  MakeChannelBox(0, "GB_FirstChannel", "First channel", QRect(0, 0, 145, 209),
                 {19, 42, 65, 88, 111});
  MakeChannelBox(1, "GB_SecondChannel", "Second channel", QRect(151, 0, 138, 209),
                 {19, 42, 65, 87, 110});
}

QGroupBox* TProgressForm::MakeChannelBox(int Channel, const QString& Name, const QString& Caption,
                                         const QRect& Geometry,
                                         const std::array<int, 5>& BarLefts) {
  auto* Box = new QGroupBox(Caption, this);
  Box->setObjectName(Name);
  Box->setGeometry(Geometry);
  for (int s = 0; s < 5; ++s) {
    const QString BarName = QString("pb%1ch_%2").arg(Channel + 1).arg(kBarSuffix[s]);
    auto* Bar = new TGradientBar(BarName, Box);
    Bar->setGeometry(BarLefts[s], kBarTop, kBarWidth, kBarHeight);
    FBars[Channel][s] = Bar;
  }
  return Box;
}

void TProgressForm::showEvent(QShowEvent* Event) {
  if (!Event->spontaneous()) FormShow();
  QWidget::showEvent(Event);
}

void TProgressForm::FormShow() {
  for (auto& Channel : FBars)
    for (TGradientBar* Bar : Channel) Bar->SetPosition(0);
}

void TProgressForm::OnStageProgress(unsigned Msg, PTrainMassageInfo Info) {
  if (Msg != WM_STAGE_PROGRESS) return;
  const int Stage = StageIndex(Info->ModuleName);
  if (Stage < 0 || Info->Channel > 1) return;
  FBars[Info->Channel][Stage]->SetPosition(Info->PercentComplete);
}

}  // namespace orvo
