/*
 * Builds the shared wheel, rectangle and body records by value, deriving a wheel's bounding box
 * from its centre and radius.
 */
#include "shell/task_types.h"

#include "shell/rounding.h"

namespace orvo {

// Each edge is rounded on its own, so the width can differ from 2R: Xc = 101 and R = 20.5 give
// 80.5 -> 80 and 121.5 -> 122, 42 columns wide.
TRect RectAroundPoint(double Xc, double Yc, double R) {
  return TRect{RoundToInt(Xc - R), RoundToInt(Yc - R), RoundToInt(Xc + R), RoundToInt(Yc + R)};
}

TRect ShiftRectX(const TRect& Rect, int32_t dx) {
  TRect Shifted = Rect;
  Shifted.Left += dx;
  Shifted.Right += dx;
  return Shifted;
}

TWheelData MakeWheelData(double X, double Y, double R, double Xdelta, int32_t car, int32_t wagtype,
                         int32_t axel, int32_t Frame, int32_t FrameStart, int32_t FrameStop,
                         double NonUniformRollStock, double BuksaTemp, double WheelTemp,
                         double TormozTemp) {
  TWheelData W;
  W.X = X;
  W.Y = Y;
  W.R = R;
  W.Xdelta = Xdelta;
  // Computed once here; code that later changes X, Y or R has to renew Rect itself.
  W.Rect = RectAroundPoint(X, Y, R);
  W.car = car;
  W.axel = axel;
  W.wagtype = wagtype;
  W.Frame = Frame;
  W.FrameStart = FrameStart;
  W.FrameStop = FrameStop;
  W.NonUniformRollStock = NonUniformRollStock;
  W.BuksaTemp = BuksaTemp;
  W.WheelTemp = WheelTemp;
  W.TormozTemp = TormozTemp;
  return W;
}

TConstructiveInfo MakeConstructiveInfo(double Temperature, const TRect& Rect) {
  return TConstructiveInfo{Temperature, Rect};
}

}  // namespace orvo
