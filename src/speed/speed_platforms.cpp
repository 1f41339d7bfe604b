/*
 * Reduces a noisy speed table to stretches of constant speed and paints them back over the frames.
 * Merging shortens the list in place, whereas bridging only zeroes entries, so indices stay valid
 * during its two passes. The list and its count travel together: entries past the count are
 * leftovers that must not be read.
 */
#include "speed/speed_platforms.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace orvo {

namespace {

constexpr double kPlatformSpread = 1.0;  // speeds within 1 pixel per frame of the first
constexpr int kPlatformMinFrames = 5;
constexpr double kSlowPlatform = 0.5;
constexpr double kJumpSpeed = 1.5;
constexpr double kJumpSlope = 0.05;
constexpr int kPartnerTrials = 4;  // windows 200, 400, 600, 800 frames
constexpr int kPartnerWindow = 200;

void CheckPlatformCount(const TPlatformArray& P, int count) {
  if (count < 0 || count > static_cast<int>(P.size()))
    throw std::out_of_range("Platform count " + std::to_string(count) + " outside the list of " +
                            std::to_string(P.size()));
}

int FirstMoving(const TKadrInfoArray& T, int From, int N) {
  while (From < N && T.ki[From].Delta == 0) ++From;
  return From;
}

// The three conditions under which the neighbour of a platform is trusted rather than the
// platform of larger error found farther away.
bool NeighbourWins(const TPlatform& Own, const TPlatform& Next, const TPlatform& Found) {
  // Found has a larger error than Next, so the first test asks for a near tie: 9 against 10
  // passes, 8 does not. As b is inclusive, a difference above 10 means at least 12 frames.
  return Next.error > 0.8 * Found.error && Next.b - Next.a > 10 &&
         (std::fabs(Next.Value - Own.Value) < 3 || std::fabs(Next.Value - Found.Value) < 3);
}

// Trials with widening windows; the first partner within the tolerance of its trial wins.
template <class TFindPartner>
int AcceptedPartner(const TPlatformArray& P, int From, TFindPartner FindPartner) {
  for (int k = 0; k < kPartnerTrials; ++k) {
    const int p = FindPartner(kPartnerWindow * (k + 1));
    // The tolerance grows with the window: 200 frames allow a speed difference of 2, 400 allow 3,
    // 600 allow 4 and 800 allow 5.
    if (p != -1 && std::fabs(P[p].Value - P[From].Value) <= k + 2) return p;
  }
  return -1;
}

}  // namespace

int FindPlatforms(const TKadrInfoArray& T, TPlatformArray& P) {
  const int N = ValidEntries(T);
  // One entry per frame is always enough room, since each platform uses up at least five frames.
  P.assign(static_cast<size_t>(N), TPlatform{});
  int count = 0;
  int i = FirstMoving(T, 2, N);  // frames 0 and 1 never start a platform
  while (i < N) {
    const double v = T.ki[i].Delta;
    double SumDelta = 0, SumError = 0;
    int j = i;
    // Speeds are compared with the first one, not the previous one, so a slow drift also ends the
    // stretch: in 10, 10.6, 11.2 the third differs by 1.2 and starts the next stretch.
    for (; j < N && std::fabs(T.ki[j].Delta - v) <= kPlatformSpread; ++j) {
      SumDelta += T.ki[j].Delta;
      SumError += T.ki[j].ErrorBetweenFrames;
    }
    const int b = j - 1;
    const int Length = b - i + 1;
    if (Length >= kPlatformMinFrames) P[count++] = {i, b, SumDelta / Length, SumError / Length};
    i = FirstMoving(T, b + 1, N);
  }
  return count;
}

bool IsJump(const TPlatform& x, const TPlatform& y) {
  const double Change = y.Value - x.Value;
  // The gap x.b - y.a is negative for platforms in frame order, hence the absolute value. A change
  // of 2 over 30 frames gives 0.067 and is a jump; over 50 frames it gives 0.04 and is not.
  return std::fabs(Change) > kJumpSpeed &&
         std::fabs(Change / static_cast<double>(x.b - y.a)) > kJumpSlope;
}

int DropSlowPlatforms(TPlatformArray& P, int& count) {
  CheckPlatformCount(P, count);
  // The partition must be stable because the later steps rely on frame order; dropped platforms
  // end up past the new count.
  const auto End = std::stable_partition(
      P.begin(), P.begin() + count, [](const TPlatform& p) { return p.Value > kSlowPlatform; });
  const int Removed = count - static_cast<int>(End - P.begin());
  count -= Removed;
  return Removed;
}

