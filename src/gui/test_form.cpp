// The main window: its tabs, the commands of its buttons, its opening and closing, and what
// the controller shows on the status line, the progress window and the buttons.
#include "gui/test_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include "diagnostics/global_error_manager.h"
#include "gui/alarms_page.h"
#include "gui/colour_bar.h"
#include "gui/elided_label.h"
#include "gui/faults_group.h"
#include "gui/scene_group.h"
#include "gui/test_form_parts.h"

namespace orvo {

namespace {

constexpr int kCloseRetryMs = 20;

// Forgets the sizes a layout and the layouts in it keep: a hidden page's layouts are not told
// when a control in them changes its minimum.
void InvalidateLayouts(QLayout* Layout) {
  for (int i = 0; i < Layout->count(); ++i)
    if (QLayout* Inner = Layout->itemAt(i)->layout()) InvalidateLayouts(Inner);
  Layout->invalidate();
}

// The same for a page of a tab control in a window, up to the window.
void InvalidatePage(QWidget* Page, QWidget* Tabs, QWidget* Window) {
  InvalidateLayouts(Page->layout());
  Page->updateGeometry();
  Tabs->updateGeometry();
  Window->layout()->invalidate();
}

}  // namespace

QPushButton* MakeButton(const QString& Name, const QString& Caption, QWidget* Parent) {
  auto* Button = new QPushButton(Caption, Parent);
  Button->setObjectName(Name);
  return Button;
}

TTestForm::TTestForm(TStageWorkerFactory& Factory, QWidget* Parent)
    : QMainWindow(Parent), FMessages([this](unsigned Msg, PTrainMassageInfo Info) {
        OnStageDone(Msg, std::move(Info));
      }) {
  setObjectName("TestForm");
  setWindowTitle("\"ORVO\" algorithms emule for train recognition");
  setFont(QFont("Tahoma", 8));

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->addTab(MakeGenerationTab(), "Generation");
  PageControl1->addTab(MakeVideoTab(), "Video");
  PageControl1->addTab(MakeSpeedTab(), "Speed");
  PageControl1->addTab(MakeAverageTab(), "Average");
  PageControl1->addTab(MakeWheelsTab("ResultsPages", SG_Wheels0, SG_Wheels1), "Algorithm results");
  PageControl1->addTab(MakeWheelsTab("ModelPages", SG_IdealWheels0, SG_IdealWheels1),
                       "Model parameters");
  Comparison = new TComparisonPage;
  connect(Comparison->ExportButton(), &QPushButton::clicked, this, &TTestForm::ExportBtnClick);
  connect(Comparison->PreciseSwitch(), &QCheckBox::toggled, this, [this] {
    if (FController->ChainEnded(0) && FController->ChainEnded(1)) ShowComparison();
  });
  PageControl1->addTab(Comparison, "Comparison");
  Alarms = new TAlarmsPage;
  PageControl1->addTab(Alarms, "Alarms");
  AddExternalSections();
  PageControl1->addTab(MakeAboutTab(), "About");
  setCentralWidget(PageControl1);

  StatusLine = new TElidedLabel("StatusLine", this);
  statusBar()->addWidget(StatusLine, 1);

  TimerVideo = new QTimer(this);
  TimerVideo->setObjectName("TimerVideo");
  TimerVideo->setInterval(33);
  connect(TimerVideo, &QTimer::timeout, this, &TTestForm::TimerVideoTimer);

  FCloseRetry = new QTimer(this);
  FCloseRetry->setSingleShot(true);
  FCloseRetry->setInterval(kCloseRetryMs);
  connect(FCloseRetry, &QTimer::timeout, this, &QWidget::close);

  MakeShortcuts();
  MakeNavigation();
  SizeForFirstStart();
  // The controller tells its view what to show from its constructor on; the kept settings are
  // read back last, as their controls' reactions reach the controller.
  FController = std::make_unique<TPipelineController>(Factory, *this);
  KeepSettings();
}

void TTestForm::SizeForFirstStart() {
  QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!Screen) return resize(SizeForZoom(1));
  const QRect Available = Screen->availableGeometry();
  resize(FirstStartSize(Available));
  move(Available.topLeft());  // the progress window goes beside it when first shown
}

