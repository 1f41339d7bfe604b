/*
 * Keeps the axle entries of a train in passing order and answers questions about them: gaps,
 * neighbours, red wheels, wagon count and train type. Append fills the sequence and CalculateDelta
 * then turns the entries' frames into gaps, while Insert and Delete shift the array and refresh
 * values near the edit through RecalculateAround. The wagon queries read the axl, wag and
 * wag_typeDB marks, so these must be written first. Slots past FCount stay zero, which Clear
 * relies on.
 */
#include "wagons/axle_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "shell/owned_list.h"

namespace orvo {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Ratio of two gaps in frames, 1000 when the first is 0, with its angle.
void SetRatio(TKadr& Kadr, double NextDelta) {
  Kadr.r = Kadr.Delta == 0 ? 1000.0 : NextDelta / Kadr.Delta;
  // Equal gaps give ratio 1 and 45 degrees; a gap of 20 followed by 60 gives 3 and about 71.6
  // degrees.
  Kadr.angle = std::atan(Kadr.r) * kDegreesPerRadian;
}

void ClearRatio(TKadr& Kadr) {
  Kadr.r = 0;
  Kadr.angle = 0;
}

// Widening a before the subtraction keeps the difference of two distant int values from
// overflowing.
int64_t FrameDistance(int a, int b) {
  return std::llabs(static_cast<int64_t>(a) - b);
}

}  // namespace

TSearch::TSearch(const TKadrInfoArray& ka) {
  CalculateDelta(ka);
}

TSearch::TSearch(const TSearch& Src) {
  Assign(Src);
}

void TSearch::AssignTo(TSearch& Dest) const {
  // The whole array is copied, so entries of a longer Dest are overwritten and its tail is zero
  // too.
  Dest.K = K;
  Dest.FCount = FCount;
  Dest.FWagCount = FWagCount;
}

void TSearch::Clear() {
  // Slots from Count on are zero already.
  std::fill(K.begin(), K.begin() + FCount, TKadr{});
  FCount = 0;
  FWagCount = 0;
  DeltaList.reset();
  PassCmInPixel = 0;
  GruzCmInPixel = 0;
}

bool TSearch::Append(const TKadr& Kadr) {
  if (FCount >= kMaxKadrs) return false;
  K[FCount++] = Kadr;
  return true;
}

void TSearch::CalculateDelta(const TKadrInfoArray& ka) {
  if (FCount <= 1) return;
  if (ka.realcount == 0) {
    for (int i = 0; i + 1 < FCount; ++i) K[i].Delta = K[i + 1].kadr - K[i].kadr;
  } else {
    const int Frames = static_cast<int>(ka.ki.size());
    // All frames are checked before the first gap is written, so a throw leaves every Delta as it
    // was.
    for (int i = 0; i < FCount; ++i)
      if (K[i].kadr < 0 || K[i].kadr >= Frames)
        throw std::out_of_range("Axle at frame " + std::to_string(K[i].kadr) +
                                " lies outside the motion table of " + std::to_string(Frames) +
                                " frames");
    // The table's Delta is used as a position: 100 and 340 give a gap of 240, and fabs gives the
    // same for the opposite direction of travel.
    for (int i = 0; i + 1 < FCount; ++i)
      K[i].Delta = std::fabs(ka.ki[K[i + 1].kadr].Delta - ka.ki[K[i].kadr].Delta);
  }
  K[FCount - 1].Delta = 0;
}

void TSearch::Insert(int i, int Kadr) {
  if (i < 0 || i > FCount || FCount >= kMaxKadrs) return;
  for (int j = 0; j < FCount; ++j)
    if (K[j].kadr == Kadr) return;
  // The ranges overlap, so the shift runs from the back; the capacity test above guarantees the
  // extra slot.
  std::copy_backward(K.begin() + i, K.begin() + FCount, K.begin() + FCount + 1);
  K[i] = TKadr{};
  K[i].kadr = Kadr;
  K[i].kadr_start = std::max(Kadr - 1, 0);
  K[i].kadr_stop = Kadr + 1;
  ++FCount;
  RecalculateAround(i);
}

void TSearch::Delete(int i) {
  if (i < 0 || i >= FCount) return;
  if (i < FCount - 1) std::copy(K.begin() + i + 1, K.begin() + FCount, K.begin() + i);
  if (i > 0) RecalculateAround(i - 1);
  --FCount;
  // FCount is already lowered, so this zeroes the slot the shift vacated.
  K[FCount] = TKadr{};
}

// The gap before entry i in frames, and the ratios of entry i and of the entry before it.
void TSearch::RecalculateAround(int i) {
  if (i > 0) K[i - 1].Delta = K[i].kadr - K[i - 1].kadr;
  // A ratio needs a gap after the next entry as well, so the last two entries get 0: of 5 entries,
  // 0..2 have one.
  if (i < FCount - 2)
    SetRatio(K[i], K[i + 1].Delta);
  else
    ClearRatio(K[i]);
  if (i > 0) {
    if (i < FCount - 1)
      SetRatio(K[i - 1], K[i].Delta);
    else
      ClearRatio(K[i - 1]);
  }
}

