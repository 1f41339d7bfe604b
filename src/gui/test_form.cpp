#include "gui/test_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "diagnostics/global_error_manager.h"
#include "emulator/emulator_thread.h"
#include "gui/about_pictures.h"
#include "gui/alarms_page.h"
#include "gui/colour_bar.h"
#include "gui/elided_label.h"
#include "gui/faults_group.h"
#include "gui/scene_group.h"
#include "pipeline/alarm_report.h"
#include "pipeline/compare_report.h"
#include "pipeline/run_report.h"
#include "pipeline/saved_train.h"
#include "shell/file_access.h"
#include "speed/frame_shift.h"

namespace orvo {

namespace {

constexpr int kSpeedColumnWidth = 100;
constexpr int kWheelColumnWidth = 80;
constexpr int kCloseRetryMs = 20;
constexpr int kTabVideo = 1;
constexpr int kTabComparison = 6;

const char* const kAboutLines[] = {
    "Эмулятор алгоритмов, используемых в",
    "программно-аппаратном комплексе тепловизионной ",
    "диагностики ходовых частей \"ОРВО\"",
    "",
    "Emulator for train diagnostics",
    "",
    "",
    "",
};

// The window's keys and what each does: the actions are made from this table and the
// About tab's "Keyboard" entry lists it.
struct TKeyCommand {
  const char* Name;  // the action's object name
  const char* Keys;
  const char* Does;
  bool Video;  // only on the "Video" tab: elsewhere the grids and fields keep the key
};
const TKeyCommand kKeyCommands[] = {
    {"PlayPauseKey", "Space", "\"Play\" or \"Pause\"", true},
    {"PreviousFrameKey", "Left", "the previous frame", true},
    {"NextFrameKey", "Right", "the next frame", true},
    {"BackTenKey", "PgUp", "10 frames back", true},
    {"AheadTenKey", "PgDown", "10 frames ahead", true},
    {"FirstFrameKey", "Home", "the first frame", true},
    {"LastFrameKey", "End", "the end of the video", true},
    {"GenerateKey", "Ctrl+G", "\"Generate virtual train\"", false},
    {"RecognitionKey", "Ctrl+R", "\"Recognition\"", false},
    {"OpenKey", "Ctrl+O", "\"Open train…\"", false},
    {"SaveKey", "Ctrl+S", "\"Save train…\"", false},
    {"ExportKey", "Ctrl+E", "\"Export results…\"", false},
    {"WindowGuideKey", "F1", "the README's section on the window", false},
};

QString KeyboardText() {
  QStringList Lines = {"Keyboard", ""};
  for (const TKeyCommand& K : kKeyCommands)
    Lines << QString("%1\t%2").arg(QKeySequence(K.Keys).toString(QKeySequence::NativeText),
                                   QString::fromUtf8(K.Does));
  Lines << "" << "Space, the arrows, Page Up/Down, Home and End work on the Video tab; a text "
                 "or number field keeps Space, the arrows, Home and End. A key whose button is "
                 "disabled does nothing.";
  return Lines.join('\n');
}

QString AboutText() {
  QStringList Lines;
  for (const char* Line : kAboutLines) Lines << QString::fromUtf8(Line);
  return Lines.join('\n');
}

QSpinBox* MakeSpinEdit(const QString& Name, QWidget* Parent) {
  auto* Edit = new QSpinBox(Parent);
  Edit->setObjectName(Name);
  Edit->setRange(1, 60);
  Edit->setValue(7);
  return Edit;
}

QPushButton* MakeButton(const QString& Name, const QString& Caption, QWidget* Parent) {
  auto* Button = new QPushButton(Caption, Parent);
  Button->setObjectName(Name);
  return Button;
}

QLineEdit* MakeSeedEdit(const QString& Name, const QString& Placeholder, QWidget* Parent) {
  auto* Edit = new QLineEdit(Parent);
  Edit->setObjectName(Name);
  Edit->setPlaceholderText(Placeholder);
  Edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression("[0-9]{0,10}"), Edit));
  Edit->setToolTip("The emulator's seed, 0 to 4294967295; after a generation the seed it used");
  return Edit;
}

QLabel* MakePictureLabel(const QImage& Picture, QWidget* Parent) {
  auto* Label = new QLabel(Parent);
  Label->setPixmap(QPixmap::fromImage(Picture));
  Label->setFixedSize(Picture.size());
  return Label;
}

}  // namespace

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
  resize(857, 520);
  // Last: the controller tells its view what to show from its constructor on.
  FController = std::make_unique<TPipelineController>(Factory, *this);
}

TTestForm::~TTestForm() {
  ShutdownPipeline();
  FController.reset();  // while the controls it reports to still exist
  SetMainWindow(nullptr);
  SetProgressWindow(nullptr);
}

namespace {

// The shift search tries shifts up to kMaxFrameShift: a train moving that far a frame or
// farther leaves the speed stage no motion to measure.
QString SpeedWarningText(int Speed) {
  if (std::abs(Speed) < kMaxFrameShift) return QString();
  return QString("Speed %1 lies at or beyond the limit of the shift search (%2 pixels per "
                 "frame): the speed stage will measure no motion and the train will not be "
                 "recognised.")
      .arg(Speed)
      .arg(kMaxFrameShift);
}

}  // namespace

void TTestForm::ShowSpeedWarning(int Speed) {
  const QString Text = SpeedWarningText(Speed);
  LB_SpeedWarning->setText(Text);
  LB_SpeedWarning->setToolTip(Text);
  LB_SpeedWarning->setHidden(Text.isEmpty());
}

