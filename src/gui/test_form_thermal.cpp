// The main window's thermal display: the colour map and window controls, the channels they
// are set for, and the pictures and colour bars of the frames and the average images drawn
// in each channel's view; the "Average" tab.
#include "gui/test_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/colour_bar.h"
#include "gui/histogram_view.h"
#include "gui/test_form_parts.h"

namespace orvo {

// The layout comes back without a parent, so the caller must add it to a page's layout, which then
// owns it. The stretch of 1 goes to the picture and its row, so spare room enlarges the picture
// while the bar and the histogram keep their own size.
QLayout* PictureColumn(TPictureBox* Picture, TColourBar* Bar, THistogramView* Histogram) {
  auto* Column = new QVBoxLayout;
  auto* Row = new QHBoxLayout;
  Row->addWidget(Picture, 1);
  Row->addWidget(Bar);
  Column->addLayout(Row, 1);
  Column->addWidget(Histogram);
  return Column;
}

// The frames and the average images both come through here. Window counts only when the channel's
// mode is not the low byte, so callers in that mode can pass any pair.
void TTestForm::ShowHistogram(THistogramView* View, const T320x240x16bit& Samples, int Channel,
                              std::pair<int, int> Window) {
  View->SetHistogram(LevelHistogram(Samples));
  // The low-byte view spreads no window of levels.
  View->SetWindow(FThermal[Channel].Window == wmLowByte
                      ? std::nullopt
                      : std::optional<std::pair<int, int>>(Window));
}

// If the "For" box names the other channel, moving it to the dragged one first runs
// ShowThermalControls. That loads the dragged channel's own colour map, so the apply at the end
// does not copy the other channel's map onto it.
void TTestForm::SetWindowFromHistogram(int Channel, int Low, int High) {
  // The dragged channel takes the window, and with "both channels" the other one too.
  if (CB_ViewChannels->currentIndex() != 0) CB_ViewChannels->setCurrentIndex(Channel + 1);
  {
    // Unblocked, the switch to manual would overwrite the spin boxes with the window shown, and
    // each value set would be applied with the other one still old.
    const QSignalBlocker B1(CB_WindowMode), B2(SE_WindowLow), B3(SE_WindowHigh);
    CB_WindowMode->setCurrentIndex(wmManual);
    SE_WindowLow->setValue(Low);
    SE_WindowHigh->setValue(High);
  }
  // The blocked signals applied nothing, so this one call stores the whole window, enables the
  // spin boxes and redraws.
  ApplyThermalControls();
}

QLayout* TTestForm::MakeThermalRow(QWidget* Page) {
  auto* Row = new QHBoxLayout;
  CB_ColourMap = new QComboBox(Page);
  CB_ColourMap->setObjectName("CB_ColourMap");
  // The item index is cast to TColourMap, and that of the window box to TWindowMode, so both name
  // lists must keep the order of their enums.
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
  // Low stops at 65534 and High starts at 1, so there is room for High = Low + 1 at either end of
  // the 16-bit range.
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
  CB_LinkChannels->setToolTip(
      "Zoom and pan both channels' pictures alike (the mouse wheel "
      "zooms, dragging pans, a double-click fits)");
  CB_LinkChannels->setChecked(true);
  Row->addWidget(CB_LinkChannels);
  Row->addStretch(1);
  // The window box starts at its first entry, the low byte, and the two levels can be edited only
  // in manual mode.
  SE_WindowLow->setEnabled(false);
  SE_WindowHigh->setEnabled(false);
  // The connections come after the boxes are filled: the first item added to a combo box changes
  // its index, and ApplyThermalControls would then run with the page half built.
  connect(CB_ColourMap, &QComboBox::currentIndexChanged, this, &TTestForm::ApplyThermalControls);
  connect(CB_WindowMode, &QComboBox::currentIndexChanged, this, [this](int Mode) {
    // Manual starts from the window shown, so the picture does not jump.
    if (Mode == wmManual) {
      // The indices 0, 1, 2 give channels 0, 0, 1, so with "both channels" the manual window
      // starts from that of the left channel.
      const int c = std::max(0, CB_ViewChannels->currentIndex() - 1);
      const QSignalBlocker BlockLow(SE_WindowLow), BlockHigh(SE_WindowHigh);
      SE_WindowLow->setValue(FShownWindow[c].first);
      SE_WindowHigh->setValue(FShownWindow[c].second);
    }
    ApplyThermalControls();
  });
  connect(SE_WindowLow, &QSpinBox::valueChanged, this, [this](int Low) {
    // This keeps High above Low. With High at 255, a Low of 300 pushes High to 301; the nested
    // handler finds 300 below 301 and leaves Low alone, so the two handlers do not chase each
    // other.
    if (SE_WindowHigh->value() <= Low) SE_WindowHigh->setValue(Low + 1);
    ApplyThermalControls();
  });
  connect(SE_WindowHigh, &QSpinBox::valueChanged, this, [this](int High) {
    // The mirror case: with Low at 300, a High of 100 pulls Low down to 99.
    if (SE_WindowLow->value() >= High) SE_WindowLow->setValue(High - 1);
    ApplyThermalControls();
  });
  connect(CB_ViewChannels, &QComboBox::currentIndexChanged, this, [this](int Index) {
    // Going back to "both channels" overwrites the settings of both, while picking one channel
    // only loads its settings into the controls and changes no picture.
    if (Index == 0)
      ApplyThermalControls();  // both channels take what the controls show
    else
      ShowThermalControls(Index - 1);
  });
  return Row;
}

// Controls to settings: the view is stored in FThermal for the channels chosen, and each of those
// is redrawn. ShowThermalControls goes the other way.
void TTestForm::ApplyThermalControls() {
  TThermalView View;
  View.Map = static_cast<TColourMap>(CB_ColourMap->currentIndex());
  View.Window = static_cast<TWindowMode>(CB_WindowMode->currentIndex());
  View.Low = SE_WindowLow->value();
  View.High = SE_WindowHigh->value();
  SE_WindowLow->setEnabled(View.Window == wmManual);
  SE_WindowHigh->setEnabled(View.Window == wmManual);
  // The indices 0, 1, 2 become -1, 0, 1, where a negative number stands for both channels.
  const int Only = CB_ViewChannels->currentIndex() - 1;
  for (int c = 0; c < 2; ++c)
    if (Only < 0 || Only == c) {
      FThermal[c] = View;
      RedrawThermal(c);
    }
}

void TTestForm::ShowThermalControls(int Channel) {
  const TThermalView& View = FThermal[Channel];
  // Without the blockers the first box set would write a mix of the new and the old channel's
  // settings back into FThermal.
  const QSignalBlocker B1(CB_ColourMap), B2(CB_WindowMode), B3(SE_WindowLow), B4(SE_WindowHigh);
  CB_ColourMap->setCurrentIndex(View.Map);
  CB_WindowMode->setCurrentIndex(View.Window);
  SE_WindowLow->setValue(View.Low);
  SE_WindowHigh->setValue(View.High);
  // ApplyThermalControls does not run here, so the enabled state has to be set by hand.
  SE_WindowLow->setEnabled(View.Window == wmManual);
  SE_WindowHigh->setEnabled(View.Window == wmManual);
}

// The bars follow the view at once, even while workers run. The pictures then wait, but FThermal
// already holds the new view, so the next ShowFrame draws with it.
void TTestForm::RedrawThermal(int Channel) {
  ColourBars[Channel]->setVisible(!FThermal[Channel].IsDefault());
  AverageBars[Channel]->setVisible(!FThermal[Channel].IsDefault());
  // The workers fill the videos, the average images and the marks while they run.
  if (FController->WorkersAlive()) return;
  const TVideo* Video = FController->Task[Channel].Video.get();
  const int Frame = FShownFrame[Channel];
  if (Video && Frame >= 0 && Frame < Video->Count())
    ShowFrame(Channel, FController->RenderFrame(Channel, Frame));
  // An average image that has not been shown yet is left alone; ShowAverageImage sets the flag.
  if (FAverageShown[Channel]) {
    TGreyBuffer Picture;
    FrameToGrey(FController->Task[Channel].AVGImg, Picture);
    ShowAverageImage(Channel, Picture);
  }
}

// The manual window is widened to at least one level. The average image is used only once its
// stage has succeeded and no worker is running that could be writing it; until then the average
// mode falls back to the percentiles of Samples, as the frame mode does.
std::pair<int, int> TTestForm::WindowOf(int Channel, const T320x240x16bit& Samples) const {
  const TThermalView& View = FThermal[Channel];
  if (View.Window == wmManual) return {View.Low, std::max(View.High, View.Low + 1)};
  if (View.Window == wmAverage && FController->StageSucceeded(Channel, stAvg) &&
      !FController->WorkersAlive())
    return PercentileWindow(FController->Task[Channel].AVGImg);
  return PercentileWindow(Samples);
}

QWidget* TTestForm::MakeAverageTab() {
  auto* Page = new QWidget;
  auto* Row = new QHBoxLayout(Page);
  ImageAVG0 = new TPictureBox("ImageAVG0", Page);
  ImageAVG1 = new TPictureBox("ImageAVG1", Page);
  AverageBars[0] = new TColourBar("ColourBarAVG0", Page);
  AverageBars[1] = new TColourBar("ColourBarAVG1", Page);
  AverageHistograms[0] = new THistogramView("HistogramAVG0", Page);
  AverageHistograms[1] = new THistogramView("HistogramAVG1", Page);
  Row->addLayout(PictureColumn(ImageAVG0, AverageBars[0], AverageHistograms[0]), 1);
  Row->addLayout(PictureColumn(ImageAVG1, AverageBars[1], AverageHistograms[1]), 1);
  for (TColourBar* Bar : AverageBars) Bar->hide();
  for (int c = 0; c < 2; ++c)
    connect(AverageHistograms[c], &THistogramView::WindowDragged, this,
            [this, c](int Low, int High) { SetWindowFromHistogram(c, Low, High); });
  ConnectReadout(ImageAVG0, 0, true);
  ConnectReadout(ImageAVG1, 1, true);
  // This connects to CB_LinkChannels, which MakeThermalRow creates, so the "Video" tab must be
  // built before this one.
  LinkPictures(ImageAVG0, ImageAVG1);
  return Page;
}

// Picture is used only in the default view; the other views are coloured from the 16-bit AVGImg.
// The flag set here lets RedrawThermal draw the image again when the view changes.
void TTestForm::ShowAverageImage(int Channel, const TGreyBuffer& Picture) {
  TPictureBox* Image = Channel == 0 ? ImageAVG0 : ImageAVG1;
  FAverageShown[Channel] = true;
  const TThermalView& View = FThermal[Channel];
  Image->InitTImage();
  if (View.IsDefault()) {
    Image->SetPicture(Picture);
    return ShowHistogram(AverageHistograms[Channel], FController->Task[Channel].AVGImg, Channel,
                         {0, 255});
  }
  // The average image in its own window, or the manual one.
  const T320x240x16bit& Average = FController->Task[Channel].AVGImg;
  // The average and the frame mode give the same result here, the percentiles of the average image
  // itself. In low-byte mode the pair has no effect on the picture or the histogram.
  const std::pair<int, int> Window = View.Window == wmManual
                                         ? std::pair<int, int>(View.Low, View.High)
                                         : PercentileWindow(Average);
  Image->SetPicture(
      ThermalImage(Average, View.Map, View.Window != wmLowByte, Window.first, Window.second));
  ShowHistogram(AverageHistograms[Channel], Average, Channel, Window);
  AverageBars[Channel]->SetScale(View.Map, View.Window != wmLowByte, Window.first, Window.second);
}

}  // namespace orvo
