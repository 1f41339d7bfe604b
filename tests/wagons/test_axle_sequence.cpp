#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "shell/owned_list.h"
#include "wagons/axle_sequence.h"

namespace orvo {
namespace {

// A sequence of axles at the given frames, each detected from kadr - 2 to kadr + 2.
std::unique_ptr<TSearch> AtFrames(std::initializer_list<int> Frames) {
  auto S = std::make_unique<TSearch>();
  for (int f : Frames) S->Append(TKadr{.kadr = f, .kadr_start = f - 3, .kadr_stop = f + 2});
  return S;
}

void SetAxles(TSearch& S, std::initializer_list<int> Axles) {
  int i = 0;
  for (int a : Axles) S.K[i++].axl = a;
}

TKadrInfoArray Travel(int Frames, double PerFrame) {
  TKadrInfoArray KI;
  for (int i = 0; i < Frames; ++i) KI.ki.push_back(TKadrInfo{.Delta = PerFrame * i, .Index = i});
  KI.realcount = Frames;
  return KI;
}

TEST(AxleSequence, ConstructionCopyingAndTheGaps) {
  const TSearch Empty(Travel(10, 7));
  EXPECT_EQ(Empty.Count(), 0);
  EXPECT_EQ(Empty.WagCount(), 0);
  EXPECT_EQ(Empty.K[1023].kadr, 0);

  auto S = AtFrames({10, 20, 40});
  S->CalculateDelta(TKadrInfoArray{});  // no table: frames
  EXPECT_EQ(S->K[0].Delta, 10.0);
  EXPECT_EQ(S->K[1].Delta, 20.0);
  EXPECT_EQ(S->K[2].Delta, 0.0);
  S->CalculateDelta(Travel(50, -7.5));  // travel in pixels, whatever the direction
  EXPECT_EQ(S->K[0].Delta, 75.0);
  EXPECT_EQ(S->K[1].Delta, 150.0);
  EXPECT_EQ(S->K[2].Delta, 0.0);
  EXPECT_THROW(S->CalculateDelta(Travel(40, 1)), std::out_of_range);  // frame 40 is not in it

  S->K[0].axl = 1;
  S->CountWagons();
  S->PassCmInPixel = 2;
  const TSearch Copy(*S);
  EXPECT_EQ(Copy.Count(), 3);
  EXPECT_EQ(Copy.WagCount(), 1);
  EXPECT_EQ(Copy.K[1].Delta, 150.0);
  EXPECT_EQ(Copy.PassCmInPixel, 0.0);  // the scale fields are not copied
  TSearch Other;
  Other.GruzCmInPixel = 3;
  Other.Assign(*S);
  EXPECT_EQ(Other.Count(), 3);
  EXPECT_EQ(Other.GruzCmInPixel, 3.0);
}

TEST(AxleSequence, AppendStopsAt1024Entries) {
  TSearch S;
  for (int i = 0; i < kMaxKadrs; ++i) ASSERT_TRUE(S.Append(TKadr{.kadr = i}));
  EXPECT_FALSE(S.Append(TKadr{.kadr = 5000}));
  EXPECT_EQ(S.Count(), kMaxKadrs);
  EXPECT_EQ(S.K[1023].kadr, 1023);
  S.Insert(0, 5000);  // full: nothing
  EXPECT_EQ(S.Count(), kMaxKadrs);
  EXPECT_EQ(S.K[0].kadr, 0);
}

TEST(AxleSequence, InsertAndDelete) {
  auto S = AtFrames({10, 20, 40});
  S->CalculateDelta(TKadrInfoArray{});
  S->Insert(1, 20);  // a frame an entry already holds
  S->Insert(4, 50);  // past Count
  S->Insert(-1, 50);
  EXPECT_EQ(S->Count(), 3);

  S->Insert(1, 15);
  ASSERT_EQ(S->Count(), 4);
  EXPECT_EQ(S->K[1].kadr, 15);
  EXPECT_EQ(S->K[1].kadr_start, 14);
  EXPECT_EQ(S->K[1].kadr_stop, 16);
  EXPECT_EQ(S->K[2].kadr, 20);
  EXPECT_EQ(S->K[3].kadr, 40);
  // The gap before the new entry in frames; the new entry's own gap starts at 0.
  EXPECT_EQ(S->K[0].Delta, 5.0);
  EXPECT_EQ(S->K[1].Delta, 0.0);
  EXPECT_EQ(S->K[1].r, 1000.0);
  EXPECT_EQ(S->K[1].angle, std::atan(1000.0) * 57.29577951308232);
  EXPECT_EQ(S->K[0].r, 0.0);
  S->Insert(0, 1);
  EXPECT_EQ(S->K[0].kadr_start, 0);  // never below frame 0

  auto D = AtFrames({10, 20, 40, 70});
  D->CalculateDelta(TKadrInfoArray{});
  D->Delete(7);
  D->Delete(-1);
  EXPECT_EQ(D->Count(), 4);
  D->Delete(1);
  ASSERT_EQ(D->Count(), 3);
  EXPECT_EQ(D->K[1].kadr, 40);
  EXPECT_EQ(D->K[2].kadr, 70);
  EXPECT_EQ(D->K[3].kadr, 0);  // the freed slot is zero again
  EXPECT_EQ(D->K[0].r, 3.0);   // 30 / 10
  D->Delete(2);
  EXPECT_EQ(D->Count(), 2);
  EXPECT_EQ(D->K[2].kadr, 0);
}

TEST(AxleSequence, FindQueries) {
  auto S = AtFrames({10, 20, 30, 40, 60});
  SetAxles(*S, {1, 0, 3, 4, 0});
  S->K[2].wag = 2;
  S->K[3].wag = 2;
  EXPECT_EQ(S->FindBadWheelFrom(0), 1);
  EXPECT_EQ(S->FindBadWheelFrom(2), 4);
  EXPECT_EQ(S->FindBadWheelFrom(9), 9);
  EXPECT_EQ(S->FindGoodWheelFrom(1), 2);
  EXPECT_EQ(S->FindGoodWheelFrom(4), 4);  // none after it: the last index
  EXPECT_THROW(S->FindBadWheelFrom(-1), EListError);
  EXPECT_EQ(S->FindFirstWheel(2), 2);
  EXPECT_EQ(S->FindFirstWheel(7), -1);

  EXPECT_EQ(S->FindWheelAtKadr(15), 0);  // exactly between two entries: the earlier
  EXPECT_EQ(S->FindWheelAtKadr(16), 1);
  EXPECT_EQ(S->FindWheelAtKadr(1000), 4);
  EXPECT_EQ(S->FindWheelAtKadr(-1000), 0);
  EXPECT_EQ(TSearch().FindWheelAtKadr(5), 0);

  EXPECT_EQ(S->FindNearestWheel(0), 1);
  EXPECT_EQ(S->FindNearestWheel(4), 3);
  EXPECT_EQ(S->FindNearestWheel(2), 3);  // equal gaps: the following entry
  EXPECT_EQ(S->FindNearestWheel(3), 2);  // 10 before, 20 after
  EXPECT_THROW(S->FindNearestWheel(5), EListError);
  EXPECT_EQ(AtFrames({10})->FindNearestWheel(0), 0);
}

TEST(AxleSequence, FrameRangesAndRedWheels) {
  auto S = AtFrames({10, 20, 30, 40});
  int A = 0, B = 0;
  S->GetKadrRange(0, 3, A, B, 100);
  EXPECT_EQ(A, 1);
  EXPECT_EQ(B, 98);
  S->GetKadrRange(1, 2, A, B, 100);
  EXPECT_EQ(A, 13);  // kadr_stop of entry 0 plus 1
  EXPECT_EQ(B, 36);  // kadr_start of entry 3 minus 1
  EXPECT_THROW(S->GetKadrRange(5, 3, A, B, 100), EListError);
  EXPECT_THROW(S->GetKadrRange(0, 4, A, B, 100), EListError);

  SetAxles(*S, {1, 0, 0, 4});
  EXPECT_EQ(S->RedWheelsCount(), 2);
  EXPECT_EQ(S->CheckVideoForProblems(), 2);
  EXPECT_EQ(TSearch().RedWheelsCount(), 0);

  int Wheels = -1;
  EXPECT_EQ(S->CheckIntervalForProblems(15, 40, Wheels), 26 + 2);  // 20 and 30 are red
  EXPECT_EQ(Wheels, 2);  // the entry at EndKadr itself is not counted
  EXPECT_EQ(S->CheckIntervalForProblems(5, 10, Wheels), 6);
  EXPECT_EQ(Wheels, 0);
  EXPECT_EQ(S->CheckIntervalForProblems(41, 50, Wheels), 10);
  EXPECT_EQ(Wheels, 0);
  EXPECT_EQ(S->CheckIntervalForProblems(10, 11, Wheels), 2);
  EXPECT_EQ(Wheels, 1);
}

// Wagons of four axles whose first axles carry the given type codes.
std::unique_ptr<TSearch> Train(const std::vector<int>& Codes) {
  auto S = std::make_unique<TSearch>();
  for (int Code : Codes)
    for (int a = 1; a <= 4; ++a) S->Append(TKadr{.wag_typeDB = Code, .axl = a, .axl_count = 4});
  S->CountWagons();
  return S;
}

TEST(AxleSequence, TrainTypeFromTheWagonCodes) {
  struct TCase {
    std::vector<int> Codes;
    TTrainType Type;
  };
  const std::vector<int> Passenger25(25, 10);
  const TCase Cases[] = {
      {{10, 10, 10}, ttFreightWagons},  // fewer than 4 wagons
      {Passenger25, ttFreightWagons},   // more than 24
      {{10, 10, 10, 10, 10, 10, 0, 0}, ttElectroWagons},
      {{10, 10, 10, 10, 10, 10, 10, 0, 0}, ttPassangerWagons},              // odd F + P
      {{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0, 0}, ttPassangerWagons},  // F + P above 10
      {{0, 0, 10, 10}, ttFreightWagons},                                    // P <= F
      {{20, 10, 0, 0}, ttFreightWagons},  // an electric car, F > P
      {{20, 10, 10, 0}, ttPassangerWagons},
      {{20, 20, 20, 20}, ttPassangerWagons},
      {{5, 5, 5, 5}, ttFreightWagons},
  };
  for (const TCase& C : Cases) {
    auto S = Train(C.Codes);
    EXPECT_EQ(S->WagCount(), static_cast<int>(C.Codes.size()));
    EXPECT_EQ(S->TrainType(), C.Type) << C.Codes.size();
  }
  EXPECT_EQ(Train({10, 10, 10, 10, 10, 10, 0, 0})->DBTrainType(), dttElectroWagons);
  EXPECT_EQ(Train({0, 0, 0, 0})->DBTrainType(), dttFreightWagons);
  EXPECT_EQ(Train({20, 10, 10, 0})->DBTrainType(), dttPassangerWagons);
}

}  // namespace
}  // namespace orvo