QWidget* TTestForm::MakeGenerationTab() {
  auto* Page = new QWidget;
  auto* Grid = new QGridLayout(Page);
  JvSE_Speed = MakeSpinEdit("JvSE_Speed", Page);
  JvSE_WagCount = MakeSpinEdit("JvSE_WagCount", Page);
  MakeBtn = MakeButton("MakeBtn", "Generate virtual train", Page);
  MakeBtn->setToolTip("Virtual train generating");
  connect(MakeBtn, &QPushButton::clicked, this, &TTestForm::MakeBtnClick);
  Grid->addWidget(new QLabel("Speed pixel per frame:", Page), 0, 0);
  Grid->addWidget(JvSE_Speed, 0, 1);
  Grid->addWidget(new QLabel("Wagons count:", Page), 1, 0);
  Grid->addWidget(JvSE_WagCount, 1, 1);
  // Told before generating: a speed the shift search cannot measure gives no usable run. The
  // warning has a place of its own beside the speed and wagon fields, kept whether it is shown
  // or not and never asking for more room, so that showing it moves nothing on the form (a text
  // longer than the place is cut; its tooltip holds the whole text).
  LB_SpeedWarning = new QLabel(Page);
  LB_SpeedWarning->setObjectName("LB_SpeedWarning");
  LB_SpeedWarning->setWordWrap(true);
  LB_SpeedWarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LB_SpeedWarning->setStyleSheet("color: rgb(200, 0, 0)");
  QSizePolicy Reserved(QSizePolicy::Ignored, QSizePolicy::Ignored);
  Reserved.setRetainSizeWhenHidden(true);
  LB_SpeedWarning->setSizePolicy(Reserved);
  Grid->addWidget(LB_SpeedWarning, 0, 2, 2, 2);
  connect(JvSE_Speed, &QSpinBox::valueChanged, this, &TTestForm::ShowSpeedWarning);
  ShowSpeedWarning(JvSE_Speed->value());
  // One train seen from both sides: the right seed is the left one's unless it is given.
  Edit_SeedLeft = MakeSeedEdit("Edit_SeedLeft", "from the clock", Page);
  Edit_SeedRight = MakeSeedEdit("Edit_SeedRight", "as the left seed", Page);
  auto* ClockSeeds = MakeButton("ClockSeedsBtn", "Seeds from the clock", Page);
  ClockSeeds->setToolTip("Empty both seed fields: the next train takes its seed from the clock");
  connect(ClockSeeds, &QPushButton::clicked, this, [this] {
    Edit_SeedLeft->clear();
    Edit_SeedRight->clear();
  });
  Grid->addWidget(new QLabel("Left seed:", Page), 2, 0);
  Grid->addWidget(Edit_SeedLeft, 2, 1);
  Grid->addWidget(new QLabel("Right seed:", Page), 3, 0);
  Grid->addWidget(Edit_SeedRight, 3, 1);
  Grid->addWidget(ClockSeeds, 3, 2, Qt::AlignLeft);
  Grid->addWidget(MakeBtn, 4, 0, 1, 2);
  SaveTrainBtn = MakeButton("SaveTrainBtn", "Save train…", Page);
  SaveTrainBtn->setToolTip(
      "Write both channels' frames (16-bit PNG files or multi-page TIFF) and train.json into a "
      "folder");
  connect(SaveTrainBtn, &QPushButton::clicked, this, &TTestForm::SaveTrainBtnClick);
  OpenTrainBtn = MakeButton("OpenTrainBtn", "Open train…", Page);
  OpenTrainBtn->setToolTip("Open a saved train, or a recording of 16-bit PNG frames, instead of "
                           "generating one");
  connect(OpenTrainBtn, &QPushButton::clicked, this, &TTestForm::OpenTrainBtnClick);
  Grid->addWidget(SaveTrainBtn, 4, 2, Qt::AlignLeft);
  Grid->addWidget(OpenTrainBtn, 4, 3, Qt::AlignLeft);
  SceneGroup = new TSceneGroup(Page);
  Grid->addWidget(SceneGroup, 5, 0, 1, 2);
  FaultsGroup = new TFaultsGroup(Page);
  Grid->addWidget(FaultsGroup, 5, 2, 1, 2, Qt::AlignTop | Qt::AlignLeft);
  CB_CircleMethod = new QComboBox(Page);
  CB_CircleMethod->setObjectName("CB_CircleMethod");
  for (TCircleMethod M : {cmFaithful, cmPrecise, cmBoth})
    CB_CircleMethod->addItem(CircleMethodName(M), static_cast<int>(M));
  CB_CircleMethod->setToolTip(
      "How the diameter stage measures the wheels: the ring search, the "
      "precise edge measurement, or both on the same wheels");
  Grid->addWidget(new QLabel("Wheel measurement:", Page), 6, 0);
  Grid->addWidget(CB_CircleMethod, 6, 1);
  Grid->setColumnStretch(3, 1);
  Grid->setRowStretch(7, 1);
  return Page;
}

void TTestForm::ConnectReadout(TPictureBox* Box, int Channel, bool Average) {
  Box->setToolTip("The status line reads out the pixel under the cursor: column, row from the "
                  "top (as the grids' Y) and its 16-bit level");
  connect(Box, &TPictureBox::PixelHovered, this, [this, Channel, Average](int Column, int Row) {
    ShowPixelReadout(Channel, Average, Column, Row);
  });
}

