/*
 * Checks how a table of per-frame candidates becomes a sequence of axles. The tests write the
 * table as a pattern of ones and zeros, hand it with a column span and a travel table, which may
 * be empty, to MakeSearchFromKadrs or FillSearchFromKadrs, and read the axle slots back. A closed
 * run of ones gives one axle, placed at the frame whose centre lies nearest the middle of the
 * span, and Delta holds the distance to the next axle. The last test refills a used sequence and
 * compares it with a fresh one.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "recognition/search_builder.h"

namespace orvo {
namespace {

// Candidates from a pattern of '1' and '0' with the given centres.
TAllKadrs Candidates(const std::string& It, const std::vector<double>& X) {
  TAllKadrs Kadrs(It.size());
  for (size_t i = 0; i < It.size(); ++i) {
    Kadrs[i].It = It[i] == '1';
    // Centres may be given for fewer frames than the pattern has; the remaining ones become 0.
    Kadrs[i].Xcenter = i < X.size() ? X[i] : 0;
    // Differs from frame to frame, so Diameter tells which frame an axle was taken from: 101 means
    // frame 1.
    Kadrs[i].Diameter = 100 + i;
  }
  return Kadrs;
}

TGeneralParameters Span() {
  TGeneralParameters P;
  P.General.left = 82;
  P.General.right = 238;  // centre column 160
  return P;
}

TEST(SearchBuilder, OneAxlePerRunAtTheFrameNearestTheCentre) {
  //                                 0    1    2    3    4    5    6    7    8    9
  const TAllKadrs Kadrs = Candidates("1110011100", {170, 163, 150, 0, 0, 175, 157, 163});
  TKadrInfoArray KI;
  for (int i = 0; i < 10; ++i) KI.ki.push_back(TKadrInfo{.Delta = -7.0 * i});
  KI.realcount = 10;
  std::unique_ptr<TSearch> Search = std::make_unique<TSearch>();
  TSearch* Old = Search.get();
  // In the first run the centres lie 10, 3 and 10 columns from 160, so frame 1 wins. In the second
  // they lie 15, 3 and 3 away, and the tie goes to frame 6.
  MakeSearchFromKadrs(Search, Kadrs, 10, Span(), KI);
  // Old is only compared, not dereferenced: its object is gone once the pointer has been replaced.
  ASSERT_NE(Search.get(), Old);
  ASSERT_EQ(Search->Count(), 2);
  const TKadr& A = Search->K[0];
  EXPECT_EQ(A.kadr, 1);
  EXPECT_EQ(A.kadr_start, -1);  // the run starts at frame 0
  EXPECT_EQ(A.kadr_stop, 2);
  EXPECT_EQ(A.Xcenter, 163.0);
  EXPECT_EQ(A.Diameter, 101.0);
  EXPECT_EQ(A.Delta, 35.0);  // |(-42) - (-7)|: travel between frames 1 and 6
  const TKadr& B = Search->K[1];
  EXPECT_EQ(B.kadr, 6);
  EXPECT_EQ(B.kadr_start, 4);
  EXPECT_EQ(B.kadr_stop, 7);
  EXPECT_EQ(B.Delta, 0.0);
  EXPECT_EQ(Search->K[2].kadr, 0);  // slots beyond Count stay zero
}

TEST(SearchBuilder, TiesGoToTheEarlierFrameAndFramesWithoutATable) {
  const TAllKadrs Kadrs = Candidates("0110001100", {0, 157, 163, 0, 0, 0, 160, 160});
  std::unique_ptr<TSearch> Search;
  MakeSearchFromKadrs(Search, Kadrs, 10, Span(), TKadrInfoArray{});
  ASSERT_EQ(Search->Count(), 2);
  EXPECT_EQ(Search->K[0].kadr, 1);
  EXPECT_EQ(Search->K[1].kadr, 6);
  // With an empty travel table the distance is the difference of frame numbers, 6 - 1.
  EXPECT_EQ(Search->K[0].Delta, 5.0);  // frames
  EXPECT_EQ(Search->K[1].Delta, 0.0);
}

TEST(SearchBuilder, EmptyAndUnfinishedRunsGiveNoAxle) {
  std::unique_ptr<TSearch> Search;
  // Two of these patterns hold a run still open at the last frame, and the last has no frames. One
  // pointer serves all rounds, so results must not carry over.
  for (const char* It : {"0000000", "0000111", "1111111", ""}) {
    const TAllKadrs Kadrs = Candidates(It, {});
    MakeSearchFromKadrs(Search, Kadrs, static_cast<int>(Kadrs.size()), Span(), TKadrInfoArray{});
    EXPECT_EQ(Search->Count(), 0) << It;
  }
  // The run reaching the last frame ends the scan; earlier runs count.
  MakeSearchFromKadrs(Search, Candidates("0110011", {}), 7, Span(), TKadrInfoArray{});
  EXPECT_EQ(Search->Count(), 1);
  // Five frames are asked of a table that has four.
  EXPECT_THROW(MakeSearchFromKadrs(Search, Candidates("0110", {}), 5, Span(), TKadrInfoArray{}),
               std::out_of_range);
}

TEST(SearchBuilder, AtMost1024AxlesAreRecorded) {
  std::string It;
  for (int i = 0; i < 1030; ++i) It += "10";
  It += "0";
  std::unique_ptr<TSearch> Search;
  MakeSearchFromKadrs(Search, Candidates(It, {}), static_cast<int>(It.size()), Span(),
                      TKadrInfoArray{});
  ASSERT_EQ(Search->Count(), kMaxKadrs);
  // The runs sit on even frames, so axle i is at frame 2i. The last recorded axle keeps Delta 0
  // although more runs follow it.
  EXPECT_EQ(Search->K[1023].kadr, 2046);
  EXPECT_EQ(Search->K[1023].Delta, 0.0);
  EXPECT_EQ(Search->K[1022].Delta, 2.0);
}

// A sequence refilled in place holds exactly what a new one made from the same table holds, in
// every slot: nothing of its longer, marked past is left.
TEST(SearchBuilder, ARefilledSequenceEqualsANewOne) {
  const TAllKadrs Long = Candidates("0110110110110110", {0, 150, 151, 0, 152, 153, 0, 154, 155});
  const TAllKadrs Short = Candidates("1110011100", {170, 163, 150, 0, 0, 175, 157, 163});
  TSearch Reused;
  FillSearchFromKadrs(Reused, Long, 16, Span(), TKadrInfoArray{});
  ASSERT_EQ(Reused.Count(), 5);
  // Dirties fields on all five old axles; the short table fills just two slots, so a leftover
  // would show in slots 2 to 4.
  for (int i = 0; i < Reused.Count(); ++i)
    Reused.K[i].axl = 1 + i % 4, Reused.K[i].wag = 1, Reused.K[i].Dmin = 3, Reused.K[i].angle = 4;
  Reused.CountWagons();
  Reused.PassCmInPixel = 2;
  Reused.DeltaList = std::make_unique<TDeltaList>();
  FillSearchFromKadrs(Reused, Short, 10, Span(), TKadrInfoArray{});
  std::unique_ptr<TSearch> Made;
  MakeSearchFromKadrs(Made, Short, 10, Span(), TKadrInfoArray{});
  EXPECT_EQ(Reused.Count(), Made->Count());
  EXPECT_EQ(Reused.WagCount(), 0);
  EXPECT_EQ(Reused.PassCmInPixel, 0);
  EXPECT_FALSE(Reused.DeltaList);
  auto Fields = [](const TKadr& k) {
    return std::tie(k.kadr, k.kadr_start, k.kadr_stop, k.Diameter, k.Xcenter, k.Delta, k.delta_mm,
                    k.IdealLength, k.angle, k.r, k.wag, k.wag_type, k.wag_typeDB, k.axl,
                    k.axl_count, k.Dmin, k.old, k.flag);
  };
  for (int i = 0; i < kMaxKadrs; ++i)
    ASSERT_TRUE(Fields(Reused.K[i]) == Fields(Made->K[i])) << "slot " << i;
}

}  // namespace
}  // namespace orvo
