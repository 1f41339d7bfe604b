#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "train_fixtures.h"

namespace orvo {
namespace {

using test::AddType;
using test::MarkWagons;
using test::SequenceWithGaps;

constexpr double kDeg = 57.29577951308232;

std::vector<int> Axles(const TSearch& S) {
  std::vector<int> A;
  for (int i = 0; i < S.Count(); ++i) A.push_back(S.K[i].axl);
  return A;
}

TEST(WagonMarks, ResetClearsTheMarksAndSetsTheGapRatios) {
  auto S = SequenceWithGaps({10, -20, 0.05, 40});
  MarkWagons(*S, {4}, 3);
  S->K[0].wag = 2;
  S->ResetWagonMarks();
  const double Ratios[5] = {2, 10000, 10000, 0, 0};  // a gap under 0.1, negative ones too
  for (int i = 0; i < 5; ++i) {
    const TKadr& K = S->K[i];
    EXPECT_EQ(K.r, Ratios[i]) << i;
    EXPECT_EQ(K.angle, std::atan(Ratios[i]) * kDeg) << i;
    EXPECT_EQ(K.wag, 0);
    EXPECT_EQ(K.wag_type, 0);
    EXPECT_EQ(K.wag_typeDB, -1);
    EXPECT_EQ(K.axl, 0);
    EXPECT_EQ(K.axl_count, 0);
    EXPECT_EQ(K.Dmin, 1e20);
  }
}

TEST(WagonMarks, BrokenWagonsAreDroppedAndTheRestNumbered) {
  TIdWagArray Ideal;
  AddType(Ideal, 0, {1, 2, 3, 4, 5});
  AddType(Ideal, 10, {1, 2, 3, 4, 5});
  auto S = SequenceWithGaps(std::vector<double>(9, 10));
  MarkWagons(*S, {4, 4, 2}, 1);  // an intact wagon, a wagon losing its third axle, two axles
  S->K[6].axl = 0;
  S->K[8].wag_type = S->K[9].wag_type = 0;
  S->K[10].axl = 5;  // the slot after the last entry
  S->NumberWagons(Ideal);
  EXPECT_EQ(Axles(*S), (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0, 1, 2}));
  const int Wag[10] = {1, 1, 1, 1, 0, 0, 0, 0, 2, 2};
  const int TypeDB[10] = {10, 10, 10, 10, -1, -1, -1, -1, -1, -1};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(S->K[i].wag, Wag[i]) << i;
    EXPECT_EQ(S->K[i].wag_typeDB, TypeDB[i]) << i;
  }
  EXPECT_EQ(S->K[4].wag_type, 1);  // a broken start keeps its type ...
  EXPECT_EQ(S->K[4].axl_count, 0);
  EXPECT_EQ(S->K[4].Dmin, 1e20);
  EXPECT_EQ(S->K[5].wag_type, -1);  // ... the other axles are dropped
  EXPECT_EQ(S->K[10].axl, 0);

  auto Short = SequenceWithGaps({10, 10});  // a wagon of four axles that reaches past the end
  MarkWagons(*Short, {3});
  Short->K[0].axl_count = Short->K[1].axl_count = Short->K[2].axl_count = 4;
  Short->DropBrokenWagons(Ideal);
  EXPECT_EQ(Axles(*Short), (std::vector<int>{0, 0, 0}));

  auto Unknown = SequenceWithGaps({10, 10, 10});
  MarkWagons(*Unknown, {4}, 7);  // a type the catalogue of two does not have
  EXPECT_THROW(Unknown->DropBrokenWagons(Ideal), std::out_of_range);
  MarkWagons(*Unknown, {4}, -1);
  EXPECT_THROW(Unknown->NumberWagons(Ideal), std::out_of_range);
}