QWidget* TTestForm::MakeVideoTab() {
  auto* Page = new QWidget;
  auto* Column = new QVBoxLayout(Page);
  auto* Buttons = new QHBoxLayout;
  Button2 = MakeButton("Button2", "Play", Page);
  Button3 = MakeButton("Button3", "Pause", Page);
  Button1 = MakeButton("Button1", "Recognition", Page);
  QFont Bold = Button1->font();
  Bold.setBold(true);
  Bold.setPointSize(10);
  Button1->setFont(Bold);
  connect(Button2, &QPushButton::clicked, this, &TTestForm::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TTestForm::Button3Click);
  connect(Button1, &QPushButton::clicked, this, &TTestForm::Button1Click);
  Buttons->addWidget(Button2);
  Buttons->addWidget(Button3);
  Buttons->addWidget(Button1);
  Buttons->addSpacing(12);
  Buttons->addWidget(new QLabel("Playback speed:", Page));
  CB_PlaybackSpeed = new QComboBox(Page);
  CB_PlaybackSpeed->setObjectName("CB_PlaybackSpeed");
  CB_PlaybackSpeed->addItems({"1 ×", "2 ×", "5 ×", "10 ×", "as fast as possible"});
  connect(CB_PlaybackSpeed, &QComboBox::currentIndexChanged, this,
          [this](int Index) { TimerVideo->setInterval(kPlaybackIntervalsMs[Index]); });
  Buttons->addWidget(CB_PlaybackSpeed);
  CB_SmoothScaling = new QCheckBox("Smooth scaling", Page);
  CB_SmoothScaling->setObjectName("CB_SmoothScaling");
  CB_SmoothScaling->setToolTip(
      "Scale the pictures smoothly to fill the room; unchecked, every picture pixel is a "
      "square of whole screen pixels");
  connect(CB_SmoothScaling, &QCheckBox::toggled, this, [this](bool Smooth) {
    for (TPictureBox* Box : {ScreenImgLeft, ScreenImgRight, ImageAVG0, ImageAVG1})
      Box->SetSmoothScaling(Smooth);
  });
  Buttons->addWidget(CB_SmoothScaling);
  Buttons->addStretch(1);
  CB_IdealWheels = new QCheckBox("Show ideal wheels", Page);
  CB_IdealWheels->setObjectName("CB_IdealWheels");
  CB_IdealWheels->setToolTip("Outline where the ideal wheels of the virtual train stand");
  connect(CB_IdealWheels, &QCheckBox::toggled, this, [this] {
    OutlineIdealWheels(0);
    OutlineIdealWheels(1);
  });
  CB_CircleMarks = new QCheckBox("Show circle marks", Page);
  CB_CircleMarks->setObjectName("CB_CircleMarks");
  CB_CircleMarks->setToolTip(
      "Draw the circles the diameter stage found, and the tread areas it sampled, over the frames");
  CB_CircleMarks->setChecked(true);
  connect(CB_CircleMarks, &QCheckBox::toggled, this,
          [this](bool Show) { FController->SetShowMarks(Show); });
  // The two overlays stacked, so that the row keeps the window's width.
  auto* Overlays = new QVBoxLayout;
  Overlays->setSpacing(0);
  Overlays->addWidget(CB_IdealWheels);
  Overlays->addWidget(CB_CircleMarks);
  Buttons->addLayout(Overlays);
  auto* Screens = new QHBoxLayout;
  ScreenImgLeft = new TPictureBox("ScreenImgLeft", Page);
  ScreenImgRight = new TPictureBox("ScreenImgRight", Page);
  ColourBars[0] = new TColourBar("ColourBarLeft", Page);
  ColourBars[1] = new TColourBar("ColourBarRight", Page);
  Screens->addWidget(ScreenImgLeft);
  Screens->addWidget(ColourBars[0]);
  Screens->addWidget(ScreenImgRight);
  Screens->addWidget(ColourBars[1]);
  // The default view has no bar: the pictures keep today's room.
  for (TColourBar* Bar : ColourBars) Bar->hide();
  ConnectReadout(ScreenImgLeft, 0, false);
  ConnectReadout(ScreenImgRight, 1, false);
  FilmPosition = new QSlider(Qt::Horizontal, Page);
  FilmPosition->setObjectName("FilmPosition");
  FilmPosition->setRange(0, 0);
  connect(FilmPosition, &QSlider::valueChanged, this, &TTestForm::FilmPositionChange);
  FrameCounter = new QLabel(Page);
  FrameCounter->setObjectName("FrameCounter");
  FrameCounter->setToolTip("The frame shown, numbered from 0 as in the grids, and the frames "
                           "of the left video");
  FrameCounter->setMinimumWidth(FrameCounter->fontMetrics().horizontalAdvance("frame 000000 / 000000"));
  auto* Position = new QHBoxLayout;
  Position->addWidget(FilmPosition, 1);
  Position->addWidget(FrameCounter);
  Column->addLayout(Buttons);
  Column->addLayout(MakeThermalRow(Page));
  LinkPictures(ScreenImgLeft, ScreenImgRight);  // once "Link channels" exists
  Column->addLayout(Screens, 1);
  Column->addLayout(Position);
  return Page;
}

QLayout* TTestForm::MakeThermalRow(QWidget* Page) {
  auto* Row = new QHBoxLayout;
  CB_ColourMap = new QComboBox(Page);
  CB_ColourMap->setObjectName("CB_ColourMap");
  for (const char* Name : kColourMapNames) CB_ColourMap->addItem(Name);
  CB_ColourMap->setToolTip("The colours of the levels, coldest to hottest");
  CB_WindowMode = new QComboBox(Page);
  CB_WindowMode->setObjectName("CB_WindowMode");
  for (const char* Name : kWindowModeNames) CB_WindowMode->addItem(Name);
  CB_WindowMode->setToolTip(
      "Which levels the colours span: the low 8 bits of each level as recorded; the 1 % and 99 % "
      "points of the average image (of the frame shown until there is one) or of the frame "
      "shown; or the two levels given");
  SE_WindowLow = new QSpinBox(Page);
  SE_WindowLow->setObjectName("SE_WindowLow");
  SE_WindowLow->setRange(0, 65534);
  SE_WindowLow->setValue(0);
  SE_WindowHigh = new QSpinBox(Page);
  SE_WindowHigh->setObjectName("SE_WindowHigh");
  SE_WindowHigh->setRange(1, 65535);
  SE_WindowHigh->setValue(255);
  CB_ViewChannels = new QComboBox(Page);
  CB_ViewChannels->setObjectName("CB_ViewChannels");
  CB_ViewChannels->addItems({"both channels", "channel L", "channel R"});
  CB_ViewChannels->setToolTip("The channels the colour map and the window are set for");
  Row->addWidget(new QLabel("Colour map:", Page));
  Row->addWidget(CB_ColourMap);
  Row->addWidget(new QLabel("Window:", Page));
  Row->addWidget(CB_WindowMode);
  Row->addWidget(new QLabel("Low:", Page));
  Row->addWidget(SE_WindowLow);
  Row->addWidget(new QLabel("High:", Page));
  Row->addWidget(SE_WindowHigh);
  Row->addWidget(new QLabel("For:", Page));
  Row->addWidget(CB_ViewChannels);
  Row->addSpacing(12);
  CB_LinkChannels = new QCheckBox("Link channels", Page);
  CB_LinkChannels->setObjectName("CB_LinkChannels");
  CB_LinkChannels->setToolTip("Zoom and pan both channels' pictures alike (the mouse wheel "
                              "zooms, dragging pans, a double-click fits)");
  CB_LinkChannels->setChecked(true);
  Row->addWidget(CB_LinkChannels);
  Row->addStretch(1);
  SE_WindowLow->setEnabled(false);
  SE_WindowHigh->setEnabled(false);
  connect(CB_ColourMap, &QComboBox::currentIndexChanged, this, &TTestForm::ApplyThermalControls);
  connect(CB_WindowMode, &QComboBox::currentIndexChanged, this, [this](int Mode) {
    // Manual starts from the window shown, so the picture does not jump.
    if (Mode == wmManual) {
      const int c = std::max(0, CB_ViewChannels->currentIndex() - 1);
      const QSignalBlocker BlockLow(SE_WindowLow), BlockHigh(SE_WindowHigh);
      SE_WindowLow->setValue(FShownWindow[c].first);
      SE_WindowHigh->setValue(FShownWindow[c].second);
    }
    ApplyThermalControls();
  });
  connect(SE_WindowLow, &QSpinBox::valueChanged, this, [this](int Low) {
    if (SE_WindowHigh->value() <= Low) SE_WindowHigh->setValue(Low + 1);
    ApplyThermalControls();
  });
  connect(SE_WindowHigh, &QSpinBox::valueChanged, this, [this](int High) {
    if (SE_WindowLow->value() >= High) SE_WindowLow->setValue(High - 1);
    ApplyThermalControls();
  });
  connect(CB_ViewChannels, &QComboBox::currentIndexChanged, this, [this](int Index) {
    if (Index == 0)
      ApplyThermalControls();  // both channels take what the controls show
    else
      ShowThermalControls(Index - 1);
  });
  return Row;
}

