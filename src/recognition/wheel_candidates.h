// Per-frame wheel candidates: each frame of the range is analysed and judged by four tests,
// then a filter cleans the candidate frames into runs, one run per passing axle. The matching
// calls this with many methods, spans and lines counts; the axle sequence takes one frame of
// every run as one axle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognition/frame_caches.h"
#include "recognition/general_parameters.h"
#include "recognition/wheel_line_signal.h"
#include "shell/kadr_info.h"

namespace orvo {

// Manual verdict on a frame; nothing in the system sets it.
enum TVerifyState : uint8_t { vsUndefined = 0, vsNo = 1, vsYes = 2, vsAbsNo = 3 };

// One frame of the candidate table.
struct TKadrs {
  bool It = false;  // the frame belongs to a wheel run
  double Diameter = 0;
  double Xcenter = 0;  // column of the wheel centre in this frame
  double XCoord = 0;   // not written by the recognition
  TVerifyState Verified = vsUndefined;
  double SignalSumm = 0;
  double WidthSig = 0;  // signal width used by the tests
  bool kw1 = false;     // width greater than 0
  bool kw2 = false;     // centre inside the span, away from its ends
  bool kw3 = false;     // amplitude large against the noise
  bool kw4 = false;     // width smaller than the allowed part of the span
};

// Index = frame number.
using TAllKadrs = std::vector<TKadrs>;

// The four tests on an analysis with the method in use, and the frame's verdict.
void JudgeFrame(const TGeneralParameters& P, TKadrs& Kadr, TLineAnalysis& A);

// Detection passes (analyses of every frame of a range: AnalyzeFrames calls and the analyses
// a run makes ahead of its judging) run in this process so far; the benchmarks report how many
// a recognition takes.
uint64_t DetectionPassesRun();
void CountDetectionPasses(int Passes);

// Checks the frame range General.start .. General.stop and the span of a detection over tables
// of Frames frames, as AnalyzeFrames does; false when the range is empty (nothing is checked).
bool CheckAnalysisRange(const TGeneralParameters& P, int Frames);

// Analyses and judges frames General.start .. General.stop (method code 8: motion analysis,
// otherwise the profile); other frames keep their records. A span outside the frame's columns,
// or a frame range outside the tables, is an error. Returns true.
bool AnalyzeFrames(const TGeneralParameters& P, const TWideCache& Wide, TAllKadrs& Kadrs);

// AnalyzeFrames from analyses made beforehand (Analyses[F] of frame F, made with the span and
// method kind of P): the same checks, the same records.
void JudgeFrames(const TGeneralParameters& P, const std::vector<TFrameAnalysis>& Analyses,
                 TAllKadrs& Kadrs);

// Cleans the candidate runs of General.start .. General.stop in five steps: isolated frames,
// one-frame gaps, backward jumps, short runs, short travel. The travel direction is
// -sign(Speed) (-1 for 0). A neighbour the steps would read outside the table ends the loop
// there (the range is cut to the table, the isolated-frame test starts at frame 1). Returns true.
bool FilterWheelRuns(TAllKadrs& Kadrs, double Speed, const TGeneralParameters& P);

// AnalyzeFrames, then FilterWheelRuns; FramesCount and KI are not used.
bool DetectWheels(const TGeneralParameters& P, const TWideCache& Wide, int FramesCount,
                  double Speed, const TKadrInfoArray& KI, TAllKadrs& Kadrs);

}  // namespace orvo