TEST(WagonMarks, Consistency) {
  struct TCase {
    std::vector<int> Wagons;
    int Red;  // entry made red, -1 for none
    bool Consistent;
  };
  const TCase Cases[] = {
      {{4, 4}, -1, true},  {{4, 4}, 5, false},  {{6}, -1, true}, {{5}, -1, false},
      {{2, 4}, -1, false}, {{8, 12}, -1, true}, {{}, -1, true},
  };
  for (const TCase& C : Cases) {
    int n = 0;
    for (int a : C.Wagons) n += a;
    auto S = std::make_unique<TSearch>();
    for (int i = 0; i < n; ++i) S->Append(TKadr{});
    MarkWagons(*S, C.Wagons);
    if (C.Red >= 0) S->K[C.Red].axl = 0;
    EXPECT_EQ(S->CheckingConsistency(), C.Consistent) << n << " " << C.Red;
  }
}

TEST(WagonMarks, DoubleDetectionsAndFalloutsTurnRed) {
  auto S = SequenceWithGaps({5, 0.5, 7, 0.9, 3, 0.2});
  MarkWagons(*S, {4, 3});
  S->MarkNonUniqWheels();
  EXPECT_EQ(Axles(*S), (std::vector<int>{1, 0, 3, 0, 1, 0, 3}));
  MarkWagons(*S, {7});  // one wagon over all entries: nothing changes
  S->MarkNonUniqWheels();
  EXPECT_EQ(Axles(*S), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

  auto F = SequenceWithGaps({1, 1, 1, 1, 1});
  MarkWagons(*F, {4, 2});
  const double MM[6][2] = {{100, 300}, {1, 1}, {100, 400}, {10, 1000}, {0.5, 1000}, {0, 0}};
  for (int i = 0; i < 6; ++i) F->K[i].delta_mm = MM[i][0], F->K[i].IdealLength = MM[i][1];
  F->CheckingOnFalloutOfWagBetween();
  // Entry 2 (a quarter of its ideal gap) takes its neighbours along; entry 3, red by then, is
  // not looked at; entry 4's gap is too small to count.
  EXPECT_EQ(Axles(*F), (std::vector<int>{1, 0, 0, 0, 1, 2}));
}

TEST(WagonMarks, RedWheelsSpreadToTheNeighbouringBogies) {
  auto S = SequenceWithGaps(std::vector<double>(12, 10));
  MarkWagons(*S, {4, 4}, 2);
  MarkWagons(*S, {4}, 2, 9);
  S->K[8] = TKadr{.kadr = 90, .wag_typeDB = -1, .Dmin = 1e20};  // a red wheel between wagons
  for (int i = 0; i < 13; ++i) S->K[i].wag_typeDB = 20;
  S->SpreadRedWheels();
  EXPECT_EQ(Axles(*S), (std::vector<int>{1, 2, 3, 4, 1, 2, 0, 0, 0, 0, 0, 3, 4}));
  for (int i : {6, 7, 9, 10}) {
    EXPECT_EQ(S->K[i].wag_type, 0) << i;
    EXPECT_EQ(S->K[i].wag_typeDB, -1) << i;
    EXPECT_EQ(S->K[i].axl_count, 4) << i;  // kept
  }
  EXPECT_EQ(S->K[5].wag_typeDB, 20);

  auto First = SequenceWithGaps(std::vector<double>(7, 10));
  MarkWagons(*First, {4, 4});
  First->K[0].axl = 0;
  First->SpreadRedWheels();
  EXPECT_EQ(Axles(*First), (std::vector<int>{0, 0, 0, 0, 0, 0, 3, 4}));

  auto Last = SequenceWithGaps(std::vector<double>(7, 10));
  MarkWagons(*Last, {4, 4});
  Last->K[7].axl = 0;
  Last->SpreadRedWheels();
  EXPECT_EQ(Axles(*Last), (std::vector<int>{1, 2, 3, 4, 1, 2, 0, 0}));

  // A full sequence: the forward walk stops at the end of the 1024 entries.
  auto Full = SequenceWithGaps(std::vector<double>(kMaxKadrs - 1, 10));
  MarkWagons(*Full, std::vector<int>(kMaxKadrs / 4, 4));
  Full->K[1021].axl = 0;
  Full->SpreadRedWheels();
  const std::vector<int> A = Axles(*Full);
  EXPECT_EQ(std::vector<int>(A.end() - 8, A.end()), (std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0}));
}