void TTestForm::ApplyThermalControls() {
  TThermalView View;
  View.Map = static_cast<TColourMap>(CB_ColourMap->currentIndex());
  View.Window = static_cast<TWindowMode>(CB_WindowMode->currentIndex());
  View.Low = SE_WindowLow->value();
  View.High = SE_WindowHigh->value();
  SE_WindowLow->setEnabled(View.Window == wmManual);
  SE_WindowHigh->setEnabled(View.Window == wmManual);
  const int Only = CB_ViewChannels->currentIndex() - 1;
  for (int c = 0; c < 2; ++c)
    if (Only < 0 || Only == c) {
      FThermal[c] = View;
      RedrawThermal(c);
    }
}

void TTestForm::ShowThermalControls(int Channel) {
  const TThermalView& View = FThermal[Channel];
  const QSignalBlocker B1(CB_ColourMap), B2(CB_WindowMode), B3(SE_WindowLow), B4(SE_WindowHigh);
  CB_ColourMap->setCurrentIndex(View.Map);
  CB_WindowMode->setCurrentIndex(View.Window);
  SE_WindowLow->setValue(View.Low);
  SE_WindowHigh->setValue(View.High);
  SE_WindowLow->setEnabled(View.Window == wmManual);
  SE_WindowHigh->setEnabled(View.Window == wmManual);
}

void TTestForm::RedrawThermal(int Channel) {
  ColourBars[Channel]->setVisible(!FThermal[Channel].IsDefault());
  AverageBars[Channel]->setVisible(!FThermal[Channel].IsDefault());
  // The workers fill the videos, the average images and the marks while they run.
  if (FController->WorkersAlive()) return;
  const TVideo* Video = FController->Task[Channel].Video.get();
  const int Frame = FShownFrame[Channel];
  if (Video && Frame >= 0 && Frame < Video->Count())
    ShowFrame(Channel, FController->RenderFrame(Channel, Frame));
  if (FAverageShown[Channel]) {
    TGreyBuffer Picture;
    FrameToGrey(FController->Task[Channel].AVGImg, Picture);
    ShowAverageImage(Channel, Picture);
  }
}

std::pair<int, int> TTestForm::WindowOf(int Channel, const T320x240x16bit& Samples) const {
  const TThermalView& View = FThermal[Channel];
  if (View.Window == wmManual) return {View.Low, std::max(View.High, View.Low + 1)};
  if (View.Window == wmAverage && FController->StageSucceeded(Channel, stAvg) &&
      !FController->WorkersAlive())
    return PercentileWindow(FController->Task[Channel].AVGImg);
  return PercentileWindow(Samples);
}

void TTestForm::LinkPictures(TPictureBox* Left, TPictureBox* Right) {
  const auto Follow = [this](TPictureBox* From, TPictureBox* To) {
    if (CB_LinkChannels->isChecked()) To->SetView(From->Zoom(), From->Origin());
  };
  connect(Left, &TPictureBox::ViewChanged, this, [=] { Follow(Left, Right); });
  connect(Right, &TPictureBox::ViewChanged, this, [=] { Follow(Right, Left); });
  connect(CB_LinkChannels, &QCheckBox::toggled, this, [=] { Follow(Left, Right); });
}

QWidget* TTestForm::MakeSpeedTab() {
  auto* Page = new QWidget;
  auto* Row = new QHBoxLayout(Page);
  SG_Speed0 = new TStringGrid("SG_Speed0", kSpeedColumnWidth, Page);
  SG_Speed1 = new TStringGrid("SG_Speed1", kSpeedColumnWidth, Page);
  for (int c = 0; c < 2; ++c) {
    TStringGrid* Grid = c == 0 ? SG_Speed0 : SG_Speed1;
    // The fixed column and one cell column, with room for the scroll bar.
    Grid->setFixedWidth(2 * kSpeedColumnWidth + Grid->verticalScrollBar()->sizeHint().width() +
                        2 * Grid->frameWidth());
    auto* Column = new QVBoxLayout;
    auto* Title = new QLabel(c == 0 ? "Channel L (left)" : "Channel R (right)", Page);
    Title->setObjectName(QString("LB_Speed%1").arg(c));
    Column->addWidget(Title);
    Column->addWidget(Grid, 1);
    Row->addLayout(Column);
  }
  SpeedChart = new TSpeedChart(Page);
  Row->addWidget(SpeedChart, 1);
  return Page;
}

