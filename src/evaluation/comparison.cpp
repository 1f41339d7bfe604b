/*
 * Measures how well a channel's recognised wheels match the ideal wheels of the generated train.
 * CompareInputOf copies what the controller holds into a TCompareInput, with flags telling which
 * stages gave usable results. CompareChannel pairs the two wheel lists by distance, counts the
 * leftovers, and has AddErrorSummary turn the pairs into error figures. Reasons then judges the
 * finished comparison, and FullyRecognised rests on it. The flags must be set before the summary
 * is built, because they decide between a figure and no value.
 */
#include "evaluation/comparison.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "shell/rounding.h"

namespace orvo {

namespace {

constexpr double kMiddleColumn = 160;

int RailRow(const TWheelData& W) {
  return RoundToInt(W.Y + W.R);
}

TWheelPair MakePair(const TCompareInput& In, int r, int i) {
  const TWheelData& W = In.Recognised[r];
  const TWheelData& I = In.Ideal[i];
  TWheelPair P;
  P.Recognised = r;
  P.Ideal = i;
  P.IdealColumn = IdealColumnInFrame(I, In.TrueTravel, In.Speed, W.Frame);
  P.dX = W.X - P.IdealColumn;
  // Both diameters are rounded before subtracting, so dD is in whole pixels: radii 30.3 and 30
  // give 61 - 60 = 1, or 15.5 mm. dDWidth below keeps the fraction, 0.6 against a painted width of
  // 60.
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

// The mean, mean |.| and largest |.| of one measured error over the pairs; no values without a
// pair or when the run did not measure it.
struct TErrorStats {
  TMeasured Mean, MeanAbs, MaxAbs;
};
template <class F>
TErrorStats ErrorStats(const std::vector<TWheelPair>& Pairs, bool Measured, F Error) {
  // The default TErrorStats holds no values, and returning it here also avoids dividing by zero
  // pairs. Errors -3, 1, 2 and 4 give a mean of 1, a mean |.| of 2.5 and a largest of 4.
  if (!Measured || Pairs.empty()) return {};
  double Sum = 0, SumAbs = 0, Max = 0;
  for (const TWheelPair& P : Pairs) {
    const double E = Error(P);
    Sum += E;
    SumAbs += std::fabs(E);
    Max = std::max(Max, std::fabs(E));
  }
  const double N = static_cast<double>(Pairs.size());
  return {Sum / N, SumAbs / N, Max};
}

// How many pairs' error lies within Target; no value where the errors are not measured.
template <class F>
TMeasured WithinTarget(const std::vector<TWheelPair>& Pairs, bool Measured, double Target,
                       F Error) {
  if (!Measured || Pairs.empty()) return std::nullopt;
  int Count = 0;
  // Adds each comparison as 0 or 1; an error equal to Target counts as within it. A result of 0
  // differs from no value: it says the pairs were measured and none was close enough.
  for (const TWheelPair& P : Pairs) Count += std::fabs(Error(P)) <= Target;
  return Count;
}

// The summary's diameter and temperature errors: measured only where the diameter stage
// measured an accepted train's wheels.
void AddErrorSummary(TChannelComparison& C) {
  const bool M = C.DiametersMeasured;
  const auto dD = [](const TWheelPair& P) { return static_cast<double>(P.dD); };
  const auto dDWidth = [](const TWheelPair& P) { return P.dDWidth; };
  const auto dDHeight = [](const TWheelPair& P) { return P.dDHeight; };
  const auto dWheel = [](const TWheelPair& P) { return P.dWheelTemp; };
  const auto dBox = [](const TWheelPair& P) { return P.dBuksaTemp; };
  const TErrorStats D = ErrorStats(C.Pairs, M, dD);
  C.MeanAbsdD = D.MeanAbs, C.MaxAbsdD = D.MaxAbs;
  const TErrorStats Width = ErrorStats(C.Pairs, M, dDWidth);
  C.MeandDWidth = Width.Mean, C.MeanAbsdDWidth = Width.MeanAbs, C.MaxAbsdDWidth = Width.MaxAbs;
  C.MaxAbsdDHeight = ErrorStats(C.Pairs, M, dDHeight).MaxAbs;
  const TErrorStats Wheel = ErrorStats(C.Pairs, M, dWheel);
  C.MeandWheelTemp = Wheel.Mean, C.MeanAbsdWheelTemp = Wheel.MeanAbs,
  C.MaxAbsdWheelTemp = Wheel.MaxAbs;
  const TErrorStats Box = ErrorStats(C.Pairs, M, dBox);
  C.MeandBuksaTemp = Box.Mean, C.MeanAbsdBuksaTemp = Box.MeanAbs, C.MaxAbsdBuksaTemp = Box.MaxAbs;
  C.DiameterWithinTarget = WithinTarget(C.Pairs, M, kDiameterTarget, dDWidth);
  C.WheelTempWithinTarget = WithinTarget(C.Pairs, M, kTemperatureTarget, dWheel);
  C.BuksaTempWithinTarget = WithinTarget(C.Pairs, M, kTemperatureTarget, dBox);
  for (const TWheelPair& P : C.Pairs) {
    C.MeasuredFallback += P.Precise && P.MeasuredBy == mbFallback;
    C.MeasuredFailed += P.Precise && P.MeasuredBy == mbFailed;
  }
}

// "1 ideal axle missed", "2 ideal axles missed": Count, then the singular or the plural.
std::string Counted(int Count, const char* One, const char* Many) {
  return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

// "Tank wagon 4-axle × 5, Gondola 4-axle × 2": each type with its count, in the order of its
// first wagon; "none" without wagons, "?" for a type without a name.
std::string TypeCounts(const std::vector<int>& Ids, const std::vector<std::string>& Names) {
  // Types are found by a linear search to keep the order of appearance: Ids 3, 5, 3 gives (0, 2),
  // (1, 1). Names is indexed by wagon position, not by type, hence the stored first index.
  std::vector<std::pair<size_t, int>> Order;  // first wagon of a type, count
  for (size_t i = 0; i < Ids.size(); ++i) {
    auto It = std::find_if(Order.begin(), Order.end(),
                           [&](const auto& O) { return Ids[O.first] == Ids[i]; });
    if (It == Order.end())
      Order.emplace_back(i, 1);
    else
      ++It->second;
  }
  std::string Text;
  for (const auto& [First, Count] : Order) {
    const std::string& Name = First < Names.size() ? Names[First] : std::string();
    Text += (Text.empty() ? "" : ", ") + (Name.empty() ? std::string("?") : Name) + " × " +
            std::to_string(Count);
  }
  return Text.empty() ? "none" : Text;
}

}  // namespace

// True without pairs as well; absent axles are reported through MissedAxles.
bool TChannelComparison::PairNumbersAgree() const {
  return std::all_of(Pairs.begin(), Pairs.end(),
                     [](const TWheelPair& P) { return P.WagonAgrees && P.AxleAgrees; });
}

// An unknown generated type (-1) never agrees, even with equal wagon counts.
bool TChannelComparison::WagonTypesAgree() const {
  return WagonsCounted == WagonsGenerated && GeneratedWagonType >= 0 &&
         std::all_of(CountedWagonTypeIds.begin(), CountedWagonTypeIds.end(),
                     [&](int t) { return t == GeneratedWagonType; });
}

// Asks Reasons instead of testing the criteria again, so the verdict and the listed texts cannot
// drift apart.
bool TChannelComparison::FullyRecognised() const {
  return Reasons().empty();
}

std::vector<std::string> TChannelComparison::Reasons() const {
  std::vector<std::string> R;
  // Without a recognition result no axle was looked for: nothing was missed or counted wrong.
  if (!RecognitionRan) return {"recognition did not come to a result"};
  if (MissedAxles > 0) R.push_back(Counted(MissedAxles, "ideal axle missed", "ideal axles missed"));
  if (PhantomAxles > 0) R.push_back(Counted(PhantomAxles, "phantom axle", "phantom axles"));
  if (!PairNumbersAgree()) {
    int Wagon = 0, Axle = 0;
    for (const TWheelPair& P : Pairs) Wagon += !P.WagonAgrees, Axle += !P.AxleAgrees;
    std::string Text;
    if (Wagon > 0)
      Text = Counted(Wagon, "pair with another wagon number", "pairs with other wagon numbers");
    if (Axle > 0)
      Text += (Text.empty() ? "" : ", ") +
              Counted(Axle, "pair with another axle number", "pairs with other axle numbers");
    R.push_back(Text);
  }
  if (!WagonTypesAgree()) {
    // A wrong wagon count alone leads here too; the text then names the same type twice with
    // different counts.
    const std::string Generated =
        GeneratedWagonType < 0
            ? Counted(WagonsGenerated, "wagon", "wagons") + " of no catalogue type"
            : (GeneratedWagonTypeName.empty() ? std::string("?") : GeneratedWagonTypeName) + " × " +
                  std::to_string(WagonsGenerated);
    R.push_back("wagon types: counted " + TypeCounts(CountedWagonTypeIds, CountedWagonTypes) +
                ", generated " + Generated);
  }
  return R;
}

// k starts at 1, so the result has FramesCount - 1 elements and none for a single frame. Travel 0,
// -4, -9 with Speed 5 and 5 frames gives -4, -5, -5, -5.
std::vector<double> TrueSpeedPerFrame(const TLongIntArray& TrueTravel, int Speed, int FramesCount) {
  std::vector<double> Out;
  for (size_t k = 1; static_cast<int>(k) < FramesCount; ++k)
    Out.push_back(k < TrueTravel.size()
                      ? static_cast<double>(TrueTravel[k]) - static_cast<double>(TrueTravel[k - 1])
                      : -static_cast<double>(Speed));
  return Out;
}

double TrueMeanSpeed(const TLongIntArray& TrueTravel, int Speed) {
  if (TrueTravel.size() < 2) return -static_cast<double>(Speed);  // toward lower columns
  // The frame steps add up to last minus first, so the ends suffice: travel 0, -4, -9 gives -9 / 2
  // = -4.5.
  return (static_cast<double>(TrueTravel.back()) - static_cast<double>(TrueTravel.front())) /
         static_cast<double>(TrueTravel.size() - 1);
}

std::string TChannelComparison::ReasonsText() const {
  std::string Text;
  for (const std::string& Reason : Reasons()) Text += (Text.empty() ? "" : "; ") + Reason;
  return Text;
}

double IdealColumnInFrame(const TWheelData& Ideal, int Speed, int Frame) {
  return Ideal.X - static_cast<double>(Speed) * Frame;
}

double IdealColumnInFrame(const TWheelData& Ideal, const TLongIntArray& TrueTravel, int Speed,
                          int Frame) {
  // A frame before 0 or past the recorded travel falls back to constant speed: X 400 at Speed 5 in
  // frame 30 lies at 250.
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
      // Each recognised wheel carries a frame of its own, so the ideal wheel is moved to that
      // frame before the distance is taken.
      const double D = std::fabs(
          IdealColumnInFrame(In.Ideal[i], In.TrueTravel, In.Speed, In.Recognised[r].Frame) -
          In.Recognised[r].X);
      // Half the nominal diameter is the widest gap allowed, 30 columns for a diameter of 60.
      if (D <= In.Diameter * 0.5) Candidates.emplace_back(D, r, i);
    }
  // Tuples sort by distance, then recognised index, then ideal index, so equal distances resolve
  // the same way on each run.
  std::sort(Candidates.begin(), Candidates.end());
  std::vector<int> IdealOf(static_cast<size_t>(NR), -1);
  std::vector<bool> IdealTaken(static_cast<size_t>(NI), false);
  // Greedy choice: if wheels 0 and 1 lie 4 and 2 columns from the same ideal wheel, wheel 1 takes
  // it, and wheel 0 goes to another free candidate or becomes a phantom.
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
    // min and max make the test work for travel in either direction. A wheel going from column 400
    // to 105 passes 160 and can be missed; one that ends at 200 cannot, so FoundAxles and
    // MissedAxles may add up to less than IdealAxles.
    const bool Crossed =
        std::min(First, End) <= kMiddleColumn && kMiddleColumn <= std::max(First, End);
    if (Crossed && !IdealTaken[i]) C.Misses.push_back(i);
  }
  C.IdealAxles = NI;
  C.FoundAxles = static_cast<int>(C.Pairs.size());
  C.MissedAxles = static_cast<int>(C.Misses.size());
  C.PhantomAxles = static_cast<int>(C.Phantoms.size());
  C.WagonsGenerated = In.WagCount;
  // A wagon counts at its first wheel with a positive wagon number, and that wheel's type stands
  // for the whole wagon. Names and ids are pushed together because TypeCounts reads them by the
  // same index.
  std::set<int> Counted;
  for (const TWheelData& W : In.Recognised)
    if (W.car > 0 && Counted.insert(W.car).second) {
      C.CountedWagonTypes.push_back(TypeName ? TypeName(W.wagtype) : std::string());
      C.CountedWagonTypeIds.push_back(W.wagtype);
    }
  C.WagonsCounted = static_cast<int>(Counted.size());
  C.GeneratedWagonType = In.GeneratedWagonType;
  if (TypeName && In.GeneratedWagonType >= 0)
    C.GeneratedWagonTypeName = TypeName(In.GeneratedWagonType);
  C.RecognitionRan = In.RecognitionRan;
  C.SpeedMeasured = In.SpeedMeasured;
  C.DiametersMeasured = In.DiametersMeasured;