int DropSpikePlatforms(TPlatformArray& P, int& count) {
  CheckPlatformCount(P, count);
  if (count < 3) return 0;
  // Decisions read this copy because P is compacted in the same loop, which would otherwise
  // replace neighbours still to be compared. The first and last platforms have one neighbour each
  // and are kept.
  const TPlatformArray Before(P.begin(), P.begin() + count);
  int Kept = 1;
  for (int i = 1; i <= count - 2; ++i)
    if (!(IsJump(Before[i - 1], Before[i]) && IsJump(Before[i], Before[i + 1])))
      P[Kept++] = Before[i];
  P[Kept++] = Before[count - 1];
  const int Removed = count - Kept;
  count = Kept;
  return Removed;
}

void MergePlatforms(TPlatformArray& P, int& count) {
  CheckPlatformCount(P, count);
  if (count == 0) {
    P.clear();
    return;
  }
  if (count < 3) return;
  int Removed;
  // A removal creates new neighbours that may jump against each other, so both steps repeat; each
  // further pass needs a removal, so the loop ends.
  do {
    Removed = DropSlowPlatforms(P, count);
    Removed += DropSpikePlatforms(P, count);
  } while (Removed != 0);
}

int ForwardPartner(const TPlatformArray& P, int count, int i, int W) {
  CheckPlatformCount(P, count);
  if (i + 1 >= count) return -1;
  int Found = -1;
  // Starting from the neighbour's error means only a strictly larger one counts as found. When the
  // neighbour itself has the largest error the result is -1, and it can be returned only through
  // NeighbourWins.
  double Largest = P[i + 1].error;
  for (int j = i + 1; j < count && P[j].a - P[i].b < W; ++j) {
    if (P[j].error > Largest) {
      Largest = P[j].error;
      Found = j;
    }
  }
  if (Found == -1) return -1;
  return NeighbourWins(P[i], P[i + 1], P[Found]) ? i + 1 : Found;
}

int BackwardPartner(const TPlatformArray& P, int count, int j, int W) {
  CheckPlatformCount(P, count);
  if (j - 1 <= 0 || j >= count) return -1;
  int Found = -1;
  double Largest = P[j - 1].error;
  for (int m = j - 1; m > 0 && P[j].a - P[m].b < W; --m) {
    if (P[m].error > Largest) {
      Largest = P[m].error;
      Found = m;
    }
  }
  if (Found == -1) return -1;
  return NeighbourWins(P[j], P[j - 1], P[Found]) ? j - 1 : Found;
}

void ZeroBetween(TPlatformArray& P, int x, int y) {
  const double lo = std::min(P[x].Value, P[y].Value);
  const double hi = std::max(P[x].Value, P[y].Value);
  for (int m = x + 1; m < y; ++m) {
    if (P[m].Value < lo || P[m].Value > hi) {
      P[m].Value = 0;
      P[m].error = 0;
    }
  }
}

void BridgePlatforms(TPlatformArray& P, int count) {
  CheckPlatformCount(P, count);
  int i = 0;
  while (i < count - 2) {
    // A partner always lies after i, so the pass moves on; jumping to it skips the platforms
    // between as starting points.
    const int p = AcceptedPartner(P, i, [&](int W) { return ForwardPartner(P, count, i, W); });
    if (p != -1) {
      ZeroBetween(P, i, p);
      i = p;
    } else {
      ++i;
    }
  }
  int j = count - 2;
  while (j > 0) {
    const int p = AcceptedPartner(P, j, [&](int W) { return BackwardPartner(P, count, j, W); });
    if (p != -1) {
      // The partner is the earlier platform here, so it goes first: ZeroBetween walks upwards from
      // its first index.
      ZeroBetween(P, p, j);
      j = p;
    } else {
      --j;
    }
  }
}

void PlatformsToDeltas(const TPlatformArray& P, int count, TKadrInfoArray& T) {
  CheckPlatformCount(P, count);
  const int N = ValidEntries(T);
  for (int f = 0; f < N; ++f) {
    // This also wipes the raw errors and deviation, so a caller that needs them later must copy
    // the table beforehand. Frames outside every platform stay cleared.
    T.ki[f] = TKadrInfo{};
    T.ki[f].Index = f;
  }
  for (int k = 0; k < count; ++k) {
    const int First = std::max(P[k].a, 0);
    const int Last = std::min(P[k].b, N - 1);
    for (int f = First; f <= Last; ++f) {
      T.ki[f].Delta = P[k].Value;
      T.ki[f].ErrorBetweenFrames = P[k].error;
    }
  }
}

}  // namespace orvo