QWidget* TTestForm::MakeAverageTab() {
  auto* Page = new QWidget;
  auto* Row = new QHBoxLayout(Page);
  ImageAVG0 = new TPictureBox("ImageAVG0", Page);
  ImageAVG1 = new TPictureBox("ImageAVG1", Page);
  AverageBars[0] = new TColourBar("ColourBarAVG0", Page);
  AverageBars[1] = new TColourBar("ColourBarAVG1", Page);
  Row->addWidget(ImageAVG0);
  Row->addWidget(AverageBars[0]);
  Row->addWidget(ImageAVG1);
  Row->addWidget(AverageBars[1]);
  for (TColourBar* Bar : AverageBars) Bar->hide();
  ConnectReadout(ImageAVG0, 0, true);
  ConnectReadout(ImageAVG1, 1, true);
  LinkPictures(ImageAVG0, ImageAVG1);
  return Page;
}

QWidget* TTestForm::MakeWheelsTab(const QString& Name, TStringGrid*& Left, TStringGrid*& Right) {
  auto* Pages = new QTabWidget;
  Pages->setObjectName(Name);
  const QString Prefix = Name == "ResultsPages" ? "SG_Wheels" : "SG_IdealWheels";
  Left = new TStringGrid(Prefix + "0", kWheelColumnWidth);
  Right = new TStringGrid(Prefix + "1", kWheelColumnWidth);
  Pages->addTab(Left, "Left channel");
  Pages->addTab(Right, "Right channel");
  if (Name == "ModelPages") {
    SG_Faults = new TStringGrid("SG_Faults", kWheelColumnWidth);
    Pages->addTab(SG_Faults, "Injected faults");
  }
  return Pages;
}

QWidget* TTestForm::MakeAboutTab() {
  auto* Page = new QWidget;
  auto* Column = new QVBoxLayout(Page);
  auto* Strip = new QScrollArea(Page);
  Strip->setObjectName("AboutPictures");
  auto* Pictures = new QWidget;
  auto* Row = new QHBoxLayout(Pictures);
  Row->addWidget(MakePictureLabel(ThermalWheelPicture(), Pictures), 0, Qt::AlignTop);
  Row->addWidget(MakePictureLabel(ThermalBogiePicture(), Pictures), 0, Qt::AlignTop);
  Row->addStretch(1);
  Strip->setWidget(Pictures);
  Strip->setFixedHeight(260);
  auto* Text = new QPlainTextEdit(Page);
  Text->setObjectName("AboutText");
  Text->setReadOnly(true);
  Text->setLineWrapMode(QPlainTextEdit::NoWrap);
  Text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text->setPlainText(AboutText());
  auto* Keyboard = new QPlainTextEdit(Page);
  Keyboard->setObjectName("KeyboardText");
  Keyboard->setReadOnly(true);
  Keyboard->setTabStopDistance(Keyboard->fontMetrics().horizontalAdvance("Ctrl+Right") + 16);
  Keyboard->setPlainText(KeyboardText());
  WindowGuide = new QTextBrowser(Page);
  WindowGuide->setObjectName("WindowGuide");
  WindowGuide->setOpenLinks(false);
  AboutPages = new QTabWidget(Page);
  AboutPages->setObjectName("AboutPages");
  AboutPages->addTab(Text, "About");
  AboutPages->addTab(Keyboard, "Keyboard");
  AboutPages->addTab(WindowGuide, "Using the window");
  Column->addWidget(Strip);
  Column->addWidget(AboutPages, 1);
  return Page;
}

void TTestForm::MakeShortcuts() {
  const std::function<void()> Commands[] = {
      [this] { TogglePlayback(); },
      [this] { StepFrames(-1); },
      [this] { StepFrames(1); },
      [this] { StepFrames(-10); },
      [this] { StepFrames(10); },
      [this] { StepFrames(INT_MIN); },
      [this] { StepFrames(INT_MAX); },
      [this] { MakeBtn->click(); },  // a disabled button's click() does nothing
      [this] { Button1->click(); },
      [this] { OpenTrainBtn->click(); },
      [this] { SaveTrainBtn->click(); },
      [this] { Comparison->ExportButton()->click(); },
      [this] { ShowWindowGuide(); },
  };
  static_assert(std::size(Commands) == std::size(kKeyCommands));
  for (size_t i = 0; i < std::size(kKeyCommands); ++i) {
    auto* Action = new QAction(QString::fromUtf8(kKeyCommands[i].Does), this);
    Action->setObjectName(kKeyCommands[i].Name);
    Action->setShortcut(QKeySequence(kKeyCommands[i].Keys));
    Action->setShortcutContext(Qt::WindowShortcut);
    connect(Action, &QAction::triggered, this, Commands[i]);
    addAction(Action);
    if (kKeyCommands[i].Video) {
      Action->setEnabled(PageControl1->currentIndex() == kTabVideo);
      connect(PageControl1, &QTabWidget::currentChanged, Action,
              [Action](int Tab) { Action->setEnabled(Tab == kTabVideo); });
    }
  }
}

void TTestForm::TogglePlayback() {
  (TimerVideo->isActive() ? Button3 : Button2)->click();
}

void TTestForm::StepFrames(int Frames) {
  if (!FilmPosition->isEnabled()) return;  // as the bar itself: no video, or a stage running
  const int From = FilmPosition->value();
  int To = From;
  if (Frames == INT_MIN)
    To = FilmPosition->minimum();
  else if (Frames == INT_MAX)
    To = FilmPosition->maximum();
  else
    To = std::clamp(From + Frames, FilmPosition->minimum(), FilmPosition->maximum());
  FilmPosition->setValue(To);
}

QString TTestForm::WindowGuideText() {
  QFile Readme(":/README.md");
  if (!Readme.open(QIODevice::ReadOnly)) return "The README is not built into this program.";
  const QStringList Lines = QString::fromUtf8(Readme.readAll()).split('\n');
  QStringList Section;
  bool In = false;
  for (const QString& Line : Lines) {
    if (Line.startsWith("## ")) {
      if (In) break;
      In = Line == "## Using the window";
    }
    // The pictures are files beside the README, not in the program.
    if (In && !Line.startsWith("!["))
      Section << Line;
  }
  return Section.join('\n');
}

