#include "recognition/search_builder.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace orvo {

namespace {

// The first run of candidate frames at or after From: [First, Last]; First = n when none,
// and then Last = n - 1.
void FindRun(const TAllKadrs& Kadrs, int n, int From, int& First, int& Last) {
  First = From;
  while (First < n && !Kadrs[First].It) ++First;
  Last = First;
  while (Last < n && Kadrs[Last].It) ++Last;
  Last = First < n ? Last - 1 : n - 1;
}

// The frame of the run nearest to the centre column e; the earliest on equal distances.
int NearestToCentre(const TAllKadrs& Kadrs, int First, int Last, double e) {
  int Best = First;
  for (int f = First + 1; f <= Last; ++f)
    if (std::fabs(Kadrs[f].Xcenter - e) < std::fabs(Kadrs[Best].Xcenter - e)) Best = f;
  return Best;
}

}  // namespace

void MakeSearchFromKadrs(std::unique_ptr<TSearch>& Search, const TAllKadrs& Kadrs, int FramesCount,
                         const TGeneralParameters& Parameters, const TKadrInfoArray& ka) {
  Search = std::make_unique<TSearch>();
  FillSearchFromKadrs(*Search, Kadrs, FramesCount, Parameters, ka);
}

void FillSearchFromKadrs(TSearch& Search, const TAllKadrs& Kadrs, int FramesCount,
                         const TGeneralParameters& Parameters, const TKadrInfoArray& ka) {
  Search.Clear();
  const int n = FramesCount;
  if (n < 0 || Kadrs.size() < static_cast<size_t>(n))
    throw std::out_of_range("The candidate table holds " + std::to_string(Kadrs.size()) +
                            " frames for a frame count of " + std::to_string(n));
  const double e = (Parameters.General.left + Parameters.General.right) * 0.5;
  int First, Last;
  FindRun(Kadrs, n, 0, First, Last);
  while (Last < n - 1) {
    const int f = NearestToCentre(Kadrs, First, Last, e);
    TKadr Axle;
    Axle.kadr = f;
    Axle.kadr_start = First - 1;
    Axle.kadr_stop = Last;
    Axle.Diameter = Kadrs[f].Diameter;
    Axle.Xcenter = Kadrs[f].Xcenter;
    if (!Search.Append(Axle)) break;
    FindRun(Kadrs, n, Last + 1, First, Last);
  }
  Search.CalculateDelta(ka);
}

}  // namespace orvo
