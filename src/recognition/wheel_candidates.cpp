#include "recognition/wheel_candidates.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

namespace orvo {

namespace {

// The run walk of the filter over one candidate table: d is the travel direction, start and
// stop the frame range already cut to the table.
class TRunWalker {
 public:
  TRunWalker(TAllKadrs& Kadrs, int Start, int Stop, double d)
      : Kd(Kadrs), start(Start), stop(Stop), d(d) {}

  bool It(int i) const { return Kd[i].It; }
  double X(int i) const { return Kd[i].Xcenter; }

  int NextCandidate(int p) const {
    while (p < stop && !It(p)) ++p;
    return p;
  }
  // The run continues while the centre moves in the travel direction or steps back by less
  // than 5 columns.
  int RunEnd(int a) const {
    int i = a + 1;
    while (i < stop && It(i) && d * (X(i) - X(i - 1) + 5 * d) > 0) ++i;
    return i - 1;
  }

  // Step 1: a lone candidate frame is cleared; the loop sees its own changes.
  void ClearIsolatedFrames() {
    const int Last = std::min(stop, static_cast<int>(Kd.size()) - 2);
    for (int i = std::max(start, 1); i <= Last; ++i)
      if (!It(i - 1) && It(i) && !It(i + 1)) Kd[i].It = false;
  }

  // Step 2: a one-frame gap inside a run moving in the travel direction is filled; a frame
  // with the verdict vsAbsNo is never filled, nor is a gap before one.
  void BridgeGaps() {
    int a = start;
    while (a < stop) {
      const int b = NextCandidate(a);
      if (b == stop) return;
      a = RunEnd(b);
      if (a + 2 >= static_cast<int>(Kd.size())) return;
      if (Kd[a + 2].Verified != vsAbsNo && Kd[a + 1].Verified != vsAbsNo && It(a + 2) &&
          d * (X(a + 2) - X(a)) > 0) {
        Kd[a + 1].It = true;
        a = RunEnd(a);
      }
      ++a;
    }
  }

  // Step 3: the frame before a step back of more than 5 columns is cleared.
  void CutBackwardJumps() {
    for (int i = start; i <= stop - 1; ++i)
      if (Kd[i].Verified != vsYes && It(i) && It(i + 1) && d * (X(i + 1) - X(i)) < -5)
        Kd[i].It = false;
  }

  // Steps 4 and 5: runs of one or two frames are cleared whatever their verdict; runs whose
  // centre does not travel more than MinTravel are cleared except their vsYes frames.
  void ClearShortRuns() {
    WalkRuns([this](int b, int a) {
      if (a - b < 2)
        for (int j = b; j <= a; ++j) Kd[j].It = false;
    });
  }
  void ClearShortTravel(double MinTravel) {
    WalkRuns([this, MinTravel](int b, int a) {
      if (!(d * (X(a) - X(b)) > MinTravel))
        for (int j = b; j <= a; ++j)
          if (Kd[j].Verified != vsYes) Kd[j].It = false;
    });
  }

 private:
  template <class TVisit>
  void WalkRuns(TVisit Visit) {
    int a = start;
    while (a < stop) {
      const int b = NextCandidate(a);
      if (b == stop) return;
      a = RunEnd(b);
      Visit(b, a);
      ++a;
    }
  }