QSize TTestForm::SizeForZoom(int Zoom) {
  // The window's smallest size with both video pictures at least Zoom x the camera's size: the
  // pictures take what room the other controls leave them, so the window's minimum with the
  // pictures' minimum raised for a moment is that size.
  // In the default view, as the first start and "Restore defaults" show it: no colour bars.
  const QSize Kept = ScreenImgLeft->minimumSize();
  const bool Bars[2] = {!ColourBars[0]->isHidden(), !ColourBars[1]->isHidden()};
  QWidget* Page = PageControl1->widget(kTabVideo);
  for (int c = 0; c < 2; ++c) {
    ColourBars[c]->hide();
    (c == 0 ? ScreenImgLeft : ScreenImgRight)
        ->setMinimumSize(kFrameWidth * Zoom, kFrameHeight * Zoom);
  }
  InvalidatePage(Page, PageControl1, this);
  const QSize Size = minimumSizeHint();
  for (int c = 0; c < 2; ++c) {
    ColourBars[c]->setVisible(Bars[c]);
    (c == 0 ? ScreenImgLeft : ScreenImgRight)->setMinimumSize(Kept);
  }
  InvalidatePage(Page, PageControl1, this);
  return Size;
}

int TTestForm::FirstStartZoom(const QRect& Available) {
  const QSize Progress =
      (FProgress ? FProgress->sizeHint() : TProgressForm().sizeHint()) + kWindowFrameAllowance;
  for (int Zoom = TPictureBox::kMaxZoom; Zoom > 1; --Zoom) {
    const QSize Main = SizeForZoom(Zoom) + kWindowFrameAllowance;
    const bool Beside = Main.width() + Progress.width() <= Available.width() &&
                        std::max(Main.height(), Progress.height()) <= Available.height();
    const bool Below = std::max(Main.width(), Progress.width()) <= Available.width() &&
                       Main.height() + Progress.height() <= Available.height();
    if (Beside || Below) return Zoom;
  }
  return 1;
}

QSize TTestForm::FirstStartSize(const QRect& Available) {
  return SizeForZoom(FirstStartZoom(Available));
}

TTestForm::~TTestForm() {
  if (!FSettingsSaved) SaveSettings();
  ShutdownPipeline();
  FController.reset();  // while the controls it reports to still exist
  SetMainWindow(nullptr);
  SetProgressWindow(nullptr);
}

// --- Event handlers -----------------------------------------------------------------------------

void TTestForm::showEvent(QShowEvent* Event) {
  // Show events sent by the window system, such as the one after restoring a minimised window, are
  // left out: FormShow would throw the user back to the first tab.
  if (!Event->spontaneous()) FormShow();
  QMainWindow::showEvent(Event);
}

// Registers the receivers of the stage messages. The destructor sets both back to null.
void TTestForm::FormShow() {
  SelectTab(0);
  if (FProgress) SetProgressWindow(FProgress->MessageWindow());
  SetMainWindow(&FMessages);
}

// An ignored event keeps the window open; if FormClose has started the retry timer, the close is
// tried again shortly.
void TTestForm::closeEvent(QCloseEvent* Event) {
  if (FormClose())
    Event->accept();
  else
    Event->ignore();
}

bool TTestForm::FormClose() {
  if (!FShutDown) {
    if (!FClosing) {
      FClosing = true;
      CommandsChanged(false, false);
      PlaybackAllowed(false);
      FController->Button3Click();  // playback off
      StopRun();
      if (FController->WorkersAlive())
        ShowStatus("Closing: waiting for the running stages to stop");
      else if (FController->FilesTask() == TFilesTask::ftSave)
        ShowStatus("Closing: waiting for the train to be saved");
    }
    // The workers may be blocked sending to this thread: keep handling events until they return.
    if (!FController->AllWorkersFinished() || FExternalRunning) {
      FCloseRetry->start();
      return false;
    }
    ShutdownPipeline();
  }
  if (!FSettingsSaved) SaveSettings();  // the progress window's place while it is still shown
  if (FProgress) FProgress->hide();
  return true;
}

void TTestForm::StopRun() {
  if (FStopAsked) return;
  FStopAsked = true;
  // An opening logs its own stop; a save is not stopped (it runs to its end).
  if (FController->WorkersAlive())
    GlobalLog("Run stopped by closing the main window: workers asked to stop", etWarning);
  // No stage starts any more; each one still running ends stopped, as does the external
  // algorithm's command.
  FController->RequestStopAll("the main window was closed");
  StopExternal();
}

