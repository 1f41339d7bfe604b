// The progress window: ten vertical bars, one per stage and channel, moved by the workers'
// progress messages. Created hidden at start-up and shown by the main window; closing it only
// hides it, and it keeps handling progress messages while hidden.
#pragma once

#include <QWidget>
#include <array>

#include "gui/gradient_bar.h"
#include "gui/qt_message_window.h"

class QGroupBox;

namespace orvo {

class TProgressForm final : public QWidget {
  Q_OBJECT

 public:
  explicit TProgressForm(QWidget* Parent = nullptr);

  // Where the workers' progress messages go (registered by the main window).
  TMessageWindow* MessageWindow() { return &FMessages; }
  // Bar of stage 0..4 (in the order of the stage names) and channel 0 or 1.
  TGradientBar* Bar(int Stage, int Channel) const { return FBars[Channel][Stage]; }

  // WM_STAGE_PROGRESS: the bar of the message's stage and channel takes its percentage.
  void OnStageProgress(unsigned Msg, PTrainMassageInfo Info);

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  // The window becomes visible: every bar back to 0.
  void FormShow();
  QGroupBox* MakeChannelBox(int Channel, const QString& Name, const QString& Caption,
                            const QRect& Geometry, const std::array<int, 5>& BarLefts);

  std::array<std::array<TGradientBar*, 5>, 2> FBars{};
  TQtMessageWindow FMessages;
};

}  // namespace orvo
