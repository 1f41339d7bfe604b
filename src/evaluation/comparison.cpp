/*
 * Matches recognised wheels with ideal ones by position and measures how far they differ.
 * CompareInputOf copies a channel's results out of the controller, CompareChannel pairs the wheels
 * and fills the errors, counts and means, and the predicates read that finished result. Wagon and
 * axle numbers play no part in the pairing, so a wrong number shows up as a disagreement and not
 * as a missing wheel. Recognised and Measured are parallel lists linked by index, and the indices
 * stored in pairs, misses and phantoms refer to the input's lists.
 */
#include "evaluation/comparison.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "shell/rounding.h"

namespace orvo {

namespace {

// An ideal wheel that stays unpaired is a miss if its path reached this column.
constexpr double kMiddleColumn = 160;

int RailRow(const TWheelData& W) { return RoundToInt(W.Y + W.R); }

TWheelPair MakePair(const TCompareInput& In, int r, int i) {
  const TWheelData& W = In.Recognised[r];
  const TWheelData& I = In.Ideal[i];
  TWheelPair P;
  P.Recognised = r;
  P.Ideal = i;
  P.IdealColumn = IdealColumnInFrame(I, In.TrueTravel, In.Speed, W.Frame);
  P.dX = W.X - P.IdealColumn;
  // Both diameters are rounded before the subtraction, so dD is a whole number of pixels. R = 30.3
  // against an ideal 30 gives 61 - 60 = 1, or 15.5 mm, while dDWidth below keeps the fraction: 0.6
  // against a painted width of 60.
  P.dD = RoundToInt(2 * W.R) - RoundToInt(2 * I.R);
  P.dDmm = P.dD * kMillimetresPerPixel;
  P.IdealWidth = I.Rect.Right - I.Rect.Left;
  P.IdealHeight = I.Rect.Bottom - I.Rect.Top;
  P.dDWidth = 2 * W.R - P.IdealWidth;
  P.dDHeight = 2 * W.R - P.IdealHeight;
  if (static_cast<size_t>(r) < In.Measured.size()) {
    P.Precise = true;
    P.MeasuredBy = In.Measured[static_cast<size_t>(r)];
  }
  P.dWheelTemp = W.WheelTemp - I.WheelTemp;
  P.dBuksaTemp = W.BuksaTemp - I.BuksaTemp;
  P.dRail = RailRow(W) - RailRow(I);
  P.WagonAgrees = W.car == I.car;
  P.AxleAgrees = W.axel == I.axel;
  P.Measured = In.DiametersMeasured;
  return P;
}

// Mean and largest absolute value of one error over the pairs.
void AbsStats(const std::vector<TWheelPair>& Pairs, double TWheelPair::*Field, double& Mean,
              double& Max) {
  Mean = Max = 0;
  for (const TWheelPair& P : Pairs) {
    const double A = std::fabs(P.*Field);
    Mean += A;
    Max = std::max(Max, A);
  }
  if (!Pairs.empty()) Mean /= static_cast<double>(Pairs.size());
}

}  // namespace

bool TChannelComparison::PairNumbersAgree() const {
  return std::all_of(Pairs.begin(), Pairs.end(),
                     [](const TWheelPair& P) { return P.WagonAgrees && P.AxleAgrees; });
}

bool TChannelComparison::WagonTypesAgree() const {
  // An unknown generated type, -1, never agrees, even when the counts match.
  return WagonsCounted == WagonsGenerated && GeneratedWagonType >= 0 &&
         std::all_of(CountedWagonTypeIds.begin(), CountedWagonTypeIds.end(),
                     [&](int t) { return t == GeneratedWagonType; });
}

bool TChannelComparison::FullyRecognised() const {
  return RecognitionRan && MissedAxles == 0 && PhantomAxles == 0 && PairNumbersAgree() &&
         WagonTypesAgree();
}

double IdealColumnInFrame(const TWheelData& Ideal, int Speed, int Frame) {
  return Ideal.X - static_cast<double>(Speed) * Frame;
}

double IdealColumnInFrame(const TWheelData& Ideal, const TLongIntArray& TrueTravel, int Speed,
                          int Frame) {
  // The offset is added as it stands, with its sign. Frames outside the list fall back to the
  // constant speed: column 400 at speed 5 becomes 300 in frame 20.
  if (Frame >= 0 && static_cast<size_t>(Frame) < TrueTravel.size())
    return Ideal.X + static_cast<double>(TrueTravel[static_cast<size_t>(Frame)]);
  return IdealColumnInFrame(Ideal, Speed, Frame);
}

TChannelComparison CompareChannel(const TCompareInput& In, const TWagonTypeName& TypeName) {
  TChannelComparison C;
  const int NR = static_cast<int>(In.Recognised.size());
  const int NI = static_cast<int>(In.Ideal.size());
  // Every admissible pairing, nearest first; each wheel takes part in one pair at most.
  std::vector<std::tuple<double, int, int>> Candidates;
  for (int r = 0; r < NR; ++r)
    for (int i = 0; i < NI; ++i) {
      // The ideal wheel is moved into the frame the recognised wheel was found in; columns from
      // different frames are not comparable.
      const double D =
          std::fabs(IdealColumnInFrame(In.Ideal[i], In.TrueTravel, In.Speed, In.Recognised[r].Frame) -
                    In.Recognised[r].X);
      if (D <= In.Diameter * 0.5) Candidates.emplace_back(D, r, i);
    }
  // Tuples sort by distance, then recognised, then ideal index, so equal distances resolve the
  // same way in every run.
  std::sort(Candidates.begin(), Candidates.end());
  std::vector<int> IdealOf(static_cast<size_t>(NR), -1);
  std::vector<bool> IdealTaken(static_cast<size_t>(NI), false);
  // Greedy: if wheels 0 and 1 lie 5 and 2 pixels from the same ideal wheel, wheel 1 gets it, and
  // wheel 0 takes another within reach or becomes a phantom.
  for (const auto& [D, r, i] : Candidates)
    if (IdealOf[r] < 0 && !IdealTaken[i]) IdealOf[r] = i, IdealTaken[i] = true;

  for (int r = 0; r < NR; ++r) {
    if (IdealOf[r] >= 0)
      C.Pairs.push_back(MakePair(In, r, IdealOf[r]));
    else
      C.Phantoms.push_back(r);
  }
  const int Last = std::max(In.FramesCount - 1, 0);
  for (int i = 0; i < NI; ++i) {
    const double First = IdealColumnInFrame(In.Ideal[i], In.TrueTravel, In.Speed, 0);
    const double End = IdealColumnInFrame(In.Ideal[i], In.TrueTravel, In.Speed, Last);
    // min and max make the test work for both directions of travel. An unpaired wheel that did not
    // cross is neither found nor missed, so the two counts can add up to less than IdealAxles.
    const bool Crossed = std::min(First, End) <= kMiddleColumn && kMiddleColumn <= std::max(First, End);
    if (Crossed && !IdealTaken[i]) C.Misses.push_back(i);
  }
  C.IdealAxles = NI;
  C.FoundAxles = static_cast<int>(C.Pairs.size());
  C.MissedAxles = static_cast<int>(C.Misses.size());
  C.PhantomAxles = static_cast<int>(C.Phantoms.size());
  C.WagonsGenerated = In.WagCount;
  std::set<int> Counted;
  // insert reports true for the first wheel of a wagon, whose type then stands for the whole
  // wagon; wheels with a car number of 0 or less are skipped.
  for (const TWheelData& W : In.Recognised)
    if (W.car > 0 && Counted.insert(W.car).second) {
      C.CountedWagonTypes.push_back(TypeName ? TypeName(W.wagtype) : std::string());
      C.CountedWagonTypeIds.push_back(W.wagtype);
    }
  C.WagonsCounted = static_cast<int>(Counted.size());
  C.GeneratedWagonType = In.GeneratedWagonType;
  C.RecognitionRan = In.RecognitionRan;
  C.SpeedMeasured = In.SpeedMeasured;
  C.DiametersMeasured = In.DiametersMeasured;

  double MeanD = 0, MaxD = 0;
  for (const TWheelPair& P : C.Pairs) {
    MeanD += std::abs(P.dD);
    MaxD = std::max(MaxD, static_cast<double>(std::abs(P.dD)));
  }
  C.MeanAbsdD = C.Pairs.empty() ? 0 : MeanD / static_cast<double>(C.Pairs.size());
  C.MaxAbsdD = MaxD;
  AbsStats(C.Pairs, &TWheelPair::dWheelTemp, C.MeanAbsdWheelTemp, C.MaxAbsdWheelTemp);
  double Unused = 0;
  AbsStats(C.Pairs, &TWheelPair::dDWidth, C.MeanAbsdDWidth, C.MaxAbsdDWidth);
  AbsStats(C.Pairs, &TWheelPair::dDHeight, Unused, C.MaxAbsdDHeight);
  for (const TWheelPair& P : C.Pairs) {
    C.MeandDWidth += P.dDWidth;
    C.MeandWheelTemp += P.dWheelTemp;
    C.MeandBuksaTemp += P.dBuksaTemp;
    C.DiameterWithinTarget += std::fabs(P.dDWidth) <= kDiameterTarget;
    C.WheelTempWithinTarget += std::fabs(P.dWheelTemp) <= kTemperatureTarget;
    C.BuksaTempWithinTarget += std::fabs(P.dBuksaTemp) <= kTemperatureTarget;
    C.MeasuredFallback += P.Precise && P.MeasuredBy == mbFallback;
    C.MeasuredFailed += P.Precise && P.MeasuredBy == mbFailed;
  }
  if (!C.Pairs.empty()) {
    const double N = static_cast<double>(C.Pairs.size());
    C.MeandDWidth /= N;
    C.MeandWheelTemp /= N;
    C.MeandBuksaTemp /= N;
  }
  AbsStats(C.Pairs, &TWheelPair::dBuksaTemp, C.MeanAbsdBuksaTemp, C.MaxAbsdBuksaTemp);
  C.AverageSpeed = In.AverageSpeed;
  C.TrueSpeed = -static_cast<double>(In.Speed);  // the generated train moves toward lower columns
  // A list of n offsets spans n - 1 steps: 0, -4, -9 gives -9 / 2 = -4.5 pixels per frame. The
  // size test also avoids a division by zero.
  if (In.TrueTravel.size() > 1)  // a changing speed: the mean of the painted travel
    C.TrueSpeed = static_cast<double>(In.TrueTravel.back()) /
                  static_cast<double>(In.TrueTravel.size() - 1);
  return C;
}

TCompareInput CompareInputOf(const TPipelineController& Controller, int c, bool Precise) {
  const TTaskResults& T = Controller.Task[c];
  TCompareInput In;
  In.Ideal = Controller.IdealWheels(c);
  // Before recognition has run the task's list still holds the ideal wheels: nothing recognised.
  In.RecognitionRan = Controller.StageCompleted(c, stRecognize);
  if (In.RecognitionRan) In.Recognised = WheelsOf(T.Wheels.get());
  In.SpeedMeasured = Controller.StageSucceeded(c, stSpeed);
  In.DiametersMeasured = Controller.StageSucceeded(c, stDiameter);
  // The precise list belongs to the last diameter stage only when that stage ended.
  if (Precise && Controller.StageSucceeded(c, stDiameter) &&
      T.PreciseWheels.size() == In.Recognised.size()) {
    // The replacement goes by index, hence the equal sizes required above. The whole wheel is
    // replaced, and Measured grows in step so that MakePair can look it up by the recognised
    // index.
    for (size_t i = 0; i < T.PreciseWheels.size(); ++i) {
      In.Recognised[i] = T.PreciseWheels[i].Wheel;
      In.Measured.push_back(T.PreciseWheels[i].Measured);
    }
  }
  In.Speed = Controller.GeneratedSpeed();
  In.WagCount = Controller.GeneratedWagons();
  In.Diameter = T.Diameter;
  In.FramesCount = T.FramesCount;
  In.AverageSpeed = T.AverageSpeed;
  In.TrueTravel = T.TrueTravel;
  return In;
}

bool ChannelsAgree(const TChannelComparison& Left, const TChannelComparison& Right) {
  // Found plus phantom is every recognised wheel, paired or not. Two empty channels would have
  // equal counts, so they are excluded first.
  return !NothingRecognised(Left, Right) &&
         Left.FoundAxles + Left.PhantomAxles == Right.FoundAxles + Right.PhantomAxles &&
         Left.WagonsCounted == Right.WagonsCounted;
}

bool NothingRecognised(const TChannelComparison& Left, const TChannelComparison& Right) {
  return Left.FoundAxles + Left.PhantomAxles == 0 && Right.FoundAxles + Right.PhantomAxles == 0;
}

}  // namespace orvo