void TTestForm::ShutdownPipeline() {
  if (FShutDown || FShuttingDown) return;
  FShuttingDown = true;
  FClosing = true;
  FCloseRetry->stop();
  TimerVideo->stop();
  CommandsChanged(false, false);
  PlaybackAllowed(false);
  StopRun();
  JoinExternal();
  while (!FController->AllWorkersFinished()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  // The completions the stopped workers posted are recorded, as stopped, before the pipeline
  // goes; from here on stage messages are only freed.
  QCoreApplication::sendPostedEvents(&FMessages);
  FShutDown = true;
  FController->Shutdown();
}

void TTestForm::MakeBtnClick() {
  if (RefusedForExternal("Generation")) return;
  RunGuarded([this] {
    const auto Seeds = SeedsToUse();
    if (!Seeds) return;
    FResetFrom = stEmul;
    TSceneOptions Scene = SceneGroup->Options();
    FaultsGroup->AddTo(Scene);
    FController->SetScene(Scene);
    if (!FController->MakeBtnClick(JvSE_Speed->value(), JvSE_WagCount->value(), (*Seeds)[0],
                                   (*Seeds)[1]))
      return;
    RecordSeeds(*Seeds);
    SetTrackBarPosition(FController->CurrentFrame);  // back to the first frame
    SpeedChart->Clear();
    Comparison->Clear();
    Alarms->Clear();
    ClearExternal();
    SG_Faults->SetTable({});
  });
}

void TTestForm::Button1Click() {
  if (RefusedForExternal("Recognition")) return;
  RunGuarded([this] {
    FResetFrom = stAvg;
    // The method chosen now holds for this recognition run; the controller refuses a run while
    // a worker still uses the task records, and so leaves the method unread until then.
    if (FController->CanRecognize()) {
      for (int c = 0; c < 2; ++c) FController->Task[c].CircleMethod = CircleMethod();
      FChosen.reset();  // the chosen wheel was of the results this run replaces
    }
    if (FController->Button1Click()) AskForExternal();
  });
}

void TTestForm::Button2Click() {
  RunGuarded([this] { FController->Button2Click(); });
}
void TTestForm::Button3Click() {
  RunGuarded([this] { FController->Button3Click(); });
}
void TTestForm::TimerVideoTimer() {
  RunGuarded([this] { FController->TimerVideoTimer(); });
}
void TTestForm::FilmPositionChange(int Position) {
  RunGuarded([this, Position] { FController->FilmPositionChange(Position); });
  UpdateFrameCounter();
}

void TTestForm::OnStageDone(unsigned Msg, PTrainMassageInfo Info) {
  if (FShutDown) return;  // the pipeline is gone; the record is freed on return
  // Capturing by reference is enough, since RunGuarded runs the command before it returns.
  RunGuarded([&] { FController->HandleMessage(Msg, std::move(Info)); });
}

// Runs a command at once and stops its exceptions here, since Qt does not support exceptions
// leaving an event handler or slot. An exception not derived from std::exception still passes
// through.
void TTestForm::RunGuarded(const std::function<void()>& Command) {
  try {
    Command();
  } catch (const std::exception& E) {
    ShowStatus(std::string("Command failed: ") + E.what());
    // The command may have thrown after the buttons were changed, so they are set again from what
    // the controller now permits.
    CommandsChanged(FController->CanGenerate(), FController->CanRecognize());
  }
}

// --- What the controller shows ------------------------------------------------------------------

void TTestForm::ShowProgressWindow() {
  if (!FProgress) return;
  // The stages the command starts begin at 0, the earlier ones keep what they showed.
  FProgress->ResetBars(FResetFrom);
  if (FController->FilesTask() != TFilesTask::ftNone) FProgress->ResetFilesBar();
  // Its first showing takes the place it had when the program last ended, if it had one.
  if (!FProgress->isVisible() && (FProgressShown || FProgressGeometry.isEmpty() ||
                                  !FProgress->restoreGeometry(FProgressGeometry)))
    PlaceProgressWindow();
  FProgressShown = true;
  FProgress->show();
  FProgress->raise();
}

void TTestForm::PlaceProgressWindow() {
  QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!Screen) return;
  FProgress->adjustSize();
  // The progress window's frame is taken to be as wide as the main window's own.
  const QSize Decoration = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
  // The pictures where the "Video" tab shows them at the window's size, though another tab may
  // be open (a hidden page is laid out only when it is shown).
  QWidget* Video = PageControl1->widget(kTabVideo);
  if (PageControl1->currentWidget() != Video) {
    Video->setGeometry(PageControl1->currentWidget()->geometry());
    Video->layout()->activate();
  }
  std::vector<QRect> Keep;
  for (const TPictureBox* Box : {ScreenImgLeft, ScreenImgRight}) {
    const QRect Shown = Box->PictureRect() & Box->rect();  // a zoomed picture reaches beyond
    Keep.emplace_back(Box->mapToGlobal(Shown.topLeft()), Shown.size());
  }
  FProgress->move(ProgressWindowPlace(Screen->availableGeometry(), frameGeometry(), Keep,
                                      FProgress->size() + Decoration));
}