void TTestForm::ShowWindowGuide() {
  if (WindowGuide->toPlainText().isEmpty()) WindowGuide->setMarkdown(WindowGuideText());
  PageControl1->setCurrentWidget(AboutPages->parentWidget());
  AboutPages->setCurrentWidget(WindowGuide);
}

// --- Event handlers -----------------------------------------------------------------------------

void TTestForm::showEvent(QShowEvent* Event) {
  if (!Event->spontaneous()) FormShow();
  QMainWindow::showEvent(Event);
}

void TTestForm::FormShow() {
  SelectTab(0);
  if (FProgress) SetProgressWindow(FProgress->MessageWindow());
  SetMainWindow(&FMessages);
}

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
    if (!FController->AllWorkersFinished()) {
      FCloseRetry->start();
      return false;
    }
    ShutdownPipeline();
  }
  if (FProgress) FProgress->hide();
  return true;
}

void TTestForm::StopRun() {
  if (FStopAsked) return;
  FStopAsked = true;
  // An opening logs its own stop; a save is not stopped (it runs to its end).
  if (FController->WorkersAlive())
    GlobalLog("Run stopped by closing the main window: workers asked to stop", etWarning);
  // No stage starts any more; each one still running ends stopped.
  FController->RequestStopAll("the main window was closed");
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

std::optional<std::array<uint32_t, 2>> TTestForm::SeedsToUse() {
  std::array<uint32_t, 2> Seeds{};
  for (int c = 0; c < 2; ++c) {
    const QString Text = (c == 0 ? Edit_SeedLeft : Edit_SeedRight)->text().trimmed();
    if (Text.isEmpty()) {
      Seeds[c] = c == 0 ? TimeOfDaySeed() : Seeds[0];
      continue;
    }
    bool Ok = false;
    const qulonglong Value = Text.toULongLong(&Ok);
    if (!Ok || Value > 4294967295ULL) {
      const std::string Error = std::string("Generation refused: the ") +
                                (c == 0 ? "left" : "right") +
                                " seed must be a whole number from 0 to 4294967295, not \"" +
                                Text.left(40).toStdString() + "\"";
      ShowStatus(Error);
      GlobalLog(Error, etError);
      return std::nullopt;
    }
    Seeds[c] = static_cast<uint32_t>(Value);
  }
  return Seeds;
}

void TTestForm::MakeBtnClick() {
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
    SG_Faults->SetTable({});
  });
}

// The emulators generate with exactly the seeds they were given.
void TTestForm::RecordSeeds(const std::array<uint32_t, 2>& Seeds) {
  FSeeds = Seeds;
  // Shown where they were given, so the same train can be generated again.
  Edit_SeedLeft->setText(QString::number(FSeeds[0]));
  Edit_SeedRight->setText(QString::number(FSeeds[1]));
}

void TTestForm::Button1Click() {
  RunGuarded([this] {
    FResetFrom = stAvg;
    // The method chosen now holds for this recognition run; the controller refuses a run while
    // a worker still uses the task records, and so leaves the method unread until then.
    if (FController->CanRecognize())
      for (int c = 0; c < 2; ++c) FController->Task[c].CircleMethod = CircleMethod();
    FController->Button1Click();
  });
}

TCircleMethod TTestForm::CircleMethod() const {
  return static_cast<TCircleMethod>(CB_CircleMethod->currentData().toInt());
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
  RunGuarded([&] { FController->HandleMessage(Msg, std::move(Info)); });
}

void TTestForm::SaveTrainBtnClick() {
  if (!FController->CanGenerate()) return ShowStatus(FController->BusyRefusal("Saving"));
  if (const std::optional<std::string> Refusal = SaveTrainRefusal(*FController))
    return ShowStatus(*Refusal);
  // A folder dialog with the frame format as its file type (Qt's own dialog: the platform's
  // folder dialogs offer no file type).
  static const QStringList Formats = {
      "16-bit PNG frames, one file a frame: L/000000.png, ... (*)",
      "Multi-page 16-bit TIFF, one file a channel: L.tif, R.tif (*)"};
  QFileDialog Dialog(this, "Save the train into the folder");
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setFileMode(QFileDialog::Directory);
  Dialog.setOption(QFileDialog::ShowDirsOnly);
  Dialog.setNameFilters(Formats);
  Dialog.setLabelText(QFileDialog::FileType, "Frame format:");
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return;
  SaveTrainTo(Dialog.selectedFiles().first(), Dialog.selectedNameFilter() == Formats[1]
                                                  ? TTrainFormat::tfTiff
                                                  : TTrainFormat::tfPng);
}

void TTestForm::OpenTrainBtnClick() {
  if (!FController->CanGenerate()) return ShowStatus(FController->BusyRefusal("Opening"));
  const QString Folder = QFileDialog::getExistingDirectory(this, "Open the train in the folder");
  if (!Folder.isEmpty()) OpenTrainFrom(Folder);
}

bool TTestForm::SaveTrainTo(const QString& Folder, TTrainFormat Format) {
  FResetFrom = kNoStageBars;
  const std::filesystem::path Dir = Folder.toStdString();
  const TPipelineController& Train = *FController;  // left as it is while the worker reads it
  return FController->StartSave(Folder.toStdString(),
                                [Dir, Format, &Train](const TFilesProgress& Progress) {
                                  SaveTrain(Dir, Train, Format, Progress);
                                });
}

bool TTestForm::OpenTrainFrom(const QString& Folder) {
  FResetFrom = kNoStageBars;  // the stages' bars are reset once the train is there
  const std::filesystem::path Dir = Folder.toStdString();
  return FController->StartOpen(Folder.toStdString(), [Dir](const TFilesProgress& Progress) {
    return LoadTrain(Dir, SystemMemoryReaders(), Progress);
  });
}

void TTestForm::ExportBtnClick() {
  const QString Folder = QFileDialog::getExistingDirectory(this, "Export results into the folder");
  if (!Folder.isEmpty()) ExportResults(Folder);
}

