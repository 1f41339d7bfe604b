// The main window's overlays and navigation: the ideal and the recognised wheels outlined over
// the frames shown, with their numbers; double-clicking a row of the wheel, comparison and
// alarm grids shows that wheel in its frame, ringed; the track bar marks the frames of the
// recognised wheels.
#include "gui/test_form.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "evaluation/comparison.h"
#include "gui/alarms_page.h"
#include "gui/test_form_parts.h"

namespace orvo {

namespace {

// Whether a disc centred on column X lies at least partly in the picture.
bool InPicture(double X, double R) {
  return X + R >= 0 && X - R < kFrameWidth;
}

}  // namespace

std::vector<TWheelData> TTestForm::RecognisedWheels(int Channel) const {
  // Until a recognition has come to a result the list holds the emulator's ideal wheels; the
  // recognition and diameter workers fill it while they run.
  const TStageEnd& End = FController->StageEnd(Channel, stRecognize);
  if (!End.Ended || (End.Outcome != soDone && End.Outcome != soNegative) ||
      FController->WorkersAlive())
    return {};
  return WheelsOf(FController->Task[Channel].Wheels.get());
}

void TTestForm::ShowOverlays(int Channel) {
  TPictureBox* Screen = Channel == 0 ? ScreenImgLeft : ScreenImgRight;
  std::vector<TPictureOverlay> Overlays;
  // Only over a frame of this channel's video: a frozen (shorter) channel shows none, and a
  // video the emulator is still filling is not looked at.
  const TTaskResults& T = FController->Task[Channel];
  const int Frame = FController->CurrentFrame;
  const bool Numbers = CB_WheelNumbers->isChecked();
  if (!FController->EmulThrd[Channel] && T.Video && Frame >= 0 && Frame < T.Video->Count()) {
    if (CB_IdealWheels->isChecked())
      for (const TWheelData& W : FController->IdealWheels(Channel)) {
        const double X = IdealColumnInFrame(W, T.TrueTravel, FController->GeneratedSpeed(), Frame);
        if (InPicture(X, W.R))
          Overlays.push_back({okIdeal, QRectF(X - W.R, W.Y - W.R, 2 * W.R, 2 * W.R),
                              Numbers ? WheelNumbers(W) : QString()});
      }
    if (CB_RecognisedWheels->isChecked())
      for (const TWheelData& W : RecognisedWheels(Channel)) {
        const std::optional<double> X = RecognisedColumnInFrame(W, T.speed, Frame);
        if (X && InPicture(*X, W.R))
          Overlays.push_back({okRecognised, QRectF(*X - W.R, W.Y - W.R, 2 * W.R, 2 * W.R),
                              Numbers ? WheelNumbers(W) : QString()});
      }
    if (FChosen && FChosen->first == Channel && FChosen->second.Frame == Frame)
      Overlays.push_back({okHighlight, FChosen->second.Circle(), FChosen->second.Name()});
  }
  Screen->SetOverlays(std::move(Overlays));
}

void TTestForm::UpdateTrackMarks() {
  for (int c = 0; c < 2; ++c) {
    std::vector<int> Frames;
    for (const TWheelData& W : RecognisedWheels(c)) Frames.push_back(W.Frame);
    FilmPosition->SetMarks(c, std::move(Frames));
  }
}

bool TTestForm::ShowWheel(int Channel, const TWheelSpot& Spot) {
  const TVideo* Video = FController->Task[Channel].Video.get();
  if (!FilmPosition->isEnabled() || !Video || FController->WorkersAlive()) {
    ShowStatus("No wheel shown: there is no video to show, or a stage is running");
    return false;
  }
  if (Spot.Frame < 0 || Spot.Frame >= Video->Count() || Spot.Frame > FilmPosition->maximum()) {
    ShowStatus(QString("No wheel shown: %1 stands in no frame of the video")
                   .arg(Spot.Name())
                   .toStdString());
    return false;
  }
  if (TimerVideo->isActive()) Button3->click();  // paused, so the frame stays
  FChosen = {Channel, Spot};
  PageControl1->setCurrentIndex(kTabVideo);
  if (FilmPosition->value() == Spot.Frame)
    ShowOverlays(Channel);
  else
    FilmPosition->setValue(Spot.Frame);  // the frame is shown with its overlays
  ShowStatus(QString("Channel %1, %2: frame %3")
                 .arg(Channel == 0 ? 'L' : 'R')
                 .arg(Spot.Name())
                 .arg(Spot.Frame)
                 .toStdString());
  return true;
}

void TTestForm::MakeNavigation() {
  // "Algorithm results" and "Model parameters": a grid row is a wheel of the channel's list.
  const auto Follow = [this](TStringGrid* Grid, int Channel, bool Ideal) {
    Grid->setToolTip("Double-click a row to see its wheel in its frame on the \"Video\" tab");
    connect(Grid, &QAbstractItemView::doubleClicked, this,
            [this, Channel, Ideal](const QModelIndex& Index) {
              const TTaskResults& T = FController->Task[Channel];
              // Refused as ShowWheel refuses, with its reason.
              if (FController->WorkersAlive() || !T.Video) return void(ShowWheel(Channel, {}));
              const std::vector<TWheelData> Wheels =
                  Ideal ? FController->IdealWheels(Channel) : RecognisedWheels(Channel);
              const int Row = Index.row();
              if (Row < 0 || Row >= static_cast<int>(Wheels.size())) return;
              const TWheelData& W = Wheels[static_cast<size_t>(Row)];
              ShowWheel(Channel, Ideal ? IdealSpot(W, T.TrueTravel, FController->GeneratedSpeed(),
                                                   T.Video->Count())
                                       : RecognisedSpot(W));
            });
  };
  Follow(SG_Wheels0, 0, false);
  Follow(SG_Wheels1, 1, false);
  Follow(SG_IdealWheels0, 0, true);
  Follow(SG_IdealWheels1, 1, true);
  connect(Comparison, &TComparisonPage::WheelChosen, this,
          [this](int Channel, const TWheelSpot& Spot) { ShowWheel(Channel, Spot); });
  // "Alarms": a row is an axle; the side's recognised wheel of that wagon and axle.
  connect(Alarms, &TAlarmsPage::AxleChosen, this, [this](int Side, int Wagon, int Axle) {
    if (FController->WorkersAlive()) return void(ShowWheel(Side, {}));
    for (const TWheelData& W : RecognisedWheels(Side))
      if (W.car == Wagon && W.axel == Axle) return void(ShowWheel(Side, RecognisedSpot(W)));
    ShowStatus(QString("No wheel shown: channel %1 recognised no wheel %2 of wagon %3")
                   .arg(Side == 0 ? 'L' : 'R')
                   .arg(Axle)
                   .arg(Wagon)
                   .toStdString());
  });
}

}  // namespace orvo