void TTestForm::SelectTab(int Index) {
  PageControl1->setCurrentIndex(Index);
}

void TTestForm::PlaybackAllowed(bool Allowed) {
  // The slider is enabled and disabled together with the two buttons, and once closing has begun
  // the three stay off whatever the controller asks for.
  for (QWidget* Control : std::initializer_list<QWidget*>{Button2, Button3, FilmPosition})
    Control->setEnabled(Allowed && !FClosing);
  UpdateFrameCounter();
}

void TTestForm::SetPlayback(bool On) {
  if (On)
    TimerVideo->start();
  else
    TimerVideo->stop();
}

void TTestForm::ShowStatus(const std::string& Text) {
  FStatus = QString::fromStdString(Text);
  StatusLine->SetWholeText(FStatus);
  FHovered.Column = -1;  // a new status stays until the cursor moves again
}

void TTestForm::StageEnded(int Channel, TStage Stage, TStageOutcome Outcome,
                           const std::string& Text) {
  // A stage that ran to its end shows 100 %, whatever its last progress report said.
  if ((Outcome == soDone || Outcome == soNegative) && FProgress)
    FProgress->Complete(Stage, Channel);
  if (Outcome == soFailed && FProgress)
    FProgress->MarkFailed(Stage, Channel, QString::fromStdString(FController->Failure(Channel)));
  // A train not accepted or no motion measured is no success: its bar says so, with the reason.
  if (Outcome == soNegative && FProgress)
    FProgress->MarkNoResult(Stage, Channel,
                            QString("Channel %1, stage \"%2\": %3")
                                .arg(Channel == 0 ? 'L' : 'R')
                                .arg(kStageNames[Stage])
                                .arg(QString::fromStdString(Text)));
  // The marks of the wheels once no worker fills the lists; none meanwhile.
  UpdateTrackMarks();
  // Once both recognition chains have ended, successful or not, the comparison shows what
  // they left.
  // Not once the window is closing: a stopped run leaves nothing to compare.
  if (!FClosing && Stage >= stAvg && FController->ChainEnded(0) && FController->ChainEnded(1)) {
    ShowComparison();
    ExternalAfterChains();
  }
}

void TTestForm::FilesEnded(TFilesTask Task, TStageOutcome Outcome, const std::string& Text) {
  const bool Opened = Task == TFilesTask::ftOpen && Outcome == soDone;
  if (FProgress) {
    if (Opened) FProgress->ResetBars(stEmul);  // no stage has run on the opened train
    if (Outcome == soDone)
      FProgress->CompleteFiles();
    else
      FProgress->MarkFilesFailed(QString::fromStdString(Text));
  }
  if (!Opened) return;
  // What was shown of the previous train goes with it.
  FChosen.reset();
  FSeeds = FController->Seeds();
  SetTrackBarPosition(FController->CurrentFrame);
  SpeedChart->Clear();
  Comparison->Clear();
  Alarms->Clear();
  ClearExternal();
}

void TTestForm::CommandsChanged(bool CanGenerate, bool CanRecognize) {
  // The external algorithm reads the train while it runs.
  CanGenerate = CanGenerate && !FExternalRunning;
  CanRecognize = CanRecognize && !FExternalRunning;
  MakeBtn->setEnabled(CanGenerate && !FClosing);
  SaveTrainBtn->setEnabled(CanGenerate && !FClosing);
  OpenTrainBtn->setEnabled(CanGenerate && !FClosing);
  Button1->setEnabled(CanRecognize && !FClosing);
}

}  // namespace orvo
