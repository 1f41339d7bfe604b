// The main window's "Video" tab: playback, the two channels' pictures with the ideal wheels
// over them, the track bar and frame counter, and the pixel readout of the pictures.
#include "gui/test_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/colour_bar.h"
#include "gui/elided_label.h"
#include "gui/histogram_view.h"
#include "gui/test_form_parts.h"

namespace orvo {

// The channel and the kind of image are captured by value, so all the picture boxes share
// ShowPixelReadout and each still reports as itself.
void TTestForm::ConnectReadout(TPictureBox* Box, int Channel, bool Average) {
  Box->setToolTip(
      "The status line reads out the pixel under the cursor: column, row from the "
      "top (as the grids' Y) and its 16-bit level");
  connect(Box, &TPictureBox::PixelHovered, this, [this, Channel, Average](int Column, int Row) {
    ShowPixelReadout(Channel, Average, Column, Row);
  });
}

// Builds the tab from top to bottom: buttons and overlay boxes, the thermal row, the two picture
// columns, then the track bar with its counter. The widgets are children of Page and go with it.
// Several handlers use objects made elsewhere, such as the timer and the average pictures, so
// these must exist before a control is used.
QWidget* TTestForm::MakeVideoTab() {
  auto* Page = new QWidget;
  auto* Column = new QVBoxLayout(Page);
  // Close margins: the room is the pictures'.
  Column->setContentsMargins(4, 4, 4, 2);
  Column->setSpacing(3);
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
  // The index of the chosen entry looks up kPlaybackIntervalsMs, so the entries must stay in the
  // order of that table. They are added before the connection, so filling the box does not touch
  // the timer.
  CB_PlaybackSpeed->addItems({"1 ×", "2 ×", "5 ×", "10 ×", "as fast as possible"});
  connect(CB_PlaybackSpeed, &QComboBox::currentIndexChanged, this,
          [this](int Index) { TimerVideo->setInterval(kPlaybackIntervalsMs[Index]); });
  Buttons->addWidget(CB_PlaybackSpeed);
  CB_SmoothScaling = new QCheckBox("Smooth scaling", Page);
  CB_SmoothScaling->setObjectName("CB_SmoothScaling");
  CB_SmoothScaling->setToolTip(
      "Scale the pictures smoothly to fill the room; unchecked, every picture pixel is a "
      "square of whole screen pixels");
  // One switch serves the pictures of both tabs, so the "Average" tab must be built before the box
  // can be toggled.
  connect(CB_SmoothScaling, &QCheckBox::toggled, this, [this](bool Smooth) {
    for (TPictureBox* Box : {ScreenImgLeft, ScreenImgRight, ImageAVG0, ImageAVG1})
      Box->SetSmoothScaling(Smooth);
  });
  Buttons->addWidget(CB_SmoothScaling);
  Buttons->addStretch(1);
  CB_IdealWheels = new QCheckBox("Show ideal wheels", Page);
  CB_IdealWheels->setObjectName("CB_IdealWheels");
  CB_IdealWheels->setToolTip("Outline where the ideal wheels of the virtual train stand");
  CB_RecognisedWheels = new QCheckBox("Show recognised wheels", Page);
  CB_RecognisedWheels->setObjectName("CB_RecognisedWheels");
  CB_RecognisedWheels->setToolTip(
      "Outline the wheels the recognition found and the diameter stage measured, in every frame "
      "they stand in (moved by the measured travel)");
  CB_WheelNumbers = new QCheckBox("Show wheel numbers", Page);
  CB_WheelNumbers->setObjectName("CB_WheelNumbers");
  CB_WheelNumbers->setToolTip(
      "Write each outlined wheel's wagon and wheel numbers above it "
      "(2-1: wagon 2, wheel 1)");
  // Each of the three boxes refreshes the overlays of both channels without going through
  // ShowFrame, so no frame is rendered again.
  for (QCheckBox* Box : {CB_IdealWheels, CB_RecognisedWheels, CB_WheelNumbers})
    connect(Box, &QCheckBox::toggled, this, [this] {
      ShowOverlays(0);
      ShowOverlays(1);
    });
  CB_CircleMarks = new QCheckBox("Show circle marks", Page);
  CB_CircleMarks->setObjectName("CB_CircleMarks");
  CB_CircleMarks->setToolTip(
      "Draw the circles the diameter stage found, and the tread areas it sampled, over the frames");
  // Checked before the connection is made, so building the tab does not call the controller.
  CB_CircleMarks->setChecked(true);
  connect(CB_CircleMarks, &QCheckBox::toggled, this,
          [this](bool Show) { FController->SetShowMarks(Show); });
  // The overlays two by two, so that the row keeps the window's width.
  auto* Overlays = new QGridLayout;
  Overlays->setVerticalSpacing(0);
  Overlays->addWidget(CB_IdealWheels, 0, 0);
  Overlays->addWidget(CB_RecognisedWheels, 0, 1);
  Overlays->addWidget(CB_CircleMarks, 1, 0);
  Overlays->addWidget(CB_WheelNumbers, 1, 1);
  Buttons->addLayout(Overlays);
  auto* Screens = new QHBoxLayout;
  ScreenImgLeft = new TPictureBox("ScreenImgLeft", Page);
  ScreenImgRight = new TPictureBox("ScreenImgRight", Page);
  ColourBars[0] = new TColourBar("ColourBarLeft", Page);
  ColourBars[1] = new TColourBar("ColourBarRight", Page);
  Histograms[0] = new THistogramView("HistogramLeft", Page);
  Histograms[1] = new THistogramView("HistogramRight", Page);
  // Equal stretches give the two channels the same share of the width.
  Screens->addLayout(PictureColumn(ScreenImgLeft, ColourBars[0], Histograms[0]), 1);
  Screens->addLayout(PictureColumn(ScreenImgRight, ColourBars[1], Histograms[1]), 1);
  for (int c = 0; c < 2; ++c)
    connect(Histograms[c], &THistogramView::WindowDragged, this,
            [this, c](int Low, int High) { SetWindowFromHistogram(c, Low, High); });
  // The default view has no bar: the pictures keep today's room.
  for (TColourBar* Bar : ColourBars) Bar->hide();
  ConnectReadout(ScreenImgLeft, 0, false);
  ConnectReadout(ScreenImgRight, 1, false);
  FilmPosition = new TTrackBar("FilmPosition", Page);
  FilmPosition->setToolTip(
      "The frame shown; the marks above and below the bar are the frames "
      "the left and the right channel's wheels were measured in");
  // Until SetTrackBarMax is called the slider has the single position 0.
  FilmPosition->setRange(0, 0);
  connect(FilmPosition, &QSlider::valueChanged, this, &TTestForm::FilmPositionChange);
  FrameCounter = new QLabel(Page);
  FrameCounter->setObjectName("FrameCounter");
  FrameCounter->setToolTip(
      "The frame shown, numbered from 0 as in the grids, and the frames "
      "of the left video");
  // Room for two six-digit numbers is reserved, so the track bar beside the counter does not
  // change its width as the digits grow.
  FrameCounter->setMinimumWidth(
      FrameCounter->fontMetrics().horizontalAdvance("frame 000000 / 000000"));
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

// The two connections point at each other, so SetView must not emit ViewChanged for a view the box
// already has, or the pictures would call each other without end.
void TTestForm::LinkPictures(TPictureBox* Left, TPictureBox* Right) {
  const auto Follow = [this](TPictureBox* From, TPictureBox* To) {
    if (CB_LinkChannels->isChecked()) To->SetView(From->Zoom(), From->Origin());
  };
  // Captured by value, because Follow and the pointers are locals that are gone by the time a
  // signal arrives.
  connect(Left, &TPictureBox::ViewChanged, this, [=] { Follow(Left, Right); });
  connect(Right, &TPictureBox::ViewChanged, this, [=] { Follow(Right, Left); });
  // Ticking the box brings the right picture to the left one's view at once. Unticking moves
  // nothing, as Follow tests the box first.
  connect(CB_LinkChannels, &QCheckBox::toggled, this, [=] { Follow(Left, Right); });
}

void TTestForm::ClearScreens() {
  for (TPictureBox* Screen : {ScreenImgLeft, ScreenImgRight}) {
    Screen->InitTImage();
    Screen->SetOverlays({});  // the previous train's wheels are not over the new video
  }
  for (THistogramView* Histogram : Histograms) Histogram->Clear();
  FChosen.reset();
  UpdateTrackMarks();
  // -1 stands for no frame shown: RedrawThermal draws no frame for it and PixelReadout returns an
  // empty text.
  FShownFrame = {-1, -1};
  UpdateFrameCounter();
}

// Picture is drawn only in the default view; the others fetch the 16-bit samples from the
// controller and colour them here. FShownFrame and FShownWindow must be set before the bar, the
// histogram and the readout, which all work from them.
void TTestForm::ShowFrame(int Channel, const TGreyBuffer& Picture) {
  TPictureBox* Screen = Channel == 0 ? ScreenImgLeft : ScreenImgRight;
  // The controller shows only the current frame (a shorter channel keeps its last one).
  FShownFrame[Channel] = FController->CurrentFrame;
  const TThermalView& View = FThermal[Channel];
  if (View.IsDefault()) {
    Screen->SetPicture(Picture);
    // Kept in the default view too, since a switch to manual mode starts from this pair.
    FShownWindow[Channel] = {0, 255};
  } else {
    // The buffer is made when a view other than the default is first drawn and is then reused, so
    // playback does not allocate 76,800 samples for every frame.
    if (!FSamples) FSamples = std::make_unique<T320x240x16bit>();
    FController->RenderSamples(Channel, FShownFrame[Channel], *FSamples);
    const bool Windowed = View.Window != wmLowByte;
    // The window from the frame as stored: the marks drawn over it are no levels of the scene.
    FShownWindow[Channel] =
        Windowed
            ? WindowOf(Channel, *FController->Task[Channel].Video->GetPFrame(FShownFrame[Channel]))
            : std::pair<int, int>(0, 255);
    Screen->SetPicture(ThermalImage(*FSamples, View.Map, Windowed, FShownWindow[Channel].first,
                                    FShownWindow[Channel].second));
  }
  ColourBars[Channel]->SetScale(View.Map, View.Window != wmLowByte, FShownWindow[Channel].first,
                                FShownWindow[Channel].second);
  // The levels of the frame as stored, as its window is taken.
  const TVideo* Video = FController->Task[Channel].Video.get();
  // Without a readable stored frame the histogram keeps what it showed before. The test on the
  // count matters because GetPFrame is dereferenced directly.
  if (Video && !FController->EmulThrd[Channel] && FShownFrame[Channel] >= 0 &&
      FShownFrame[Channel] < Video->Count())
    ShowHistogram(Histograms[Channel], *Video->GetPFrame(FShownFrame[Channel]), Channel,
                  FShownWindow[Channel]);
  ShowOverlays(Channel);
  // A cursor resting on the picture reads the new frame as it is played (until a status comes).
  if (FHovered.Column >= 0 && FHovered.Channel == Channel && !FHovered.Average)
    ShowPixelReadout(Channel, false, FHovered.Column, FHovered.Row);
}

void TTestForm::SetTrackBarMax(int Max) {
  // Lowering the maximum below the current position makes the slider move and emit valueChanged,
  // which would call FilmPositionChange as if the user had dragged it.
  const QSignalBlocker Blocker(FilmPosition);
  FilmPosition->setMaximum(Max);
  UpdateFrameCounter();
}

// For moves made by the program: the signal is blocked so that following the playback does not
// come back as a request to change the frame.
void TTestForm::SetTrackBarPosition(int Position) {
  const QSignalBlocker Blocker(FilmPosition);
  FilmPosition->setValue(Position);
  UpdateFrameCounter();
}

// Copes with being called before the controller exists. The count is that of the left video, but
// an EmulThrd entry set for either channel is enough to show "no video".
void TTestForm::UpdateFrameCounter() {
  const TVideo* Video = FController ? FController->Task[0].Video.get() : nullptr;
  if (!Video || FController->EmulThrd[0] || FController->EmulThrd[1]) {
    FrameCounter->setText("no video");
    return;
  }
  FrameCounter->setText(
      QString("frame %1 / %2").arg(FController->CurrentFrame).arg(Video->Count()));
}

// Returns an empty text whenever the pixel cannot be read, and ShowPixelReadout takes that as the
// sign to show the status again. The average image is dealt with before the frame tests, as it
// needs no video.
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
  // Covers a missing video, the -1 left by ClearScreens and a frame number past the end of the
  // video.
  if (!T.Video || FController->EmulThrd[Channel] || Frame < 0 || Frame >= T.Video->Count())
    return QString();
  QString Text = QString("%1 frame %2, %3: level %4")
                     .arg(Letter)
                     .arg(Frame)
                     .arg(Where)
                     .arg((*T.Video->GetPFrame(Frame))[Index]);
  // A wheel recognised in this frame whose disc holds the pixel (its centre in picture rows).
  for (const TWheelData& W : RecognisedWheels(Channel)) {
    // The half added takes the middle of the pixel. For a wheel at (100, 50) with radius 10,
    // column 107, row 56 gives 7.5 and 6.5, whose squares add up to 98.5, inside 100; column 108
    // gives 114.5 and is outside.
    const double dx = Column + 0.5 - W.X, dy = Row + 0.5 - W.Y;
    // Only wheels measured in this very frame are named, so an outline moved here from another
    // frame adds nothing. Where discs overlap, the first wheel in the list wins.
    if (W.Frame == Frame && dx * dx + dy * dy <= W.R * W.R)
      return Text + QString(" (wheel %1, wagon %2)").arg(W.axel).arg(W.car);
  }
  return Text;
}

// The position is remembered even when nothing can be read, so that ShowFrame can repeat the
// readout for each new frame. A negative column stops that.
void TTestForm::ShowPixelReadout(int Channel, bool Average, int Column, int Row) {
  FHovered = {Channel, Average, Column, Row};
  const QString Text = PixelReadout(Channel, Average, Column, Row);
  StatusLine->SetWholeText(Text.isEmpty() ? FStatus : Text);
}

}  // namespace orvo
