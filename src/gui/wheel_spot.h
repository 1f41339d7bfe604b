// Where a wheel of a grid row is shown: the frame to show and its disc there, in picture
// coordinates (as the grids' X and Y), with its wagon and wheel numbers. A recognised wheel is
// shown in the frame it was measured in; an ideal wheel in the frame of the video where it
// stands nearest the middle of the picture, moved by the painted train's travel.
#pragma once

#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

#include "shell/task_types.h"

namespace orvo {

struct TWheelSpot {
  int Frame = -1;
  double X = 0, Y = 0, R = 0;
  int Wagon = 0, Wheel = 0;
  bool Ideal = false;
  QRectF Circle() const { return QRectF(X - R, Y - R, 2 * R, 2 * R); }
  // "wagon 2, wheel 1" (an ideal wheel: "ideal wagon 2, wheel 1").
  QString Name() const;
};

TWheelSpot RecognisedSpot(const TWheelData& Wheel);
// Frames: the frames of the channel's video (at least 1).
TWheelSpot IdealSpot(const TWheelData& Ideal, const TLongIntArray& TrueTravel, int Speed,
                     int Frames);
// The label of a wheel's circle: its wagon and wheel numbers, "2-1".
QString WheelNumbers(const TWheelData& Wheel);

// The column of a recognised wheel's centre in frame Frame: where it was measured, moved by the
// channel's measured travel (Travel[k] the travel of frame k since frame 0); nothing where the
// travel of either frame is unknown.
std::optional<double> RecognisedColumnInFrame(const TWheelData& Wheel, const TLongIntArray& Travel,
                                              int Frame);

}  // namespace orvo
