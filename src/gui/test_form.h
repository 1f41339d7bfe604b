// The main window of the workbench, TTestForm: a view of the pipeline controller. It shows what
// the controller tells it (tabs, pictures, grids, playback, status line) and forwards the
// buttons, the timer, the track bar and the stage messages to it; all sequencing stays in the
// controller, which owns the two task records. Beside that it draws the speed charts, the
// ideal wheels over the played frames, the comparison with the ideal wheels once both chains
// have ended, and exports a run's tables. The window owns the controller; the progress window
// and the worker factory belong to the caller. Its code lives in one file a page or concern:
// test_form.cpp (the tabs, the commands, opening and closing, the status line and progress
// window), _generation, _video, _thermal, _results, _files, _keys (the keys and About) and
// _settings (what is kept from one start of the program to the next).
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "gui/comparison_page.h"
#include "gui/picture_box.h"
#include "gui/progress_form.h"
#include "gui/qt_message_window.h"
#include "gui/speed_chart.h"
#include "gui/string_grid.h"
#include "gui/thermal_view.h"
#include "gui/track_bar.h"
#include "gui/wheel_spot.h"
#include "gui/window_settings.h"
#include "pipeline/compare_report.h"
#include "pipeline/external_run.h"
#include "shell/pipeline_controller.h"
#include "trainio/saved_train.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTextBrowser;
class QTimer;

namespace orvo {

class TTestForm final : public QMainWindow, public TPipelineView {
  Q_OBJECT

 public:
  explicit TTestForm(TStageWorkerFactory& Factory, QWidget* Parent = nullptr);
  ~TTestForm() override;

  void SetProgressForm(TProgressForm* Progress) { FProgress = Progress; }
  TPipelineController& Controller() { return *FController; }
  // Where the workers' completion and failure messages go.
  TMessageWindow* MessageWindow() { return &FMessages; }
  // Asks every worker to stop, keeps handling events until all have returned, then joins them
  // and clears the video. Runs once; closing the window ends the same way.
  void ShutdownPipeline();

  // The handlers of the window's events.
  void FormShow();
  bool FormClose();  // false while workers are still stopping: the window stays open
  void MakeBtnClick();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void TimerVideoTimer();
  void FilmPositionChange(int Position);
  void OnStageDone(unsigned Msg, PTrainMassageInfo Info);
  // "Save train…" and "Open train…": ask for a folder (and, saving, the frame format), then
  // SaveTrainTo / OpenTrainFrom. A refusal known before (a worker running; saving: no train, a
  // recording) is told instead of the dialog.
  void SaveTrainBtnClick();
  void OpenTrainBtnClick();
  // Starts writing the current train's frames, as PNG files or as one multi-page TIFF a
  // channel, and train.json into Folder on the files worker; false when refused. Its progress
  // is the progress window's "files" bar, its end on the status line (a failure also on the
  // bar and in the event log).
  bool SaveTrainTo(const QString& Folder, TTrainFormat Format = TTrainFormat::tfPng);
  // Starts opening a saved train or a recording in place of the current train on the files
  // worker; false when refused. Once read, it is shown as a generated train is; a folder that
  // cannot be read leaves the current train as it is (the reason on the status line, the bar
  // and in the event log).
  bool OpenTrainFrom(const QString& Folder);
  // "Export results…": asks for a folder, then ExportResults.
  void ExportBtnClick();
  // Writes the run's tables (ideal, speed and wheel grids, faults.tsv and alarms.tsv) and
  // run.json, the runner's document with its comparison, "faults" and "alarms", into Folder. False
  // when refused or failed (the reason is on the status line).
  bool ExportResults(const QString& Folder);
  // The seeds the emulator workers of the last generation used.
  const std::array<uint32_t, 2>& Seeds() const { return FSeeds; }
  // The seeds a generation takes from the seed fields: the left one, or from the clock when
  // empty; the right one, or the left one's when empty. Nothing when a field holds no seed (the
  // reason is on the status line and in the event log).
  std::optional<std::array<uint32_t, 2>> SeedsToUse();
  // The status line's readout of picture pixel (Column, Row from the top, as the grids' Y) of a
  // channel's frame shown (Average false) or of its average image: channel, frame, column, row,
  // the 16-bit level and the recognised wheel there; empty when there is nothing to read.
  QString PixelReadout(int Channel, bool Average, int Column, int Row) const;
  // How a channel's pictures map its levels (grey, low byte: today's picture).
  const TThermalView& ThermalView(int Channel) const { return FThermal[Channel]; }
  // The window [Low, High] of the channel's frame shown; the low byte view gives 0 and 255.
  std::pair<int, int> ShownWindow(int Channel) const { return FShownWindow[Channel]; }
  // Shows the wheel of a grid row: pauses playback, opens "Video" at the wheel's frame and rings
  // the wheel in the channel's picture until another train or row; false when refused (no video
  // to show, or a stage running; the reason on the status line).
  bool ShowWheel(int Channel, const TWheelSpot& Spot);
  // The wheel a grid row chose, in its channel, while it is ringed.
  const std::optional<std::pair<int, TWheelSpot>>& ChosenWheel() const { return FChosen; }
  // The first start's size on a screen whose free area is Available: the window at the largest
  // whole zoom of the video pictures (1 x to 16 x) at which it and the progress window fit on
  // the screen side by side or one above the other; FirstStartZoom is that zoom.
  QSize FirstStartSize(const QRect& Available);
  int FirstStartZoom(const QRect& Available);
  // The window's smallest size that shows both video pictures at Zoom x the camera's size.
  QSize SizeForZoom(int Zoom);
  // The room a window's frame is taken to need beside its contents, for each window (the frame
  // is not known before a window is first shown).
  static constexpr QSize kWindowFrameAllowance{8, 32};
  // F1: the About tab with the README's section on the window.
  void ShowWindowGuide();
  // The README's section on the window, as Markdown without its pictures.
  static QString WindowGuideText();
  // Playback speeds of "Playback speed", in their order: the timer's interval for each.
  static constexpr int kPlaybackIntervalsMs[5] = {33, 16, 7, 3, 0};

