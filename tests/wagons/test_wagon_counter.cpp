#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "diagnostics/executable_path.h"
#include "train_fixtures.h"

namespace orvo {
namespace {

using test::AddType;
using test::MarkWagons;
using test::SequenceWithGaps;
using test::VirtualTrainGaps;
using test::VirtualWagonMM;

// The last value is 1.55, a tenth of the 15.5 mm a pixel at which the virtual train fits its type.
const TCountingParameters kDefault{wrmAbsolute, 60, 93.0 / 60};
// The shipped catalogue's index of the virtual train's wagon (index 0 is "no type").
constexpr int kVirtualType = 1;

std::unique_ptr<TIdWagArray> ShippedCatalogue() {
  auto Ideal = std::make_unique<TIdWagArray>();
  ReadWagonCatalogue(*Ideal, (RunningExecutablePath().parent_path() / "vag.dat").string());
  return Ideal;
}

// Every entry in a wagon of catalogue type Type, wagons numbered 1.., axles 1..4.
void ExpectFourAxleWagons(const TSearch& S, int Wagons, int Type) {
  ASSERT_EQ(S.Count(), 4 * Wagons);
  EXPECT_EQ(S.RedWheelsCount(), 0);
  EXPECT_EQ(S.WagCount(), Wagons);
  for (int i = 0; i < S.Count(); ++i) {
    EXPECT_EQ(S.K[i].wag, i / 4 + 1) << i;
    EXPECT_EQ(S.K[i].axl, i % 4 + 1) << i;
    EXPECT_EQ(S.K[i].axl_count, 4) << i;
    EXPECT_EQ(S.K[i].wag_type, Type) << i;
  }
}

TEST(WagonCounter, TheVirtualTrainWithItsOnlyType) {
  TIdWagArray Ideal;
  AddType(Ideal, 0, VirtualWagonMM());
  for (TWagRecognizeMethod Method : {wrmRelative, wrmAbsolute, wrmOnlyAbsolute}) {
    auto S = SequenceWithGaps(VirtualTrainGaps(7));
    EXPECT_TRUE(S->WagCounter({Method, 60, 1.55}, Ideal)) << Method;
    ExpectFourAxleWagons(*S, 7, 0);
  }
}

TEST(WagonCounter, TheVirtualTrainWithTheShippedCatalogue) {
  const auto Ideal = ShippedCatalogue();
  auto S = SequenceWithGaps(VirtualTrainGaps(7));
  EXPECT_TRUE(S->WagCounter(kDefault, *Ideal));
  ExpectFourAxleWagons(*S, 7, kVirtualType);
  EXPECT_EQ(S->K[0].wag_typeDB, 0);
  EXPECT_EQ(S->TrainType(), ttFreightWagons);
  // A full match scores (n - 1) / n here, not 1: seven wagons have 28 axles and so n = 27 gaps.
  EXPECT_NEAR(S->CalculateRecognitionCorrelation(*Ideal), 26.0 / 27, 1e-6);

  // The scale-free counting alone finds the wagons; without millimetres its re-choice of the
  // types goes by the catalogue's smallest distances (the tank wagon, index 4), and the run
  // scale then restores them.
  auto Angles = SequenceWithGaps(VirtualTrainGaps(7));
  EXPECT_TRUE(Angles->RecognizeByAngles(kDefault, *Ideal));
  Angles->CountWagons();
  ExpectFourAxleWagons(*Angles, 7, 4);
  Angles->RefineTypesByLengths(kDefault, *Ideal);
  ExpectFourAxleWagons(*Angles, 7, kVirtualType);
}

TEST(WagonCounter, ShortSequencesAndUnknownMethods) {
  const auto Ideal = ShippedCatalogue();
  TSearch Empty;
  EXPECT_FALSE(Empty.WagCounter(kDefault, *Ideal));
  EXPECT_EQ(Empty.WagCount(), 0);
  auto Three = SequenceWithGaps({120, 735});
  EXPECT_FALSE(Three->WagCounter(kDefault, *Ideal));
  EXPECT_EQ(Three->RedWheelsCount(), 3);

  auto S = SequenceWithGaps(VirtualTrainGaps(2));
  MarkWagons(*S, {4, 4}, 2);
  EXPECT_FALSE(S->WagCounter({static_cast<TWagRecognizeMethod>(3), 60, 1.55}, *Ideal));
  EXPECT_EQ(S->K[5].axl, 2);  // marks untouched ...
  EXPECT_EQ(S->K[5].wag_type, 2);
  EXPECT_EQ(S->WagCount(), 2);  // ... and counted
  EXPECT_THROW(S->WagCounter({wrmAbsolute, 5, 1.55}, *Ideal), std::invalid_argument);
}

TEST(WagonCounter, OddAxleCountsAreNeverConsistent) {
  TIdWagArray Ideal;
  // This type has two axles, and the train below fits two such wagons coupled: 1000, 500 + 500 and
  // 1000 mm. An exact fit in length is not enough for WagCounter to return true.
  AddType(Ideal, 0, {500, 1000, 500});
  auto S = SequenceWithGaps({1000 / 15.5, 1000 / 15.5, 1000 / 15.5});
  EXPECT_FALSE(S->WagCounter({wrmOnlyAbsolute, 60, 1.55}, Ideal));
}

TEST(WagonCounter, EqualLengthMismatchesLeaveTheLaterType) {
  TIdWagArray Ideal;
  AddType(Ideal, 0, VirtualWagonMM());
  AddType(Ideal, 10, VirtualWagonMM());
  auto S = SequenceWithGaps(VirtualTrainGaps(1));
  S->ResetWagonMarks();
  // PlaceWagons works on millimetres, so they are set by hand. At 15.5 the gaps equal the
  // distances exactly (735 * 15.5 = 11392.5), both types have mismatch 0, and the second replaces
  // the first.
  for (int i = 0; i < 4; ++i) S->K[i].delta_mm = S->K[i].Delta * 15.5;
  S->PlaceWagons(500000.0, 8, Ideal);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(S->K[i].wag_type, 1) << i;
    EXPECT_EQ(S->K[i].wag_typeDB, 10) << i;
    EXPECT_EQ(S->K[i].axl, i + 1);
  }
  EXPECT_EQ(S->K[0].Dmin, 0.0);
}

TEST(WagonCounter, WithEqualOutcomesTheSmallestDiameterWins) {
  TIdWagArray Ideal;
  AddType(Ideal, 0, {100, 1000, 1000, 1000, 100});
  auto S = SequenceWithGaps({60, 60, 60});  // equal gaps: every correlation is 1.0
  EXPECT_TRUE(S->RecognizeByLengths(kDefault, Ideal));
  // Equal gaps stay equal at any scale, so the score cannot separate the diameters; the result is
  // 930 / 55 and not the default 930 / 60 = 15.5.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(S->K[i].delta_mm, std::fabs(S->K[i].Delta * (930.0 / 55)));
}

TEST(WagonCounter, TheLargestDiameterIsTriedToo) {
  TIdWagArray Ideal;
  AddType(Ideal, 0, VirtualWagonMM());
  // Gaps of 11,900 pixels: only at 930 / 65 mm a pixel (the largest diameter tried, m + 5) is
  // the wagon's length mismatch below the bound of 500,000 mm; every smaller diameter places
  // nothing and leaves four red wheels.
  auto S = SequenceWithGaps({11900, 11900, 11900});
  EXPECT_TRUE(S->RecognizeByLengths(kDefault, Ideal));
  EXPECT_EQ(S->RedWheelsCount(), 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(S->K[i].axl, i + 1) << i;
    EXPECT_EQ(S->K[i].delta_mm, std::fabs(S->K[i].Delta * (930.0 / 65))) << i;
  }
}

TEST(WagonCounter, EqualConsecutiveAnglesAreNoCandidate) {
  TIdWagArray Ideal;
  AddType(Ideal, 0, {100, 1000, 1000, 1000, 100});  // angles of 45 degrees
  // Equal gaps: the angles of entries 0 and 1 are both 45 degrees. A candidate needs a larger
  // angle followed by a smaller one, so entry 0 is none and no wagon starts there (entry 1, with
  // the last entry's angle 0 after it, is one, but no four axles start at it).
  auto S = SequenceWithGaps({60, 60, 60});
  EXPECT_FALSE(S->RecognizeByAngles(kDefault, Ideal));
  EXPECT_EQ(S->RedWheelsCount(), 4);
}

TEST(WagonCounter, TheLastInnerGapCountsInTheLengthMismatch) {
  // Two types that differ only in their last inner gap; the gaps are the first type's. Were the
  // last gap left out, both would cost 0 and the later type would take the equal placement.
  TIdWagArray Ideal;
  AddType(Ideal, 0, VirtualWagonMM());
  AddType(Ideal, 10, {1891, 1860, 11392.5, 2600, 1891});
  auto S = SequenceWithGaps(VirtualTrainGaps(1));
  S->ResetWagonMarks();
  for (int i = 0; i < 4; ++i) S->K[i].delta_mm = S->K[i].Delta * 15.5;
  EXPECT_EQ(S->LengthMismatch(0, 4, 1, Ideal), 740);
  S->PlaceWagons(500000.0, 8, Ideal);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(S->K[i].wag_type, 0) << i;
}

TEST(WagonCounter, SixAxleAnglesKeepTheEarlierOfEqualTypes) {
  TIdWagArray Ideal;
  const std::vector<double> Six = {1480, 1750, 1750, 8370, 1750, 1750, 1480};
  AddType(Ideal, 0, Six);
  AddType(Ideal, 10, Six);
  // Gaps far beyond any catalogue length: the lengths place nothing, the angles do.
  auto S = SequenceWithGaps({175000, 175000, 837000, 175000, 175000});
  // The gaps are the type's inner distances times 100, and angles depend on ratios alone: 837000 /
  // 175000 equals 8370 / 1750. On a tie the first type stays, unlike in PlaceWagons.
  EXPECT_TRUE(S->WagCounter(kDefault, Ideal));
  EXPECT_EQ(S->WagCount(), 1);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(S->K[i].axl, i + 1);
    EXPECT_EQ(S->K[i].wag_type, 0) << i;
  }
}