  TAllKadrs& Kd;
  const int start, stop;
  const double d;
};

}  // namespace

namespace {

// What the four tests read of the parameters, formed once for all frames of a pass (each value
// as the tests would form it for every frame).
struct TJudgeConstants {
  double L, R, W;
  double Left, Right;  // L + margin, R - margin: the centre's bounds
  double const1;
  double MaxWidth;  // W x signalwidth
  bool Turn;        // the width changes sign
};

TJudgeConstants JudgeConstantsOf(const TGeneralParameters& P) {
  const TParameters& M = CurrentMethodParameters(P);
  TJudgeConstants J;
  J.L = P.General.left, J.R = P.General.right;
  J.W = J.R - J.L + 1;
  const double margin = (1 - M.signalwidth) * 0.5 * J.W;
  J.Left = J.L + margin, J.Right = J.R - margin;
  J.const1 = M.const1;
  J.MaxWidth = J.W * M.signalwidth;
  J.Turn = (M.method == 3 || M.method == 8) && P.General.Direction == 1;
  return J;
}

// The tests and the verdict on an analysis of Width, Center, Amplitude and SKO; kw receives the
// four test results.
void Judge(const TJudgeConstants& J, double Width, double Center, double Amplitude, double SKO,
           TKadrs& Kadr, bool (&kw)[4]) {
  const double width = J.Turn ? -Width : Width;
  kw[0] = width > 0;
  kw[1] = (J.Left <= Center) && (Center <= J.Right);
  kw[2] = J.const1 * Amplitude >= SKO * width;
  kw[3] = J.MaxWidth > width;
  switch (Kadr.Verified) {
    case vsYes:
      Kadr.It = true;
      break;
    case vsAbsNo:
      Kadr.It = false;
      break;
    default:
      Kadr.It = kw[0] && kw[1] && kw[2] && kw[3];
  }
  Kadr.Diameter = 0;
  Kadr.Xcenter = Center;
  Kadr.SignalSumm = 0;
  Kadr.WidthSig = width;
  Kadr.kw1 = kw[0], Kadr.kw2 = kw[1], Kadr.kw3 = kw[2], Kadr.kw4 = kw[3];
}

}  // namespace

void JudgeFrame(const TGeneralParameters& P, TKadrs& Kadr, TLineAnalysis& A) {
  bool kw[4];
  Judge(JudgeConstantsOf(P), A.Width, A.Center, A.Amplitude, A.SKO, Kadr, kw);
  A.kw1 = kw[0], A.kw2 = kw[1], A.kw3 = kw[2], A.kw4 = kw[3];
}

namespace {
std::atomic<uint64_t> DetectionPasses{0};
}  // namespace

uint64_t DetectionPassesRun() {
  return DetectionPasses.load(std::memory_order_relaxed);
}

void CountDetectionPasses(int Passes) {
  DetectionPasses.fetch_add(static_cast<uint64_t>(std::max(Passes, 0)), std::memory_order_relaxed);
}

bool CheckAnalysisRange(const TGeneralParameters& P, int Frames) {
  const int L = P.General.left, R = P.General.right;
  const int start = P.General.start, stop = P.General.stop;
  if (start > stop) return false;
  if (start < 0 || stop >= Frames)
    throw std::out_of_range("Frames " + std::to_string(start) + ".." + std::to_string(stop) +
                            " are outside the candidate tables of " + std::to_string(Frames) +
                            " frames");
  if (L > R || R >= kFrameWidth)
    throw std::out_of_range("Wheel-line span " + std::to_string(L) + ".." + std::to_string(R) +
                            " is not a span of the frame's columns");
  return true;
}

bool AnalyzeFrames(const TGeneralParameters& P, const TWideCache& Wide, TAllKadrs& Kadrs) {
  CountDetectionPasses(1);
  if (!CheckAnalysisRange(P, static_cast<int>(std::min(Wide.size(), Kadrs.size())))) return true;
  const int L = P.General.left, R = P.General.right;
  const int start = P.General.start, stop = P.General.stop;
  const TParameters& M = CurrentMethodParameters(P);
  const double K = 1.0 / (R - L + 1);
  // Eight frames at a time side by side (the same results as one by one), the rest alone.
  int F = start;
  TLineAnalysis Lanes[kAnalysisLanes];
  for (; F + kAnalysisLanes - 1 <= stop; F += kAnalysisLanes) {
    if (M.method == 8)
      AnalyzeFrameMotionLanes(Wide, F, Lanes, start, stop, L, R, K);
    else
      AnalyzeFrameProfileLanes(Wide, F, Lanes, L, R, K);
    for (int k = 0; k < kAnalysisLanes; ++k) JudgeFrame(P, Kadrs[F + k], Lanes[k]);
  }
  TLineAnalysis A;
  for (; F <= stop; ++F) {
    if (M.method == 8)
      AnalyzeFrameMotion(Wide, F, A, start, stop, L, R, K);
    else
      AnalyzeFrameProfile(Wide, F, A, L, R, K);
    JudgeFrame(P, Kadrs[F], A);
  }
  return true;
}

void JudgeFrames(const TGeneralParameters& P, const std::vector<TFrameAnalysis>& Analyses,
                 TAllKadrs& Kadrs) {
  const int Frames = static_cast<int>(std::min(Analyses.size(), Kadrs.size()));
  if (!CheckAnalysisRange(P, Frames)) return;
  const TJudgeConstants J = JudgeConstantsOf(P);
  bool kw[4];
  for (int F = P.General.start; F <= P.General.stop; ++F) {
    const TFrameAnalysis& C = Analyses[static_cast<size_t>(F)];
    // Width and centre as the analysis forms them from the extremes' columns.
    Judge(J, C.MaxPos - C.MinPos + 1, (C.MaxPos + C.MinPos) * 0.5, C.Amplitude, C.SKO,
          Kadrs[static_cast<size_t>(F)], kw);
  }
}

bool FilterWheelRuns(TAllKadrs& Kadrs, double Speed, const TGeneralParameters& P) {
  if (Kadrs.empty()) return true;
  const double d = Speed > 0 ? -1.0 : (Speed < 0 ? 1.0 : -1.0);
  const int start = std::max(P.General.start, 0);
  const int stop = std::min(P.General.stop, static_cast<int>(Kadrs.size()) - 1);
  const TParameters& M = CurrentMethodParameters(P);
  TRunWalker Walker(Kadrs, start, stop, d);
  Walker.ClearIsolatedFrames();
  Walker.BridgeGaps();
  Walker.CutBackwardJumps();
  Walker.ClearShortRuns();
  Walker.ClearShortTravel(M.const2);
  return true;
}

bool DetectWheels(const TGeneralParameters& P, const TWideCache& Wide, int FramesCount,
                  double Speed, const TKadrInfoArray& KI, TAllKadrs& Kadrs) {
  AnalyzeFrames(P, Wide, Kadrs);
  return FilterWheelRuns(Kadrs, Speed, P);
}

}  // namespace orvo
