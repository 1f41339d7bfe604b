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

void JudgeFrame(const TGeneralParameters& P, TKadrs& Kadr, TLineAnalysis& A) {
  const TParameters& M = CurrentMethodParameters(P);
  const double L = P.General.left, R = P.General.right;
  const double W = R - L + 1;
  double width = A.Width;
  const double margin = (1 - M.signalwidth) * 0.5 * W;
  if ((M.method == 3 || M.method == 8) && P.General.Direction == 1) width = -width;
  const bool kw1 = width > 0;
  const bool kw2 = (L + margin <= A.Center) && (A.Center <= R - margin);
  const bool kw3 = M.const1 * A.Amplitude >= A.SKO * width;
  const bool kw4 = W * M.signalwidth > width;
  switch (Kadr.Verified) {
    case vsYes:
      Kadr.It = true;
      break;
    case vsAbsNo:
      Kadr.It = false;
      break;
    default:
      Kadr.It = kw1 && kw2 && kw3 && kw4;
  }
  A.kw1 = kw1, A.kw2 = kw2, A.kw3 = kw3, A.kw4 = kw4;
  Kadr.Diameter = 0;
  Kadr.Xcenter = A.Center;
  Kadr.SignalSumm = 0;
  Kadr.WidthSig = width;
  Kadr.kw1 = kw1, Kadr.kw2 = kw2, Kadr.kw3 = kw3, Kadr.kw4 = kw4;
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
  for (int F = P.General.start; F <= P.General.stop; ++F) {
    TLineAnalysis A = Expand(Analyses[static_cast<size_t>(F)], F);
    JudgeFrame(P, Kadrs[static_cast<size_t>(F)], A);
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
