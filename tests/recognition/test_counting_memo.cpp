// The remembered wagon countings of a matching run: a fresh sequence with the gaps of one counted
// before takes exactly what the counting itself would have written, whatever else its entries
// hold; a sequence that is not fresh, or other parameters, are counted anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "diagnostics/executable_path.h"
#include "recognition/counting_memo.h"
#include "wagons/wagon_catalogue.h"

namespace orvo {
namespace {

// Axle gaps of wagons (pixels at 60 px wheels: 120, 735, 120 within, 244 between), damaged by
// Noise on every third gap so that some wagons are not recognised.
std::unique_ptr<TSearch> Sequence(int Wagons, double Noise, int FirstFrame, double Xcenter) {
  auto S = std::make_unique<TSearch>();
  const double Gaps[4] = {120, 735, 120, 244};
  const int Axles = 4 * Wagons;
  for (int i = 0; i < Axles; ++i) {
    TKadr K;
    K.kadr = FirstFrame + 10 * i;
    K.kadr_start = K.kadr - 3;
    K.kadr_stop = K.kadr + 4;
    K.Xcenter = Xcenter + i % 3;
    K.Delta = i < Axles - 1 ? Gaps[i % 4] + (i % 3 == 2 ? Noise : 0) : 0;
    S->Append(K);
  }
  return S;
}

void ExpectSameEntries(const TSearch& A, const TSearch& B) {
  ASSERT_EQ(A.Count(), B.Count());
  EXPECT_EQ(A.WagCount(), B.WagCount());
  // Every slot byte for byte, the ones past the sequence included.
  for (int i = 0; i < kMaxKadrs; ++i) {
    const TKadr &a = A.K[i], &b = B.K[i];
    ASSERT_TRUE(a.kadr == b.kadr && a.kadr_start == b.kadr_start && a.kadr_stop == b.kadr_stop &&
                std::memcmp(&a.Diameter, &b.Diameter, sizeof(double)) == 0 &&
                std::memcmp(&a.Xcenter, &b.Xcenter, sizeof(double)) == 0 &&
                std::memcmp(&a.Delta, &b.Delta, sizeof(double)) == 0 &&
                std::memcmp(&a.delta_mm, &b.delta_mm, sizeof(double)) == 0 &&
                std::memcmp(&a.IdealLength, &b.IdealLength, sizeof(double)) == 0 &&
                std::memcmp(&a.angle, &b.angle, sizeof(double)) == 0 &&
                std::memcmp(&a.r, &b.r, sizeof(double)) == 0 && a.wag == b.wag &&
                a.wag_type == b.wag_type && a.wag_typeDB == b.wag_typeDB && a.axl == b.axl &&
                a.axl_count == b.axl_count && std::memcmp(&a.Dmin, &b.Dmin, sizeof(double)) == 0 &&
                a.old == b.old && a.flag == b.flag)
        << "slot " << i;
  }
}

TEST(CountingMemo, ARepeatedSequenceTakesTheCountingsOwnMarks) {
  TIdWagArray Ideal;
  ReadWagonCatalogue(Ideal, (RunningExecutablePath().parent_path() / "vag.dat").string());
  struct TCase {
    int Wagons;
    double Noise;
    TWagRecognizeMethod Method;
  };
  // Accepted by lengths, by angles after the lengths failed, and not accepted at all.
  std::vector<bool> Results;
  for (const TCase c :
       {TCase{7, 0, wrmAbsolute}, TCase{3, 400, wrmAbsolute}, TCase{3, 400, wrmOnlyAbsolute},
        TCase{2, 3000, wrmRelative}, TCase{1, 0, wrmAbsolute}}) {
    const TCountingParameters Parameters{c.Method, 60, 93.0 / 60};
    TCountingMemo Memo;
    auto First = Sequence(c.Wagons, c.Noise, 5, 150);
    auto Direct = Sequence(c.Wagons, c.Noise, 5, 150);
    const bool Expected = Direct->WagCounter(Parameters, Ideal);
    Results.push_back(Expected);
    EXPECT_EQ(Memo.Count(*First, Parameters, Ideal), Expected);
    ExpectSameEntries(*First, *Direct);

    // The same gaps at other frames and columns: the remembered marks, its own frames.
    auto Again = Sequence(c.Wagons, c.Noise, 40, 170);
    auto AgainDirect = Sequence(c.Wagons, c.Noise, 40, 170);
    EXPECT_EQ(AgainDirect->WagCounter(Parameters, Ideal), Expected);
    EXPECT_EQ(Memo.Count(*Again, Parameters, Ideal), Expected);
    ExpectSameEntries(*Again, *AgainDirect);
    EXPECT_EQ(Memo.Counted(), 1);
    EXPECT_EQ(Memo.Reused(), 1);

    // Counted once already: not fresh, counted again as the counting itself would.
    EXPECT_FALSE(TCountingMemo::IsFresh(*Again));
    EXPECT_EQ(Memo.Count(*Again, Parameters, Ideal), AgainDirect->WagCounter(Parameters, Ideal));
    ExpectSameEntries(*Again, *AgainDirect);
    EXPECT_EQ(Memo.Counted(), 2);
  }
  EXPECT_NE(std::count(Results.begin(), Results.end(), true), 0);
  EXPECT_NE(std::count(Results.begin(), Results.end(), false), 0);
}

TEST(CountingMemo, OtherGapsOrParametersAreCountedAnew) {
  TIdWagArray Ideal;
  ReadWagonCatalogue(Ideal, (RunningExecutablePath().parent_path() / "vag.dat").string());
  TCountingMemo Memo;
  const TCountingParameters Absolute{wrmAbsolute, 60, 93.0 / 60};
  Memo.Count(*Sequence(3, 0, 5, 150), Absolute, Ideal);
  Memo.Count(*Sequence(3, 1e-9, 5, 150), Absolute, Ideal);  // one gap a hair longer
  Memo.Count(*Sequence(4, 0, 5, 150), Absolute, Ideal);     // one more wagon
  Memo.Count(*Sequence(3, 0, 5, 150), TCountingParameters{wrmOnlyAbsolute, 60, 93.0 / 60}, Ideal);
  Memo.Count(*Sequence(3, 0, 5, 150), TCountingParameters{wrmAbsolute, 61, 93.0 / 60}, Ideal);
  TIdWagArray Other = Ideal;
  Memo.Count(*Sequence(3, 0, 5, 150), Absolute, Other);
  EXPECT_EQ(Memo.Counted(), 6);
  EXPECT_EQ(Memo.Reused(), 0);
  // A counting that raises its failure is not remembered, and raises it again.
  const TCountingParameters NoScale{wrmAbsolute, 5, 93.0 / 5};
  EXPECT_THROW(Memo.Count(*Sequence(3, 0, 5, 150), NoScale, Ideal), std::invalid_argument);
  EXPECT_THROW(Memo.Count(*Sequence(3, 0, 5, 150), NoScale, Ideal), std::invalid_argument);
}

}  // namespace
}  // namespace orvo