TEST(WagonCounter, BestTypeByRelativeErrors) {
  TIdWagArray Ideal;
  AddType(Ideal, 0, {100, 1860, 11392, 1700, 100});  // D[3] is not used for four axles
  AddType(Ideal, 0, {100, 2000, 11000, 2000, 100});
  AddType(Ideal, 0, {100, 1750, 1750, 8000, 1700, 1600, 100});
  auto S = SequenceWithGaps(std::vector<double>(9, 1));
  MarkWagons(*S, {4, 6});
  const double m[9] = {1900, 11000, 1800, 400, 1700, 1800, 8100, 1750, 1650};
  for (int i = 0; i < 9; ++i) S->K[i].delta_mm = m[i];
  double E = 0;
  EXPECT_EQ(S->BestWagonType(0, E, Ideal), 0);
  // The first three terms are relative errors of single gaps, such as 1900 against 1860. The last
  // one takes the mean of the outer gaps, 1850, against 1860. The other four-axle type comes to
  // 0.05 + 0 + 0.1 + 0.075 = 0.225, well above this 0.094.
  EXPECT_EQ(E, 40.0 / 1860 + 392.0 / 11392 + 60.0 / 1860 + 10.0 / 1860);
  EXPECT_EQ(S->BestWagonType(4, E, Ideal), 2);
  // m[3] is compared with D[2], not D[4].
  EXPECT_EQ(E, 50.0 / 1750 + 50.0 / 1750 + 100.0 / 8000 + 0.0 / 1750 + 50.0 / 1600);
  // Delta[5] is the divisor of the last six-axle term, so a zero there has to throw.
  Ideal.Items[2].Delta[5] = 0;
  EXPECT_THROW(S->BestWagonType(4, E, Ideal), std::domain_error);
  S->K[4].axl_count = 5;  // no formula for five axles
  EXPECT_EQ(S->BestWagonType(4, E, Ideal), -1);
}

TEST(WagonCounter, RefineTypesWithTheRunScale) {
  const auto Ideal = ShippedCatalogue();
  auto S = SequenceWithGaps(VirtualTrainGaps(2));
  // The marks start with type 2, so ending at type 1 shows that the type was chosen again from the
  // lengths.
  MarkWagons(*S, {4, 4}, 2);
  S->RefineTypesByLengths(kDefault, *Ideal);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(S->K[i].wag_type, kVirtualType) << i;
    EXPECT_EQ(S->K[i].wag_typeDB, 0) << i;
    EXPECT_EQ(S->K[i].delta_mm, S->K[i].Delta * 15.5) << i;
  }
  EXPECT_EQ(S->K[0].Dmin, 0.5 / 11393);  // 735 pixels are 11392.5 mm
  MarkWagons(*S, {4, 4}, 2);
  S->K[3].axl = 0;  // not consistent: nothing
  S->RefineTypesByLengths(kDefault, *Ideal);
  EXPECT_EQ(S->K[0].wag_type, 2);
}

}  // namespace
}  // namespace orvo