void TSearch::CheckEntry(int i, const char* Operation) const {
  if (i < 0 || i >= FCount)
    throw EListError(std::string(Operation) + ": axle index " + std::to_string(i) + " outside 0.." +
                     std::to_string(FCount - 1));
}

// The scan stops at the last entry whatever its mark, so a caller must still test axl there. A
// start past the end comes back unchanged; a negative one throws.
int TSearch::FindBadWheelFrom(int FromKadr) const {
  if (FromKadr > FCount - 1) return FromKadr;
  CheckEntry(FromKadr, "FindBadWheelFrom");
  int i = FromKadr;
  while (K[i].axl != 0 && i < FCount - 1) ++i;
  return i;
}

int TSearch::FindGoodWheelFrom(int FromKadr) const {
  if (FromKadr > FCount - 1) return FromKadr;
  CheckEntry(FromKadr, "FindGoodWheelFrom");
  int i = FromKadr;
  while (K[i].axl == 0 && i < FCount - 1) ++i;
  return i;
}

int TSearch::FindFirstWheel(int Wag) const {
  for (int i = 0; i < FCount; ++i)
    if (K[i].wag == Wag) return i;
  return -1;
}

// Walks on while the next entry is strictly nearer, which needs ascending frames. With entries at
// 10, 20 and 40, frame 30 gives index 1, as a tie stays with the earlier entry.
int TSearch::FindWheelAtKadr(int Kadr) const {
  int i = 0;
  while (i < FCount - 1 && FrameDistance(Kadr, K[i].kadr) > FrameDistance(Kadr, K[i + 1].kadr)) ++i;
  return i;
}

int TSearch::FindNearestWheel(int Wheel) const {
  if (FCount == 1) return Wheel;
  if (Wheel == 0) return 1;
  if (Wheel == FCount - 1) return FCount - 2;
  CheckEntry(Wheel, "FindNearestWheel");
  // Both end entries have returned by now, so the two neighbours exist. Equal distances choose the
  // following wheel.
  const int64_t Before = static_cast<int64_t>(K[Wheel].kadr) - K[Wheel - 1].kadr;
  const int64_t After = static_cast<int64_t>(K[Wheel + 1].kadr) - K[Wheel].kadr;
  return Before < After ? Wheel - 1 : Wheel + 1;
}

void TSearch::GetKadrRange(int WheelA, int WheelB, int& KadrA, int& KadrB, int FilmLength) const {
  if (WheelA != 0) CheckEntry(WheelA - 1, "GetKadrRange");
  if (WheelB != FCount - 1) CheckEntry(WheelB + 1, "GetKadrRange");
  // The range runs between the neighbours' detections: a previous kadr_stop of 50 gives KadrA 51,
  // a next kadr_start of 90 gives KadrB 89.
  KadrA = WheelA == 0 ? 1 : K[WheelA - 1].kadr_stop + 1;
  KadrB = WheelB == FCount - 1 ? FilmLength - 2 : K[WheelB + 1].kadr_start - 1;
}

int TSearch::CountWagons() {
  FWagCount = 0;
  for (int i = 0; i < FCount; ++i)
    if (K[i].axl == 1) ++FWagCount;
  return FWagCount;
}

int TSearch::RedWheelsCount() const {
  int Red = 0;
  for (int i = 0; i < FCount; ++i)
    if (K[i].axl == 0) ++Red;
  return Red;
}

int TSearch::CheckIntervalForProblems(int BeginKadr, int EndKadr, int& Wheels) const {
  Wheels = 0;
  int Result = EndKadr - BeginKadr + 1;
  if (FCount == 0 || K[0].kadr > EndKadr || K[FCount - 1].kadr < BeginKadr) return Result;
  for (int i = 0; i < FCount; ++i) {
    if (K[i].kadr < BeginKadr || K[i].kadr >= EndKadr) continue;
    ++Wheels;
    if (K[i].axl == 0) ++Result;
  }
  return Result;
}

// Each wagon is counted once, at its axl 1 entry. Without code 20, a tie of F and P is freight;
// with it, passenger. Otherwise 8 wagons of code 10 give electro, while 9 (odd) or 12 (above 10)
// give passenger.
TTrainType TSearch::GetTrainType() const {
  if (FWagCount > 24 || FWagCount < 4) return ttFreightWagons;
  int F = 0, P = 0, E = 0;
  for (int i = 0; i < FCount; ++i) {
    if (K[i].axl != 1) continue;
    if (K[i].wag_typeDB == 0) ++F;
    if (K[i].wag_typeDB == 10) ++P;
    if (K[i].wag_typeDB == 20) ++E;
  }
  if (E > 0) return F > P ? ttFreightWagons : ttPassangerWagons;
  if (P <= F) return ttFreightWagons;
  if ((F + P) % 2 == 1) return ttPassangerWagons;
  return F + P <= 10 ? ttElectroWagons : ttPassangerWagons;
}

TDBTrainType TSearch::GetDBTrainType() const {
  // The two enums number their values differently (freight is 0 in one, 1 in the other), so a cast
  // would not do.
  switch (GetTrainType()) {
    case ttFreightWagons:
      return dttFreightWagons;
    case ttPassangerWagons:
      return dttPassangerWagons;
    case ttElectroWagons:
      return dttElectroWagons;
    default:
      return dttUndefined;
  }
}

}  // namespace orvo
