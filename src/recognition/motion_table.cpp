#include "recognition/motion_table.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace orvo {

namespace {

// The largest ki[i].Delta - ki[i - 1].Delta for i in First..Last, starting from i = First;
// only a strictly larger difference replaces the current one.
double LargestStep(const TKadrInfoArray& KI, int First, int Last) {
  double Best = KI.ki[First].Delta - KI.ki[First - 1].Delta;
  for (int i = First + 1; i <= Last; ++i) {
    const double Step = KI.ki[i].Delta - KI.ki[i - 1].Delta;
    if (Step > Best) Best = Step;
  }
  return Best;
}

}  // namespace

void BuildKadrInfo(const TTaskResults& Task, TKadrInfoArray& KI) {
  const int n = Task.FramesCount;
  if (n < 0) throw std::invalid_argument("Negative frame count " + std::to_string(n));
  if (Task.speed.size() < static_cast<size_t>(n))
    throw std::out_of_range("The speed table holds " + std::to_string(Task.speed.size()) +
                            " values for " + std::to_string(n) + " frames");
  KI.realcount = n;
  KI.ki.assign(static_cast<size_t>(n), TKadrInfo{});
  for (int i = 0; i < n; ++i) {
    KI.ki[i].Delta = Task.speed[i];
    KI.ki[i].Index = i;
  }
}

double MaxTrainSpeed(const TKadrInfoArray& KI, const TSearch* Search) {
  if (!Search) return 0;
  // Frames whose pair with the frame before lies inside the table: 1 .. Frames - 1.
  const int Frames = std::min(KI.realcount, static_cast<int32_t>(KI.ki.size()));
  if (Search->Count() > 2) {
    const int s = Search->K[0].kadr_start;
    const int e = Search->K[Search->Count() - 1].kadr_stop;
    // A first axle seen from frame 0 on (kadr_start -1) has no pair (s, s + 1) in the table:
    // the search starts at the first pair that exists.
    const int First = std::max(s + 1, 1);
    if (First > Frames - 1) return 0;
    return LargestStep(KI, First, std::min(e - 1, Frames - 1));
  }
  if (KI.realcount <= 25 || Frames - 1 < 3) return 0;
  return LargestStep(KI, 3, std::min(KI.realcount - 4, Frames - 1));
}

}  // namespace orvo
