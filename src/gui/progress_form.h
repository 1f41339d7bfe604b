// The progress window: ten vertical bars, one per stage and channel, moved by the workers'
// progress messages, and an eleventh, "files", for saving or opening a train. Each bar carries its
// stage's name below it and its percentage above it; a failed stage turns its bar red with the
// failure as the bar's tooltip. Created hidden at start-up and shown by the main window, which
// resets the bars of the stages it starts and places the window on screen beside its pictures;
// closing it only hides it, and it keeps handling progress messages while hidden. Its tooltips (a
// failed stage's reason) show on hover although it is never the active window.
#pragma once

#include <QWidget>
#include <array>
#include <vector>

#include "gui/gradient_bar.h"
#include "gui/qt_message_window.h"
#include "shell/stage_messages.h"

class QGridLayout;
class QGroupBox;
class QLabel;

namespace orvo {

class TProgressForm final : public QWidget {
  Q_OBJECT

 public:
  explicit TProgressForm(QWidget* Parent = nullptr);

  // Where the workers' progress messages go (registered by the main window).
  TMessageWindow* MessageWindow() { return &FMessages; }
  // Bar of stage 0..4 (in the order of the stage names) and channel 0 or 1.
  TGradientBar* Bar(int Stage, int Channel) const { return FBars[Channel][Stage]; }
  // The percentage shown above that bar ("45 %", "failed" or "no result").
  QString PercentText(int Stage, int Channel) const;
  // The bar of a save or an opening, and its percentage.
  TGradientBar* FilesBar() const { return FFilesBar; }
  QString FilesPercentText() const;

  // WM_STAGE_PROGRESS: the bar of the message's stage and channel takes its percentage.
  void OnStageProgress(unsigned Msg, PTrainMassageInfo Info);
  // The bars of stage FromStage and every later stage, both channels, back to 0 and unmarked;
  // from stage 0 (a generation, an opening) the files bar too.
  void ResetBars(int FromStage);
  void ResetFilesBar();
  // The save or opening ended: its bar full, or red with Reason as its tooltip.
  void CompleteFiles();
  void MarkFilesFailed(const QString& Reason);
  // The stage ran to its end on the channel: its bar shows 100 % (its last report may be lower).
  void Complete(int Stage, int Channel);
  // The stage failed on the channel: its bar turns red, Reason becomes its tooltip.
  void MarkFailed(int Stage, int Channel, const QString& Reason);
  // The stage ended without a result (a train not accepted, no motion measured): its bar turns
  // amber, "no result" above it, Reason as its tooltip.
  void MarkNoResult(int Stage, int Channel, const QString& Reason);

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  // The window becomes visible: every bar back to 0.
  void FormShow();
  QGroupBox* MakeChannelBox(int Channel, const QString& Name, const QString& Caption);
  QGroupBox* MakeFilesBox();
  // A bar with its percentage above and its caption below, in column Column of Grid.
  TGradientBar* AddBar(QGridLayout* Grid, int Column, const QString& Suffix, const QString& Caption,
                       const QString& CaptionTip, QLabel*& Percent);
  void SetPosition(int Stage, int Channel, int Percent);
  void SetFilesPosition(int Percent);
  // The bar and its percentage take the mark (bmNone: back to 0 and unmarked).
  static void MarkBar(TGradientBar* Bar, QLabel* Percent, TGradientBar::TMark Mark,
                      const QString& Text, const QString& Reason);
  void Mark(int Stage, int Channel, TGradientBar::TMark Mark, const QString& Text,
            const QString& Reason);

  std::array<std::array<TGradientBar*, 5>, 2> FBars{};
  std::array<std::array<QLabel*, 5>, 2> FPercents{};
  TGradientBar* FFilesBar = nullptr;
  QLabel* FFilesPercent = nullptr;
  TQtMessageWindow FMessages;
};

// Where a window of frame size Size goes on the screen area Screen, beside the main window's
// frame Main and clear of the rectangles in Keep (the pictures it must not cover). Candidates,
// each moved wholly onto the screen: right of, left of, below and above the main window, then
// the screen's corners; the first that covers neither Keep nor the main window, failing that
// the one covering the least of Keep, then of the main window.
QPoint ProgressWindowPlace(const QRect& Screen, const QRect& Main, const std::vector<QRect>& Keep,
                           const QSize& Size);

}  // namespace orvo