  // Needs Pairs and DiametersMeasured filled in above; called earlier it would find nothing to
  // summarise.
  AddErrorSummary(C);
  C.AverageSpeed = MeasuredIf(In.SpeedMeasured, In.AverageSpeed);
  C.TrueSpeed = TrueMeanSpeed(In.TrueTravel, In.Speed);
  return C;
}

bool SpeedMeasured(const TPipelineController& Controller, int c) {
  return Controller.StageSucceeded(c, stSpeed);
}

bool TrainAccepted(const TPipelineController& Controller, int c) {
  const std::optional<TRecognitionOutcome>& R = Controller.Task[c].Recognition;
  // R is tested before it is dereferenced, and a stage that succeeded with a train not accepted
  // still gives false.
  return Controller.StageSucceeded(c, stRecognize) && R && R->Accepted();
}

// The diameter stage measures the wheels of an accepted train only: a train not accepted has
// none, whatever that stage's outcome.
bool DiametersMeasured(const TPipelineController& Controller, int c) {
  return TrainAccepted(Controller, c) && Controller.StageSucceeded(c, stDiameter);
}

TCompareInput CompareInputOf(const TPipelineController& Controller, int c, bool Precise) {
  const TTaskResults& T = Controller.Task[c];
  TCompareInput In;
  In.Ideal = Controller.IdealWheels(c);
  // Before recognition has run the task's list still holds the ideal wheels: nothing recognised.
  In.RecognitionRan = Controller.StageCompleted(c, stRecognize);
  if (In.RecognitionRan) In.Recognised = WheelsOf(T.Wheels.get());
  In.SpeedMeasured = SpeedMeasured(Controller, c);
  In.DiametersMeasured = DiametersMeasured(Controller, c);
  // The precise list belongs to the last diameter stage only when that stage ended.
  if (Precise && Controller.StageSucceeded(c, stDiameter) &&
      T.PreciseWheels.size() == In.Recognised.size()) {
    // The equal sizes checked above let the two lists be matched by index. Each wheel is replaced
    // and its way of measurement appended, so Measured runs parallel to Recognised, as MakePair
    // expects.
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

// A recognised wheel is either paired or a phantom, so the sum is the number of wheels recognised;
// the ideal train plays no part in it. Two empty channels have equal counts and are therefore
// excluded first.
bool ChannelsAgree(const TChannelComparison& Left, const TChannelComparison& Right) {
  return !NothingRecognised(Left, Right) &&
         Left.FoundAxles + Left.PhantomAxles == Right.FoundAxles + Right.PhantomAxles &&
         Left.WagonsCounted == Right.WagonsCounted;
}

bool NothingRecognised(const TChannelComparison& Left, const TChannelComparison& Right) {
  return Left.FoundAxles + Left.PhantomAxles == 0 && Right.FoundAxles + Right.PhantomAxles == 0;
}

}  // namespace orvo