bool TTestForm::ExportResults(const QString& Folder) {
  if (FController->WorkersAlive()) {
    ShowStatus("Export refused: the workers of the run are still running");
    return false;
  }
  try {
    const std::string Dir = Folder.toStdString();
    WriteRunTables(Dir, *FController);
    const TRunComparison Run = CompareRun(*FController, FController->Task[0].CircleMethod);
    const bool Truth = FController->GroundTruth();  // a recording has nothing to compare with
    const TRunAlarms RunAlarmList = RunAlarms(*FController, Truth ? &Run : nullptr);
    WriteAlarmTables(Dir, RunAlarmList);
    TJson Compared = Truth ? ComparisonJson(Run) : TJson{{"verdict", "no ground truth"}};
    if (Truth) AddAlarmScore(Compared, RunAlarmList);
    TJson Document = RunDocument(*FController, Compared);
    AddAlarmMembers(Document, RunAlarmList);
    const std::string Json = JsonText(Document) + "\n";
    WriteFileAtomically(QDir(Folder).filePath("run.json").toStdString(), Json);
  } catch (const std::exception& E) {
    ShowStatus(std::string("Export failed: ") + E.what());
    return false;
  }
  ShowStatus("Results exported to " + Folder.toStdString());
  return true;
}

void TTestForm::RunGuarded(const std::function<void()>& Command) {
  try {
    Command();
  } catch (const std::exception& E) {
    ShowStatus(std::string("Command failed: ") + E.what());
    CommandsChanged(FController->CanGenerate(), FController->CanRecognize());
  }
}

// --- What the controller shows ------------------------------------------------------------------

void TTestForm::ShowProgressWindow() {
  if (!FProgress) return;
  // The stages the command starts begin at 0, the earlier ones keep what they showed.
  FProgress->ResetBars(FResetFrom);
  if (FController->FilesTask() != TFilesTask::ftNone) FProgress->ResetFilesBar();
  if (!FProgress->isVisible()) PlaceProgressWindow();
  FProgress->show();
  FProgress->raise();
}

void TTestForm::PlaceProgressWindow() {
  QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!Screen) return;
  FProgress->adjustSize();
  // The progress window's frame is taken to be as wide as the main window's own.
  const QSize Decoration = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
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

void TTestForm::ClearScreens() {
  for (TPictureBox* Screen : {ScreenImgLeft, ScreenImgRight}) {
    Screen->InitTImage();
    Screen->SetOutlines({});  // the previous train's wheels are not over the new video
  }
  FShownFrame = {-1, -1};
  UpdateFrameCounter();
}

void TTestForm::ShowFrame(int Channel, const TGreyBuffer& Picture) {
  TPictureBox* Screen = Channel == 0 ? ScreenImgLeft : ScreenImgRight;
  // The controller shows only the current frame (a shorter channel keeps its last one).
  FShownFrame[Channel] = FController->CurrentFrame;
  const TThermalView& View = FThermal[Channel];
  if (View.IsDefault()) {
    Screen->SetPicture(Picture);
    FShownWindow[Channel] = {0, 255};
  } else {
    if (!FSamples) FSamples = std::make_unique<T320x240x16bit>();
    FController->RenderSamples(Channel, FShownFrame[Channel], *FSamples);
    const bool Windowed = View.Window != wmLowByte;
    // The window from the frame as stored: the marks drawn over it are no levels of the scene.
    FShownWindow[Channel] =
        Windowed ? WindowOf(Channel, *FController->Task[Channel].Video->GetPFrame(
                                         FShownFrame[Channel]))
                 : std::pair<int, int>(0, 255);
    Screen->SetPicture(ThermalImage(*FSamples, View.Map, Windowed, FShownWindow[Channel].first,
                                    FShownWindow[Channel].second));
  }
  ColourBars[Channel]->SetScale(View.Map, View.Window != wmLowByte, FShownWindow[Channel].first,
                                FShownWindow[Channel].second);
  OutlineIdealWheels(Channel);
  // A cursor resting on the picture reads the new frame as it is played (until a status comes).
  if (FHovered.Column >= 0 && FHovered.Channel == Channel && !FHovered.Average)
    ShowPixelReadout(Channel, false, FHovered.Column, FHovered.Row);
}

void TTestForm::OutlineIdealWheels(int Channel) {
  TPictureBox* Screen = Channel == 0 ? ScreenImgLeft : ScreenImgRight;
  std::vector<QRectF> Outlines;
  // Only over a frame of this channel's video: a frozen (shorter) channel shows no outlines,
  // and a video the emulator is still filling is not looked at.
  const TVideo* Video = FController->Task[Channel].Video.get();
  const int Frame = FController->CurrentFrame;
  if (CB_IdealWheels->isChecked() && !FController->EmulThrd[Channel] && Video && Frame >= 0 &&
      Frame < Video->Count())
    for (const TWheelData& W : FController->IdealWheels(Channel)) {
      const double X = IdealColumnInFrame(W, FController->Task[Channel].TrueTravel,
                                          FController->GeneratedSpeed(), Frame);
      if (X + W.R >= 0 && X - W.R < kFrameWidth)
        Outlines.emplace_back(X - W.R, W.Y - W.R, 2 * W.R, 2 * W.R);
    }
  Screen->SetOutlines(std::move(Outlines));
}

void TTestForm::ShowAverageImage(int Channel, const TGreyBuffer& Picture) {
  TPictureBox* Image = Channel == 0 ? ImageAVG0 : ImageAVG1;
  FAverageShown[Channel] = true;
  const TThermalView& View = FThermal[Channel];
  Image->InitTImage();
  if (View.IsDefault()) return Image->SetPicture(Picture);
  // The average image in its own window, or the manual one.
  const T320x240x16bit& Average = FController->Task[Channel].AVGImg;
  const std::pair<int, int> Window = View.Window == wmManual
                                         ? std::pair<int, int>(View.Low, View.High)
                                         : PercentileWindow(Average);
  Image->SetPicture(
      ThermalImage(Average, View.Map, View.Window != wmLowByte, Window.first, Window.second));
  AverageBars[Channel]->SetScale(View.Map, View.Window != wmLowByte, Window.first,
                                 Window.second);
}