  // "Restore defaults": every setting the window keeps from one start to the next back to its
  // default, the window back to its first-start size and the progress window beside it.
  void RestoreDefaults();
  // Writes the kept settings into the application's settings (QSettings); done once, as the
  // window closes or, never closed, as it goes.
  void SaveSettings();
  const TWindowSettings& KeptSettings() const { return FSettings; }
  // The external algorithm's last run on this train, once it has ended; whether one runs now.
  const std::optional<TExternalRun>& ExternalRun() const { return FExternal; }
  bool ExternalRunning() const { return FExternalRunning; }
  // "Stop" beside the "External algorithm" field: ends its command (a failed status, "stopped").
  void StopExternal();

  // TPipelineView.
  void ShowProgressWindow() override;
  void SelectTab(int Index) override;
  void ClearScreens() override;
  void ShowFrame(int Channel, const TGreyBuffer& Picture) override;
  void ShowAverageImage(int Channel, const TGreyBuffer& Picture) override;
  void ShowIdealWheels(const TTextTable& Left, const TTextTable& Right) override;
  void ShowResultWheels(const TTextTable& Left, const TTextTable& Right) override;
  void ShowSpeedTable(int Channel, const TTextTable& Table) override;
  void SetTrackBarMax(int Max) override;
  void SetTrackBarPosition(int Position) override;
  void SetPlayback(bool On) override;
  void ShowStatus(const std::string& Text) override;
  void CommandsChanged(bool CanGenerate, bool CanRecognize) override;
  void PlaybackAllowed(bool Allowed) override;
  void StageEnded(int Channel, TStage Stage, TStageOutcome Outcome,
                  const std::string& Text) override;
  void FilesEnded(TFilesTask Task, TStageOutcome Outcome, const std::string& Text) override;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  QWidget* MakeGenerationTab();
  QWidget* MakeVideoTab();
  QWidget* MakeSpeedTab();
  QWidget* MakeAverageTab();
  QWidget* MakeWheelsTab(const QString& Name, TStringGrid*& Left, TStringGrid*& Right);
  QWidget* MakeAboutTab();
  // The row of the thermal display: colour map, window mode and manual levels, channels.
  QLayout* MakeThermalRow(QWidget* Page);
  // The controls' view, given to the channels "Apply to" names; showing them a channel's view.
  void ApplyThermalControls();
  void ShowThermalControls(int Channel);
  // Shows the channel's frame again and its average image in its current view, where no worker
  // is using what they are drawn from.
  void RedrawThermal(int Channel);
  // The window of the view: manual, or the percentiles of the average image or of Samples.
  std::pair<int, int> WindowOf(int Channel, const T320x240x16bit& Samples) const;
  // The histogram of a channel's samples under its picture, with the window shown marked.
  void ShowHistogram(class THistogramView* View, const T320x240x16bit& Samples, int Channel,
                     std::pair<int, int> Window);
  // A window dragged on a channel's histogram: a manual window for the channel (for both while
  // "both channels" is chosen).
  void SetWindowFromHistogram(int Channel, int Low, int High);
  // The window's keys (Space, the arrows, Ctrl+G, ...), each doing what its button does.
  void MakeShortcuts();
  // Moves the track bar by Frames, or to its start or end, as the user would drag it.
  void StepFrames(int Frames);
  void TogglePlayback();
  // Zooming or panning one picture of the pair does the same to the other while "Link
  // channels" is checked.
  void LinkPictures(TPictureBox* Left, TPictureBox* Right);
  // The pixel readout of a picture on the status line.
  void ConnectReadout(TPictureBox* Box, int Channel, bool Average);
  void RecordSeeds(const std::array<uint32_t, 2>& Seeds);
  void UpdateFrameCounter();
  // Shows the progress window where it covers neither screen edge nor the video pictures.
  void PlaceProgressWindow();
  // The window's size at the first start, and after "Restore defaults": FirstStartSize on the
  // window's screen, at the top-left corner of its free area.
  void SizeForFirstStart();
  // Registers the kept settings and reads them back (test_form_settings.cpp); last in the
  // constructor.
  void KeepSettings();
  QPushButton* MakeRestoreDefaultsButton(QWidget* Page);
  // The controls of the thermal display showing the channels' views, their pictures redrawn.
  void ShowKeptThermalViews();
  // The external algorithm (test_form_external.cpp): its field, its sections on the Comparison
  // and Alarms tabs, the refusal of the commands that would change the train while it runs.
  QLayout* MakeExternalRow(QWidget* Page);
  void AddExternalSections();
  bool RefusedForExternal(const char* Command);
  // A recognition started: the external algorithm runs after it if its field holds a command.
  void AskForExternal();
  // Both chains have ended: starts the external algorithm asked for, once.
  void ExternalAfterChains();
  void StartExternal();
  void ExternalEnded(TExternalRun Run);
  // Stops the command and waits for its worker (closing).
  void JoinExternal();
  // A new train: nothing of the last external run stays.
  void ClearExternal();
  // The run document's "external" member, when the external algorithm ran on this train.
  TJson ExternalMembers() const;
  void ShowComparison();
  // The alarms of both sides and their score against the injected faults.
  void ShowAlarms(const TRunComparison& Run);
  TCircleMethod CircleMethod() const;  // the choice of CB_CircleMethod
  // The overlays of the channel's frame shown, as "Show ideal wheels", "Show recognised wheels"
  // and "Show wheel numbers" ask, and the wheel a grid row chose (test_form_navigation.cpp).
  void ShowOverlays(int Channel);
  // The channel's recognised wheels once a recognition has come to a result and no worker
  // runs; none otherwise.
  std::vector<TWheelData> RecognisedWheels(int Channel) const;
  // Double-clicking a row of the wheel, comparison and alarm grids shows its wheel.
  void MakeNavigation();
  // The track bar's marks: the frames of each channel's recognised wheels.
  void UpdateTrackMarks();
  // Runs a command of the controller on the GUI thread. An error it raises cannot leave through
  // Qt's event loop: it is shown on the status line instead (the exception hook has logged it).
  // The Generation tab's warning for a speed beyond the shift search (empty and hidden within).
  void ShowSpeedWarning(int Speed);
  void RunGuarded(const std::function<void()>& Command);
  // Shows the readout of a hovered pixel on the status line; Column -1 puts back the last status.
  void ShowPixelReadout(int Channel, bool Average, int Column, int Row);
  // Closing: asks every worker to stop, each running stage to end stopped; logs the stop once.
  void StopRun();