TEST(WagonMarks, IdealTrainOfTwoCoupledWagons) {
  TIdWagArray Ideal;
  AddType(Ideal, 0, {100, 200, 300, 400, 500});
  auto S = SequenceWithGaps(std::vector<double>(7, 10));
  MarkWagons(*S, {4, 4});
  S->MakeIdealTrain(Ideal);
  const double Expected[8] = {200, 300, 400, 500 + 100, 200, 300, 400, 500};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(S->K[i].IdealLength, Expected[i]) << i;

  S->K[5].axl = 0;  // a red wheel inside the second wagon gets no ideal gap
  S->MakeIdealTrain(Ideal);
  EXPECT_EQ(S->K[5].IdealLength, 0.0);
  EXPECT_EQ(S->K[6].IdealLength, 400.0);

  auto Three = SequenceWithGaps({1, 1});
  Three->K[0].IdealLength = 7;
  Three->MakeIdealTrain(Ideal);
  EXPECT_EQ(Three->K[0].IdealLength, 7.0);  // fewer than 4 entries: nothing
  MarkWagons(*S, {4, 4}, 1);
  EXPECT_THROW(S->MakeIdealTrain(Ideal), std::out_of_range);
}

TEST(WagonMarks, MorePerfectTypesFromTheNeighbouringGaps) {
  TIdWagArray Ideal;
  AddType(Ideal, 0, {100, 200, 300, 400, 500});
  AddType(Ideal, 10, {100, 210, 300, 400, 500});
  AddType(Ideal, 20, {100, 210, 300, 400, 500});  // as cheap as the one before it
  auto S = SequenceWithGaps(std::vector<double>(7, 10));
  MarkWagons(*S, {4, 4}, 0);
  const double MM[8] = {200, 300, 400, 600, 210, 300, 400, 0};
  for (int i = 0; i < 8; ++i) S->K[i].delta_mm = MM[i];
  S->K[7].Dmin = 9;
  EXPECT_TRUE(S->MakeMorePerfect(Ideal));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(S->K[i].wag_type, 0) << i;
  for (int i = 4; i < 8; ++i) {
    EXPECT_EQ(S->K[i].wag_type, 1) << i;
    EXPECT_EQ(S->K[i].wag_typeDB, 10) << i;
  }
  // The junction gap before the second wagon uses the first wagon's front overhang: 600 against
  // 100 + 100.
  EXPECT_EQ(S->K[3].Dmin, 20.0);
  EXPECT_EQ(S->K[4].Dmin, 0.0);
  EXPECT_EQ(S->K[7].Dmin, 9.0);  // the gap after the last axle is not used
  EXPECT_FALSE(S->MakeMorePerfect(Ideal));

  MarkWagons(*S, {8}, 0);  // one wagon over all entries: nothing
  EXPECT_FALSE(S->MakeMorePerfect(Ideal));
}

TEST(WagonMarks, RecognitionCorrelation) {
  TIdWagArray Ideal;
  AddType(Ideal, 0, {100, 200, 300, 400, 500});
  auto S = SequenceWithGaps(std::vector<double>(7, 10));
  MarkWagons(*S, {4, 4});
  const double Ideals[7] = {200, 300, 400, 600, 200, 300, 400};
  for (int i = 0; i < 7; ++i) S->K[i].delta_mm = 2 * Ideals[i];
  EXPECT_NEAR(S->CalculateRecognitionCorrelation(Ideal), 6.0 / 7, 1e-12);
  EXPECT_EQ(S->K[3].IdealLength, 600.0);  // refreshed
  for (int i = 0; i < 7; ++i) S->K[i].delta_mm = 555;
  EXPECT_EQ(S->CalculateRecognitionCorrelation(Ideal), 1.0);
  S->K[2].delta_mm = std::numeric_limits<double>::infinity();
  EXPECT_EQ(S->CalculateRecognitionCorrelation(Ideal), 0.0);
  S->K[2].delta_mm = 555;
  S->K[6].axl = 0;
  EXPECT_EQ(S->CalculateRecognitionCorrelation(Ideal), 0.0);
  auto Three = SequenceWithGaps({10, 10});
  MarkWagons(*Three, {3});
  EXPECT_EQ(Three->CalculateRecognitionCorrelation(Ideal), 0.0);
}

}  // namespace
}  // namespace orvo