void TTestForm::ShowIdealWheels(const TTextTable& Left, const TTextTable& Right) {
  SG_IdealWheels0->SetTable(Left);
  SG_IdealWheels1->SetTable(Right);
  // Shown once both emulators have ended: the faults they painted, left side first.
  std::vector<TInjectedFault> Faults;
  for (const TTaskResults& T : FController->Task)
    Faults.insert(Faults.end(), T.InjectedFaults.begin(), T.InjectedFaults.end());
  SG_Faults->SetTable(FaultGridTable(Faults));
}

void TTestForm::ShowResultWheels(const TTextTable& Left, const TTextTable& Right) {
  SG_Wheels0->SetTable(Left);
  SG_Wheels1->SetTable(Right);
}

void TTestForm::ShowSpeedTable(int Channel, const TTextTable& Table) {
  (Channel == 0 ? SG_Speed0 : SG_Speed1)->SetTable(Table);
  // The true speed per frame of the painted train (negative: it moves toward lower columns); a
  // recording without its train's description has none.
  const TTaskResults& T = FController->Task[Channel];
  SpeedChart->SetChannel(Channel, T.speed,
                         FController->GroundTruth()
                             ? TrueSpeedPerFrame(T.TrueTravel, FController->GeneratedSpeed(),
                                                 T.FramesCount)
                             : std::vector<double>{});
}

void TTestForm::SetTrackBarMax(int Max) {
  const QSignalBlocker Blocker(FilmPosition);
  FilmPosition->setMaximum(Max);
  UpdateFrameCounter();
}

void TTestForm::SetTrackBarPosition(int Position) {
  const QSignalBlocker Blocker(FilmPosition);
  FilmPosition->setValue(Position);
  UpdateFrameCounter();
}

void TTestForm::UpdateFrameCounter() {
  const TVideo* Video = FController ? FController->Task[0].Video.get() : nullptr;
  if (!Video || FController->EmulThrd[0] || FController->EmulThrd[1]) {
    FrameCounter->setText("no video");
    return;
  }
  FrameCounter->setText(QString("frame %1 / %2").arg(FController->CurrentFrame).arg(Video->Count()));
}

void TTestForm::PlaybackAllowed(bool Allowed) {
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

QString TTestForm::PixelReadout(int Channel, bool Average, int Column, int Row) const {
  if (Column < 0 || Column >= kFrameWidth || Row < 0 || Row >= kFrameHeight) return QString();
  const TTaskResults& T = FController->Task[Channel];
  const QChar Letter = Channel == 0 ? 'L' : 'R';
  // Frames and the average image are stored bottom line first: picture row y is frame row
  // 239 - y.
  const int Index = PictureRow(Row) * kFrameWidth + Column;
  const QString Where = QString("column %1, row %2").arg(Column).arg(Row);
  if (Average) {
    // The average-image worker writes it while it runs.
    if (FController->WorkersAlive()) return QString();
    return QString("%1 average image, %2: level %3").arg(Letter).arg(Where).arg(T.AVGImg[Index]);
  }
  // The frame the picture shows: a shorter channel keeps its last one while the other plays on.
  const int Frame = FShownFrame[Channel];
  if (!T.Video || FController->EmulThrd[Channel] || Frame < 0 || Frame >= T.Video->Count())
    return QString();
  QString Text = QString("%1 frame %2, %3: level %4")
                     .arg(Letter)
                     .arg(Frame)
                     .arg(Where)
                     .arg((*T.Video->GetPFrame(Frame))[Index]);
  // A wheel recognised in this frame whose disc holds the pixel (its centre in picture rows);
  // the recognition and diameter workers fill the list while they run.
  if (!FController->WorkersAlive())
    for (const TWheelData& W : WheelsOf(T.Wheels.get())) {
      const double dx = Column + 0.5 - W.X, dy = Row + 0.5 - W.Y;
      if (W.Frame == Frame && dx * dx + dy * dy <= W.R * W.R)
        return Text + QString(" (wheel %1, wagon %2)").arg(W.axel).arg(W.car);
    }
  return Text;
}

void TTestForm::ShowPixelReadout(int Channel, bool Average, int Column, int Row) {
  FHovered = {Channel, Average, Column, Row};
  const QString Text = PixelReadout(Channel, Average, Column, Row);
  StatusLine->SetWholeText(Text.isEmpty() ? FStatus : Text);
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
  // Once both recognition chains have ended, successful or not, the comparison shows what
  // they left.
  // Not once the window is closing: a stopped run leaves nothing to compare.
  if (!FClosing && Stage >= stAvg && FController->ChainEnded(0) && FController->ChainEnded(1))
    ShowComparison();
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
  FSeeds = FController->Seeds();
  SetTrackBarPosition(FController->CurrentFrame);
  SpeedChart->Clear();
  Comparison->Clear();
  Alarms->Clear();
}

void TTestForm::ShowComparison() {
  if (!FController->GroundTruth()) {  // a recording: nothing to compare with
    Comparison->Clear();
    ShowStatus("Recognition done: no ground truth to compare with");
    return;
  }
  const TCircleMethod Method = FController->Task[0].CircleMethod;
  const TRunComparison Run = CompareRun(*FController, Method);
  Comparison->PreciseSwitch()->setEnabled(Run.HavePrecise);
  const bool Precise =
      Method == cmPrecise || (Run.HavePrecise && Comparison->PreciseSwitch()->isChecked());
  std::array<TChannelReport, 2> Reports;
  for (int c = 0; c < 2; ++c)
    Reports[c] = {CompareInputOf(*FController, c, Precise),
                  Run.HavePrecise && Precise ? Run.Precise[c] : Run.Channel[c],
                  FController->Failure(c), FController->ChannelSummary(c)};
  Comparison->ShowComparison(Reports);
  ShowAlarms(Run);
}

void TTestForm::ShowAlarms(const TRunComparison& Run) {
  Alarms->ShowAlarms(RunAlarms(*FController, &Run));
}

void TTestForm::CommandsChanged(bool CanGenerate, bool CanRecognize) {
  MakeBtn->setEnabled(CanGenerate && !FClosing);
  SaveTrainBtn->setEnabled(CanGenerate && !FClosing);
  OpenTrainBtn->setEnabled(CanGenerate && !FClosing);
  Button1->setEnabled(CanRecognize && !FClosing);
}

}  // namespace orvo