  TProgressForm* FProgress = nullptr;
  QTabWidget* PageControl1;
  QSpinBox* JvSE_Speed;
  QLabel* LB_SpeedWarning;
  QSpinBox* JvSE_WagCount;
  QComboBox* CB_CircleMethod;  // the diameter stage's measurement method, kept from run to run
  QPushButton* MakeBtn;
  QPushButton* SaveTrainBtn;
  QPushButton* OpenTrainBtn;
  class TSceneGroup* SceneGroup;
  class TFaultsGroup* FaultsGroup;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QComboBox* CB_ColourMap;
  QComboBox* CB_WindowMode;
  QSpinBox* SE_WindowLow;
  QSpinBox* SE_WindowHigh;
  QComboBox* CB_ViewChannels;  // both channels, or one alone
  QCheckBox* CB_LinkChannels;
  class TColourBar* ColourBars[2];
  class TColourBar* AverageBars[2];            // beside the average images
  class THistogramView* Histograms[2];         // under the video pictures
  class THistogramView* AverageHistograms[2];  // under the average images
  std::array<TThermalView, 2> FThermal;
  std::array<std::pair<int, int>, 2> FShownWindow{{{0, 255}, {0, 255}}};
  std::array<int, 2> FShownFrame{{-1, -1}};
  std::array<bool, 2> FAverageShown{};
  std::unique_ptr<T320x240x16bit> FSamples;  // the samples of the frame being drawn
  TPictureBox* ScreenImgLeft;
  TPictureBox* ScreenImgRight;
  TTrackBar* FilmPosition;
  QLabel* FrameCounter;
  QComboBox* CB_PlaybackSpeed;
  QCheckBox* CB_SmoothScaling;
  QLineEdit* Edit_SeedLeft;
  QLineEdit* Edit_SeedRight;
  QCheckBox* CB_IdealWheels;
  QCheckBox* CB_CircleMarks;
  QCheckBox* CB_RecognisedWheels;
  QCheckBox* CB_WheelNumbers;
  std::optional<std::pair<int, TWheelSpot>> FChosen;  // the channel and the wheel a row chose
  TSpeedChart* SpeedChart;
  TComparisonPage* Comparison;
  class TAlarmsPage* Alarms;
  TStringGrid* SG_Speed0;
  TStringGrid* SG_Speed1;
  TPictureBox* ImageAVG0;
  TPictureBox* ImageAVG1;
  TStringGrid* SG_Wheels0;
  TStringGrid* SG_Wheels1;
  TStringGrid* SG_IdealWheels0;
  TStringGrid* SG_IdealWheels1;
  TStringGrid* SG_Faults;  // the injected faults of both sides, on "Model parameters"
  QTabWidget* AboutPages;
  QTextBrowser* WindowGuide;
  class TElidedLabel* StatusLine;  // the whole text in its tooltip
  QString FStatus;                 // the last status, shown again when the cursor leaves a picture
  struct {
    int Channel = 0;
    bool Average = false;
    int Column = -1, Row = -1;  // -1: the cursor is over no picture
  } FHovered;
  QTimer* TimerVideo;
  QTimer* FCloseRetry;
  bool FClosing = false;
  // The first stage whose bars the running command resets (kNoStageBars: a save or an opening,
  // which resets only the files bar when it starts).
  int FResetFrom = stEmul;
  static constexpr int kNoStageBars = 5;
  bool FShutDown = false;      // stage messages are only freed
  bool FShuttingDown = false;  // ShutdownPipeline runs
  bool FStopAsked = false;
  std::array<uint32_t, 2> FSeeds{};
  TQtMessageWindow FMessages;
  TWindowSettings FSettings;
  bool FSettingsSaved = false;
  // The seed fields as the user gave them (empty: from the clock, or as the left seed), which a
  // generation's seeds shown in the fields do not change.
  std::array<QString, 2> FSeedsAsked;
  QByteArray FProgressGeometry;  // the progress window's kept place, until it is first shown
  bool FProgressShown = false;
  std::unique_ptr<TPipelineController> FController;
  QLineEdit* Edit_External;
  class QDoubleSpinBox* SE_ExternalTimeout;
  QPushButton* StopExternalBtn;
  class TExternalComparison* ExternalCompare;
  class TExternalAlarms* ExternalAlarms;
  bool FExternalAsked = false;
  bool FExternalRunning = false;
  bool FExportAllowed = false;    // "Export results…" before the external algorithm started
  QString FStatusBeforeExternal;  // the chains' summary, shown with the external's status
  std::optional<TExternalRun> FExternal;
  // Last: stopped and joined before anything it reads goes.
  std::jthread FExternalWorker;
};

}  // namespace orvo
