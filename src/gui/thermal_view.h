// How the window shows a channel's 16-bit samples: a colour map over 256 steps and the window of
// levels spread over them. The default, the low 8 bits of each sample in grey, is the picture
// FrameToGrey gives; every other view maps the window [Low, High] linearly onto the 256 colours,
// levels outside it taking the end colours. The tables are built here and live for the program.
#pragma once

#include <QImage>
#include <QRgb>
#include <array>
#include <utility>

#include "shell/task_types.h"

namespace orvo {

enum TColourMap : int { cpGrey = 0, cpIron = 1, cpInferno = 2, cpViridis = 3 };
constexpr const char* kColourMapNames[] = {"grey", "iron", "inferno", "viridis"};

// Where the window of levels comes from: the low 8 bits of each sample as recorded (the default,
// no window), the 1 % and 99 % points of the channel's average image or of the frame shown, or
// two levels given by hand.
enum TWindowMode : int { wmLowByte = 0, wmAverage = 1, wmFrame = 2, wmManual = 3 };
constexpr const char* kWindowModeNames[] = {"low byte, as recorded", "auto: average image",
                                            "auto: frame shown", "manual"};
constexpr double kWindowLowFraction = 0.01;
constexpr double kWindowHighFraction = 0.99;

struct TThermalView {
  TColourMap Map = cpGrey;
  TWindowMode Window = wmLowByte;
  int Low = 0, High = 255;  // the manual window
  bool IsDefault() const { return Map == cpGrey && Window == wmLowByte; }
};

// The 256 colours of a map, darkest (index 0) to hottest (255).
const std::array<QRgb, 256>& ColourTable(TColourMap Map);

// The levels below which lie LowFraction and HighFraction of the samples (by rank in the sorted
// samples, to nearest); High is at least Low + 1.
std::pair<int, int> PercentileWindow(const T320x240x16bit& Samples,
                                     double LowFraction = kWindowLowFraction,
                                     double HighFraction = kWindowHighFraction);

// The colour index of a level in the window [Low, High] (High > Low): 0 at Low and below, 255 at
// High and above, rounded to nearest between.
int WindowIndex(int Level, int Low, int High);

// The 320 x 240 picture (top line first) of bottom-up samples: the low 8 bits of each sample
// through Map's colours when Windowed is false, the window [Low, High] otherwise.
QImage ThermalImage(const T320x240x16bit& Samples, TColourMap Map, bool Windowed, int Low,
                    int High);

}  // namespace orvo
