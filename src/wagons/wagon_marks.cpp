// The wagon marks of the axle entries: clearing, checking, repairing and numbering them, the
// ideal gaps of the recognised types, the re-choice of each wagon's type from the gaps to its
// neighbours, and the correlation of measured and ideal gaps.
#include <cmath>
#include <vector>

#include "wagons/axle_sequence.h"

namespace orvo {

namespace {

// Keeps the marks in K consistent between the placing steps of the counting. Clearing and dropping
// prepare the entries, numbering gives whole wagons their numbers, and the repair steps turn
// doubtful axles red by setting axl to 0. MakeIdealTrain writes the expected gap after each axle
// into IdealLength, which the fallout check and the correlation compare with delta_mm. Several
// steps do nothing when IgnoresMarks holds, so a sequence that is one single wagon passes them
// unchanged.
constexpr double kUnmatched = 1e20;
constexpr double kDegreesPerRadian = 57.29577951308232;

void ResetMarks(TKadr& K) {
  K.angle = 0, K.r = 0;
  K.wag = 0, K.wag_type = 0, K.wag_typeDB = -1, K.axl = 0, K.axl_count = 0;
  K.Dmin = kUnmatched;
}

// Unlike ResetMarks this keeps angle and r, which are computed once and still needed by later
// angle passes.
void DropMarks(TKadr& K) {
  K.wag = 0, K.wag_type = -1, K.wag_typeDB = -1, K.axl = 0, K.axl_count = 0;
  K.Dmin = kUnmatched;
}

// The axle leaves its wagon; wag, axl_count and Dmin stay.
void Redden(TKadr& K) {
  K.axl = 0, K.wag_type = 0, K.wag_typeDB = -1;
}

}  // namespace

// The sum is taken in 64 bits so that a large Length cannot overflow past the check. A Length of 0
// counts as intact.
bool TSearch::IsIntact(int First, int Length) const {
  if (First < 0 || Length < 0 || First + static_cast<int64_t>(Length) > FCount) return false;
  for (int t = 0; t < Length; ++t)
    if (K[First + t].axl != t + 1) return false;
  return true;
}

bool TSearch::IgnoresMarks() const {
  return FCount == 0 || K[0].axl_count == 0 || K[0].axl_count == FCount;
}

void TSearch::ResetWagonMarks() {
  for (int i = 0; i < FCount; ++i) ResetMarks(K[i]);
  for (int i = 0; i + 1 < FCount; ++i) {
    // A gap under 0.1 gets the fixed ratio 10000, about 89.99 degrees, which avoids a division by
    // zero; equal gaps give 45 degrees. The last entry has no following gap and keeps 0.
    K[i].r = K[i].Delta < 0.1 ? 10000.0 : std::fabs(K[i + 1].Delta / K[i].Delta);
    K[i].angle = std::atan(K[i].r) * kDegreesPerRadian;
  }
}

// Jumps from wagon start to wagon start, so an entry met with any axl other than 1 is a leftover
// and is dropped. When a start is refused only that entry is cleared; its followers, now without a
// start, are dropped in the next rounds.
void TSearch::DropBrokenWagons(const TIdWagArray& Ideal) {
  for (int i = 0; i < FCount;) {
    if (K[i].axl != 1) {
      DropMarks(K[i++]);
    } else if (IsWagonStartIntact(i)) {
      i += std::max(K[i].axl_count, 1);
    } else {
      K[i].wag = 0, K[i].axl = 0, K[i].axl_count = 0, K[i].Dmin = kUnmatched;
      ++i;
    }
  }
  // A refused start kept its wag_type and code above; with axl 0 its code becomes -1 here.
  for (int i = 0; i < FCount; ++i)
    K[i].wag_typeDB =
        K[i].axl != 0 && K[i].wag_type != 0 ? CatalogueItem(Ideal, K[i].wag_type).wag_type : -1;
}

void TSearch::NumberWagons(const TIdWagArray& Ideal) {
  DropBrokenWagons(Ideal);
  // The entry after the last axle is made red, but exists only while the array is not full.
  if (FCount < kMaxKadrs) K[FCount].axl = 0;
  int w = 0;
  for (int i = 0; i < FCount;) {
    if (K[i].axl != 1) {
      ++i;
      continue;
    }
    ++w;
    const int Length = K[i].axl_count;
    for (int t = 0; t < Length && i + t < FCount; ++t) K[i + t].wag = w;
    i += std::max(Length, 1);
  }
}

// An axle less than one pixel before the next turns red; the first and last axles are spared.
void TSearch::MarkNonUniqWheels() {
  if (IgnoresMarks()) return;
  for (int i = 1; i + 1 < FCount; ++i)
    if (K[i].Delta < 1.0) K[i].axl = 0;
}

void TSearch::CheckingOnFalloutOfWagBetween() {
  if (IgnoresMarks()) return;
  for (int i = 0; i + 1 < FCount; ++i) {
    if (K[i].axl <= 0) continue;
    const double a = std::min(K[i].delta_mm, K[i].IdealLength);
    const double b = std::max(K[i].delta_mm, K[i].IdealLength);
    // Measured 9000 mm against an ideal 2500 gives 0.28, so the axles around the gap turn red.
    // Values of 1 or less, such as an IdealLength never filled, are not judged.
    if (a > 1 && b > 1 && a / b < 0.3) {
      if (i > 0) K[i - 1].axl = 0;
      K[i].axl = 0;
      K[i + 1].axl = 0;
    }
  }
}

// Widens each red spot to bogie borders. If only the third axle of a four-axle wagon in mid-train
// is red, its fourth axle and the first two of the next wagon turn red too, while the next wagon's
// rear bogie stays.
void TSearch::SpreadRedWheels() {
  for (int i = 0; i < FCount;) {
    if (K[i].axl != 0) {
      ++i;
      continue;
    }
    // Back to the last axle of the front bogie before the red wheel, which stays.
    for (int j = i - 1; j >= 0 && K[j].axl != K[j].axl_count / 2; --j) Redden(K[j]);
    // Forward to the first axle of the rear bogie after it, which stays.
    int i2 = i;
    while (i2 < FCount && K[i2].axl == 0) ++i2;
    if (i2 == FCount) break;
    // Without this the walk below would stop at once if this axle were itself the first of a rear
    // bogie.
    K[i2].axl = 0;
    int j = i2;
    while (j < FCount && K[j].axl != K[j].axl_count / 2 + 1) Redden(K[j++]);
    i = j;
  }
  // The end rules below touch entries 0 to 5 and the last two, so shorter sequences skip them.
  if (FCount < 8) return;
  if (K[0].axl == 0)
    for (int j = 0; j <= 5; ++j) Redden(K[j]);
  if (K[2].axl == 0) Redden(K[0]), Redden(K[1]);
  if (K[FCount - 2].axl == 0) Redden(K[FCount - 2]), Redden(K[FCount - 1]);
}

// An empty sequence passes; the order of the axl numbers is not checked here.
bool TSearch::CheckingConsistency() const {
  for (int i = 0; i < FCount; ++i)
    if (K[i].axl == 0 || K[i].axl_count % 2 != 0 || K[i].axl_count < 4) return false;
  return true;
}

void TSearch::MakeIdealTrain(const TIdWagArray& Ideal) {
  if (FCount < 4) return;
  for (int i = 0; i < FCount; ++i) K[i].IdealLength = 0;
  for (int i = 0; i < FCount; ++i) {
    if (K[i].axl != 1) continue;
    const TIdWag& W = CatalogueItem(Ideal, K[i].wag_type);
    const int Length = std::min(K[i].axl_count, kMaxWagonAxles);
    for (int t = 0; t < Length && i + t < FCount; ++t)
      if (K[i + t].axl != 0) K[i + t].IdealLength += W.Delta[t + 1];
    // The gap between two wagons is the rear overhang of the front one, added when that wagon was
    // visited, plus this one's front overhang: 1500 + 1600 gives 3100.
    if (i > 0 && K[i - 1].axl != 0) K[i - 1].IdealLength += W.Delta[0];
  }
}

// Re-chooses the type of each wagon from its inner gaps and the gaps to its neighbours, front to
// back, so the wagon before already has its new type and the one after still its old. IdealLength
// is not updated here.
bool TSearch::MakeMorePerfect(const TIdWagArray& Ideal) {
  bool Changed = false;
  if (IgnoresMarks()) return Changed;
  for (int i = 0; i + 1 < FCount; ++i) {
    if (K[i].axl != 1) continue;
    const int n = K[i].axl_count;
    // A wagon reaching past the sequence, or a neighbour of an unknown type, ends the re-choice.
    if (n > kMaxWagonAxles || i + n > FCount) return Changed;
    int lo = 0, hi;
    double Before = 0, After = 0;
    if (i > 0) {
      if (K[i - 1].axl == 0) continue;
      if (!IsCatalogueIndex(Ideal, K[i - 1].wag_type)) return Changed;
      lo = -1;
      Before = Ideal.Items[K[i - 1].wag_type].Delta[0];  // the front overhang, as the gap uses it
    }
    if (i + n < FCount) {
      if (K[i + n].axl == 0) continue;
      if (!IsCatalogueIndex(Ideal, K[i + n].wag_type)) return Changed;
      hi = n - 1;
      After = Ideal.Items[K[i + n].wag_type].Delta[0];
    } else {
      hi = n - 2;
    }
    auto GapError = [&](const TIdWag& W, int t) {
      const double Extra = t == -1 ? Before : (t == n - 1 ? After : 0);
      // The root damps a single large miss: one gap 400 mm off costs 20, four gaps 100 mm off cost
      // 40.
      return std::sqrt(std::fabs(K[i + t].delta_mm - (W.Delta[t + 1] + Extra)));
    };
    int Winner = -1;
    double Best = 0;
    for (int j = 0; j < CatalogueCount(Ideal); ++j) {
      if (Ideal.Items[j].Count != n) continue;
      double Cost = 0;
      for (int t = lo; t <= hi; ++t) Cost += GapError(Ideal.Items[j], t);
      if (Winner < 0 || Cost < Best) Winner = j, Best = Cost;
    }
    if (Winner < 0) continue;
    if (K[i].wag_type != Winner) Changed = true;
    const TIdWag& W = Ideal.Items[Winner];
    for (int t = 0; t < n; ++t) K[i + t].wag_type = Winner, K[i + t].wag_typeDB = W.wag_type;
    // With lo = -1 this also sets Dmin of the previous wagon's last axle, since the gap between
    // them belongs to that entry.
    for (int t = lo; t <= hi; ++t) K[i + t].Dmin = GapError(W, t);
  }
  return Changed;
}

double TSearch::CalculateRecognitionCorrelation(const TIdWagArray& Ideal) {
  if (FCount < 4 || RedWheelsCount() > 0) return 0;
  // The types may have changed since the ideal gaps were last made, so they are made afresh.
  MakeIdealTrain(Ideal);
  const int n = FCount - 1;
  std::vector<double> a(n), b(n);
  double ma = 0, mb = 0;
  for (int i = 0; i < n; ++i) {
    a[i] = K[i].delta_mm, b[i] = K[i].IdealLength;
    ma += a[i], mb += b[i];
  }
  ma /= n, mb /= n;
  double Cov = 0, SqA = 0, SqB = 0;
  for (int i = 0; i < n; ++i) {
    Cov += (a[i] - ma) * (b[i] - mb);
    SqA += (a[i] - ma) * (a[i] - ma);
    SqB += (b[i] - mb) * (b[i] - mb);
  }
  Cov /= n;
  const double sa = std::sqrt(SqA / (n - 1)), sb = std::sqrt(SqB / (n - 1));
  // Statistics that overflow or are not numbers (gaps not finite) give no correlation.
  for (double Value : {ma, mb, Cov, sa, sb})
    if (!std::isfinite(Value)) return 0;
  // Nearly equal gaps have no spread to divide by and count as a full match.
  const double Result = sa > 0.01 && sb > 0.01 ? Cov / (sa * sb) : 1.0;
  return std::isfinite(Result) ? Result : 0;
}

}  // namespace orvo
