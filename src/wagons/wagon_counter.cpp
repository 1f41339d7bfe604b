// The wagon counting of an axle sequence: by lengths (the gaps in millimetres under eleven
// assumed wheel diameters, matched with the catalogue's inner distances) and, when that fails,
// by angles (the scale-free ratios of consecutive gaps), each finished by the repair chain.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "wagons/axle_sequence.h"

namespace orvo {

namespace {

// Decides which axles form which wagon by writing marks into the shared entries K, of which the
// first FCount are in use; an entry with axl 0 is a red wheel, one without a wagon. The length
// path scales the gaps for a trial diameter, places the wagons of least mismatch, repairs the
// marks and keeps the best diameter. The angle path places wagons in passes of growing axle count.
// It sets no delta_mm itself, so its repair steps read the values left by the length trials.
constexpr double kWheelMillimetres = 930.0;
constexpr double kLengthLimit = 500000.0;

// The window of an angle pass: its first entry relative to the candidate position, the
// normaliser of the score and the smallest candidate position.
struct TAngleWindow {
  int Offset;
  double Factor;
  int FirstPosition;
};

TAngleWindow WindowOf(int Axles) {
  switch (Axles) {
    case 4:
      return {0, 0.1, 0};
    case 6:
      return {-1, 0.07142857142857142, 1};
    case 8:
      return {-2, 0.045454545454545456, 2};
    default:
      return {-2, 0.03333333333333333, 2};
  }
}

}  // namespace

bool TSearch::WagCounter(const TCountingParameters& Parameters, const TIdWagArray& Ideal) {
  bool Result = false;
  switch (Parameters.WagRecognizeMethod) {
    case wrmRelative:
    case wrmAbsolute:
      Result = RecognizeByLengths(Parameters, Ideal);
      if (!Result) {
        Result = RecognizeByAngles(Parameters, Ideal);
        // Rewrites types and errors but neither axl nor axl_count, so the verdict already in
        // Result still holds.
        RefineTypesByLengths(Parameters, Ideal);
      }
      break;
    case wrmOnlyAbsolute:
      Result = RecognizeByLengths(Parameters, Ideal);
      break;
    default:
      break;
  }
  CountWagons();
  return Result;
}

// Tries the diameters MinDiameter - 5 to MinDiameter + 5, so MinDiameter must be at least 6 to
// keep the smallest above 0. The marks are cleared once, not per diameter: each trial starts from
// what the one before left, so the order of the trials matters.
bool TSearch::RecognizeByLengths(const TCountingParameters& Parameters, const TIdWagArray& Ideal) {
  ResetWagonMarks();
  if (FCount < 4) return false;
  const int m = Parameters.MinDiameter;
  if (m <= 5)
    throw std::invalid_argument("Wheel diameter " + std::to_string(m) +
                                " pixels: the counting by lengths needs more than 5");
  bool Result = TryWheelDiameter(m - 5, Ideal);
  double BestCorr = CalculateRecognitionCorrelation(Ideal);
  int BestRed = RedWheelsCount();
  int Best = m - 5;
  for (int d = m - 4; d <= m + 5; ++d) {
    const bool r = TryWheelDiameter(d, Ideal);
    const int Red = RedWheelsCount();
    // Fewer red wheels win outright; the correlation is asked only on a tie. While red wheels
    // remain it is 0, so such a tie keeps the earlier diameter.
    if (Red < BestRed) {
      Result = r, BestRed = Red, Best = d;
    } else if (Red == BestRed) {
      const double c = CalculateRecognitionCorrelation(Ideal);
      if (c > BestCorr) BestCorr = c, Result = r, Best = d;
    }
  }
  // K holds the marks of the last trial, m + 5, so any other winner has to be run again.
  if (Best != m + 5) Result = TryWheelDiameter(Best, Ideal);
  return Result;
}

void TSearch::SetDeltaMM(double Scale) {
  for (int i = 0; i < FCount; ++i) K[i].delta_mm = std::fabs(K[i].Delta * Scale);
}

bool TSearch::TryWheelDiameter(int d, const TIdWagArray& Ideal) {
  if (d == 0) throw std::invalid_argument("Wheel diameter 0 gives no scale");
  // The wheel's d pixels stand for 930 mm: with d = 31 a pixel is 30 mm and a gap of 60 pixels
  // becomes 1800 mm.
  SetDeltaMM(kWheelMillimetres / d);
  // Wagons of up to 12 axles are admitted only when those of up to 8 give no consistent train; the
  // second pass works on the marks of the first.
  return RecognizePass(8, Ideal) || RecognizePass(12, Ideal);
}

// The order matters: MakeIdealTrain needs whole wagons, CheckingOnFalloutOfWagBetween needs the
// IdealLength it sets, and SpreadRedWheels must come after the steps that make wheels red.
bool TSearch::RecognizePass(int n, const TIdWagArray& Ideal) {
  PlaceWagons(kLengthLimit, n, Ideal);
  DropBrokenWagons(Ideal);
  NumberWagons(Ideal);
  MarkNonUniqWheels();
  MakeIdealTrain(Ideal);
  MakeMorePerfect(Ideal);
  CheckingOnFalloutOfWagBetween();
  SpreadRedWheels();
  return CheckingConsistency();
}

void TSearch::Place(int s, int c, int j, double Error, const TIdWagArray& Ideal) {
  const int Code = CatalogueItem(Ideal, j).wag_type;
  for (int k = 0; k < c; ++k) {
    TKadr& E = K[s + k];
    E.wag_type = j, E.wag_typeDB = Code, E.axl_count = c, E.axl = k + 1, E.Dmin = Error;
  }
}

// Each type is tried at each start, and a better one may overwrite part of a wagon placed earlier.
// The remains stay in K until DropBrokenWagons clears them.
void TSearch::PlaceWagons(double Limit, int n, const TIdWagArray& Ideal) {
  for (int i = 0; i <= FCount - 4; ++i)
    for (int j = 0; j < CatalogueCount(Ideal); ++j) {
      const int c = Ideal.Items[j].Count;
      if (c > n || i + c > FCount) continue;
      const double Cost = LengthMismatch(i, c, j, Ideal);
      if (Cost < Limit && CanPlaceWagon(i, j, Cost, Ideal)) Place(i, c, j, Cost, Ideal);
    }
}

double TSearch::LengthMismatch(int i, int c, int j, const TIdWagArray& Ideal) const {
  const TIdWag& W = CatalogueItem(Ideal, j);
  double Cost = 0;
  // A wagon of c axles has c - 1 inner gaps, and Delta[0] is the front overhang, hence t + 1. Gaps
  // of 1800, 6900 and 1850 against 1850, 6800 and 1850 cost 50 + 100 + 0 = 150.
  for (int t = 0; t <= c - 2; ++t) Cost += std::fabs(K[i + t].delta_mm - W.Delta[t + 1]);
  return Cost;
}

bool TSearch::CanPlaceWagon(int i, int j, double Cost, const TIdWagArray& Ideal) const {
  const int c = CatalogueItem(Ideal, j).Count;
  bool AllRed = true;
  for (int t = 0; t < c && AllRed; ++t) AllRed = K[i + t].axl == 0;
  if (AllRed) return true;
  if (!IsIntact(i - K[i].axl + 1, K[i].axl_count)) return true;
  if (K[i].Dmin > Cost) return true;
  // K[i].Dmin is not above Cost here, so only an equal cost can still pass, and only for a wagon
  // of the same length on exactly the same axles.
  for (int t = 0; t < c; ++t)
    if (K[i + t].axl_count != c || K[i + t].axl != t + 1) return false;
  for (int t = 0; t < c; ++t)
    if (Cost > K[i + t].Dmin) return false;
  return true;
}

bool TSearch::RecognizeByAngles(const TCountingParameters& Parameters, const TIdWagArray& Ideal) {
  if (FCount == 0) return false;
  ResetWagonMarks();
  int Candidates[kMaxKadrs];
  int CandidateCount = 0;
  // The angle falls where a short gap, a long one and a short one follow each other. Gaps of 60,
  // 220, 60 give ratios 3.67 and 0.27, or about 74.7 and 15.3 degrees, so p is a candidate. Fewer
  // than three axles give none.
  for (int p = 0; p + 2 < FCount; ++p)
    if (K[p].angle > K[p + 1].angle) Candidates[CandidateCount++] = p;
  if (CandidateCount == 0) return false;
  AnglePass(4, Candidates, CandidateCount, Ideal);
  // Turns the remains of overwritten wagons red and resets their Dmin, which opens them to the
  // longer wagons of the next pass. After the last pass NumberWagons does this itself.
  DropBrokenWagons(Ideal);
  AnglePass(6, Candidates, CandidateCount, Ideal);
  DropBrokenWagons(Ideal);
  AnglePass(8, Candidates, CandidateCount, Ideal);
  DropBrokenWagons(Ideal);
  AnglePass(12, Candidates, CandidateCount, Ideal);
  NumberWagons(Ideal);
  MakeIdealTrain(Ideal);
  MakeMorePerfect(Ideal);
  MarkNonUniqWheels();
  CheckingOnFalloutOfWagBetween();
  SpreadRedWheels();
  return CheckingConsistency();
}

// One pass of the counting by angles for wagons of Axles axles, over the candidate positions.
void TSearch::AnglePass(int Axles, const int* Candidates, int CandidateCount,
                        const TIdWagArray& Ideal) {
  const TAngleWindow Window = WindowOf(Axles);
  for (int q = 0; q < CandidateCount; ++q) {
    const int p = Candidates[q];
    const int s = p + Window.Offset;
    if (Axles == 4) {
      if (p + 3 > FCount - 1) continue;
    } else {
      // Positions from FirstPosition up to the last one whose wagon fits in the sequence.
      if (p < Window.FirstPosition || s + Axles - 1 > FCount - 1) continue;
      // Only where the sequence is this one wagon, or a red wheel lies in p .. p + Axles - 1.
      bool Red = FCount == Axles;
      // An entry past the end counts as red and is not read. The last six-axle position that fits
      // therefore always qualifies, as p + 5 equals FCount there.
      for (int t = 0; t < Axles && !Red; ++t) Red = p + t >= FCount || K[p + t].axl == 0;
      if (!Red) continue;
    }
    for (int j = 0; j < CatalogueCount(Ideal); ++j) {
      const TIdWag& W = Ideal.Items[j];
      if (W.Count != Axles) continue;
      double Sum = 0;
      // Axles - 1 inner gaps give Axles - 2 angles. For four axles, errors of 3 and 4 degrees give
      // a root of 5 and a score of 0.5, under the limit.
      for (int t = 0; t <= Axles - 2 - 1; ++t) {
        const double e = K[s + t].angle - W.angle[t + 1];
        Sum += e * e;
      }
      const double b = std::sqrt(Sum) * Window.Factor;
      const int Last = s + Axles - 1;
      if (Axles == 4) {
        // Four-axle wagons are written axle by axle, only where they beat the present score, while
        // longer ones must win at both ends and are then written whole.
        if (b < 1.0 && K[p].Dmin > b)
          for (int k = 0; k < 4; ++k)
            if (K[p + k].Dmin > b) {
              TKadr& E = K[p + k];
              E.wag_type = j, E.wag_typeDB = W.wag_type, E.axl_count = 4, E.axl = k + 1;
              E.Dmin = b;
            }
      } else if (b < 1.0 && K[s].Dmin > b && K[Last].Dmin > b) {
        Place(s, Axles, j, b, Ideal);
      } else if (Axles >= 8) {
        for (int k = s; k <= Last; ++k)
          if (K[k].Dmin > b) K[k].Dmin = b;
      }
    }
  }
}

void TSearch::RefineTypesByLengths(const TCountingParameters& Parameters,
                                   const TIdWagArray& Ideal) {
  // Consistency guarantees an axl_count of at least 4, so the loop below moves on each round.
  if (FCount < 4 || !CheckingConsistency()) return;
  SetDeltaMM(Parameters.CmInPixel * 10.0);
  int i = 0;
  do {
    double e = 0;
    const int w = BestWagonType(i, e, Ideal);
    const int Length = K[i].axl_count;
    if (w >= 0)
      for (int t = 0; t < Length && i + t < FCount; ++t) {
        K[i + t].wag_type = w, K[i + t].wag_typeDB = Ideal.Items[w].wag_type;
        K[i + t].Dmin = e;
      }
    i += Length;
  } while (i < FCount);
}

// Sums relative errors, so short and long gaps weigh alike. The first type wins a tie; -1 means
// that no type of this axle count was found.
int TSearch::BestWagonType(int i, double& Error, const TIdWagArray& Ideal) const {
  const int n = K[i].axl_count;
  Error = std::numeric_limits<double>::max();
  int Result = -1;
  if (i < 0 || i + n > FCount) return Result;
  auto m = [&](int t) { return K[i + t].delta_mm; };
  for (int j = 0; j < CatalogueCount(Ideal); ++j) {
    const TIdWag& W = Ideal.Items[j];
    if (W.Count != n) continue;
    const auto& D = W.Delta;
    auto Rel = [&](double Measured, int k) {
      if (D[k] == 0)
        throw std::domain_error("Wagon type " + std::to_string(j) + " has a zero distance " +
                                std::to_string(k));
      return std::fabs(Measured - D[k]) / D[k];
    };
    double E;
    // The last term takes the mean of both bogies, so errors in the same direction count again and
    // opposite ones cancel. With D[1] = 1850 and an exact middle gap, bogies of 1900 and 1800 give
    // 0.054, but 1900 and 1900 give 0.081.
    if (n == 4) {
      // The second bogie is compared with D[1], not D[3].
      E = Rel(m(0), 1) + Rel(m(1), 2) + Rel(m(2), 1) + Rel((m(0) + m(2)) * 0.5, 1);
    } else if (n == 6) {
      // m[3] is compared with D[2], not D[4].
      E = Rel(m(0), 1) + Rel(m(1), 2) + Rel(m(2), 3) + Rel(m(3), 2) + Rel(m(4), 5);
    } else if (n == 8 || n == 12) {
      E = 0;
      for (int t = 0; t <= n - 2; ++t) E += Rel(m(t), t + 1);
    } else {
      continue;
    }
    if (Error > E) Error = E, Result = j;
  }
  return Result;
}

}  // namespace orvo
