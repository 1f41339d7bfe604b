// The precise wheel measurement, beside the ring search: the wheel's edges in |frame - average
// image| placed to a fraction of a pixel, a circle fitted to them, and the wheel and axle-box
// temperatures read as medians of the raw frame over uncovered pixels only, each pooled over a
// few frames in which the wheel is fully in view. Free functions on caller-owned frames; the
// video and the average image stay unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "diameter/circle_workspace.h"
#include "shell/frame_store.h"
#include "shell/task_results.h"
#include "shell/task_types.h"

namespace orvo {

// What the measurement may assume of a wheel: the rail row its lowest point stands on (about)
// and the range of diameters a wheel can have.
struct TPreciseWindow {
  int RailLine = 50;
  int MinDiameter = 60;
  int MaxDiameter = 84;
};
TPreciseWindow PreciseSearchWindow(const TTaskResults& Task);

// A wheel found in one frame. Positions are pixel centres: column x, frame row y.
struct TWheelCircle {
  double Xc = 0, Yc = 0, R = 0;
  int CoveredRow = kFrameHeight;  // the lowest frame row covered by the wagon body
  int EdgePoints = 0;             // points the circle was fitted to
};

// The edge measurement in one frame: edges at half the local wheel level, row scans from
// Column for the flanks, column scans for the bottom, an algebraic circle fit refined by
// geometric steps on the steep edge points. False when no wheel can be read there (too faint,
// too few edges, an edge at the frame's border, a diameter outside the window).
bool FindWheelEdges(const T320x240x16bit& Frame, const T320x240x16bit& Background, double Column,
                    const TPreciseWindow& Window, TWheelCircle& Out);

// The fallback: the best ring score (inner mean minus outer mean of the difference image) over
// the ring points below the covered rows, on columns Column -/+ 4, lowest rows RailLine -/+ 3
// and the window's diameters. False when the frame is flat there or the rings leave the frame.
bool FindWheelRings(const TCircleWorkspace& Workspace, const T320x240x16bit& Frame,
                    const T320x240x16bit& Background, double Column, const TPreciseWindow& Window,
                    TWheelCircle& Out);

// The raw samples the temperatures are read from: the tread band (the lowest 0.35 r of the
// disc, 2 px inside the edge) and the axle box (a disc of 0.2 r around the centre), both below
// the covered rows only. Appended to the vectors.
void CollectWheelSamples(const T320x240x16bit& Frame, const TWheelCircle& C,
                         std::vector<uint16_t>& Tread, std::vector<uint16_t>& Box);

// The median of the samples (the mean of the two middle ones for an even count); the vector's
// order changes. NaN when it is empty.
double SampleMedian(std::vector<uint16_t>& Samples);

// The most frames one wheel is pooled over (its own frame and the nearest ones in view).
constexpr int kPoolFrames = 5;

// The precise measurement of one recognised wheel, X/Y/R in the wheel record's coordinates
// (picture coordinates, pixel corners: the painted box's middle).
struct TPreciseResult {
  double X = 0, Y = 0, R = 0;
  double WheelTemp = 0, BuksaTemp = 0;
  TMeasuredBy Measured = mbFailed;
  int Frames = 0;  // frames pooled
};

// Measures the wheel recognised in Wheel.Frame around its column Wheel.X. Travel is the
// channel's cumulative travel per frame (it places the wheel in the neighbouring frames; empty
// means the wheel's own frame only). On mbFailed the numbers are not set.
TPreciseResult MeasureWheelPrecise(const TCircleWorkspace& Workspace, const TVideo& Video,
                                   const T320x240x16bit& Background, const TLongIntArray& Travel,
                                   const TWheelData& Wheel, const TPreciseWindow& Window);

}  // namespace orvo
