// The plain records every stage shares: a thermal frame, a rectangle, a wheel and a
// constructive element (wagon body), with their small constructors. Frames are 240 rows of
// 320 unsigned 16-bit samples, frame row 0 at the bottom; wheels use picture coordinates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo {

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;
constexpr int kFramePixels = kFrameWidth * kFrameHeight;         // 76,800 samples
constexpr size_t kFrameBytes = kFramePixels * sizeof(uint16_t);  // 153,600 bytes

// One thermal frame: sample of column x, frame row y is element y * 320 + x.
using T320x240x16bit = std::array<uint16_t, kFramePixels>;
using p320x240x16bit = T320x240x16bit*;

// Frame row <-> picture row (picture origin top-left).
constexpr int PictureRow(int FrameRow) {
  return kFrameHeight - 1 - FrameRow;
}

enum TDirection : uint8_t { dRight2Left = 0, dLeft2Right = 1 };

// Rectangle in picture coordinates; Right and Bottom are exclusive.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

// One wheel: an ideal wheel of the virtual train or a recognised one.
struct TWheelData {
  double X = 0;       // column of the wheel centre
  double Y = 0;       // row of the wheel centre, picture coordinates
  double R = 0;       // radius
  double Xdelta = 0;  // horizontal reference set by recognition
  TRect Rect{};       // bounding box of the disc, picture coordinates
  int32_t car = 0;    // wagon number from 1
  int32_t axel = 0;   // axle number within the wagon from 1
  int32_t wagtype = 0;
  int32_t Frame = 0;
  int32_t FrameStart = 0;
  int32_t FrameStop = 0;
  double NonUniformRollStock = 0;  // reserved, stays 0
  double BuksaTemp = 0;            // axle-box temperature level
  double WheelTemp = 0;            // wheel temperature level
  double TormozTemp = 0;           // reserved, stays 0
  friend bool operator==(const TWheelData&, const TWheelData&) = default;
};
using PWheelData = TWheelData*;

// One constructive element of a wagon (the wagon body in the virtual train).
struct TConstructiveInfo {
  double Temperature = 0;
  TRect Rect;
  friend bool operator==(const TConstructiveInfo&, const TConstructiveInfo&) = default;
};
using PConstructiveInfo = TConstructiveInfo*;

using TLongIntArray = std::vector<int32_t>;
using TDoubleArray = std::vector<double>;

// (round(Xc - R), round(Yc - R), round(Xc + R), round(Yc + R)), ties to even.
TRect RectAroundPoint(double Xc, double Yc, double R);
TRect ShiftRectX(const TRect& Rect, int32_t dx);

// Argument order as the recognition uses it: wagtype before axel.
TWheelData MakeWheelData(double X, double Y, double R, double Xdelta, int32_t car, int32_t wagtype,
                         int32_t axel, int32_t Frame, int32_t FrameStart, int32_t FrameStop,
                         double NonUniformRollStock, double BuksaTemp, double WheelTemp,
                         double TormozTemp);
TConstructiveInfo MakeConstructiveInfo(double Temperature, const TRect& Rect);

}  // namespace orvo
