/*
 * Checks the wheel search on small made-up column sums whose results can be worked out by hand. A
 * row of sums is analysed into extremes, amplitude, width and centre; JudgeFrame turns these into
 * the four tests and the candidate flag It of a table entry; FilterWheelRuns then bridges, cuts or
 * clears runs of flagged frames. The tests take these stages one by one, then AnalyzeFrames and
 * DetectWheels, which chain them, and last the bytes of the debug table. The tests share no
 * changing state: each builds its own tables and takes fresh parameters where it needs them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "recognition/kadrs_table.h"
#include "recognition/wheel_candidates.h"
#include "recognition/wheel_line_signal.h"

namespace orvo {
namespace {

// Column sums of a flat background with a warm stretch of Height on columns From..From+19.
T320CardinalArray Bump(int From, int Height, uint32_t Background = 1000) {
  T320CardinalArray Row;
  // Height may be negative: the sum is taken in unsigned arithmetic and wraps back, so 2000 with
  // -100 gives 1900. Background must be at least the depth of the dip.
  for (int c = 0; c < kFrameWidth; ++c)
    Row[c] = Background + (c >= From && c < From + 20 ? Height : 0);
  return Row;
}

TGeneralParameters Defaults() {
  TGeneralParameters P;
  InitGeneralParameters(50, 60, P);  // span 82..238, method list at w = 156
  // With Direction -1 the motion methods keep the sign of the width; +1 turns it, as the Judge
  // test below shows.
  P.General.Direction = -1;
  return P;
}

constexpr int L = 82, R = 238;
// One over the number of columns in the span, both ends included: 238 - 82 + 1 = 157. It must
// change together with L and R, or the removed mean is wrong.
constexpr double K = 1.0 / 157;

TEST(WheelLineSignal, RowOperations) {
  TProfileRow V{}, I{};
  V[2] = 1, V[3] = 2, V[4] = 6;
  RemoveMean(1.0 / 3, 2, 4, V);  // mean 3
  EXPECT_DOUBLE_EQ(V[2], -2);
  EXPECT_DOUBLE_EQ(V[3], -1);
  EXPECT_DOUBLE_EQ(V[4], 3);
  EXPECT_EQ(V[5], 0.0);  // outside the span: untouched
  // Starts at a value no deviation can have, so the check below fails if the call leaves it unset.
  double Spread = -1;
  CumulativeSumWithSpread(2, 4, V, I, Spread);
  EXPECT_DOUBLE_EQ(I[2], -2);
  EXPECT_DOUBLE_EQ(I[3], -3);
  EXPECT_DOUBLE_EQ(I[4], 0);
  // The squares 4 + 1 + 9 = 14 are divided by n - 1 = 2, which gives 7.
  EXPECT_DOUBLE_EQ(Spread, std::sqrt(7.0));  // sample deviation of -2, -1, 3
  TProfileRow J{};
  CumulativeSum(2, 4, V, J);
  EXPECT_EQ(J, I);
  T320CardinalArray Sums{};
  // Above the largest signed 32-bit number, so a conversion by way of int would come out negative.
  Sums[10] = 4000000000u;
  TProfileRow D{};
  ProfileToDouble(Sums, D, 10, 10);
  EXPECT_EQ(D[10], 4e9);
}

TEST(WheelLineSignal, AWarmBumpGivesItsEdgesAndPassesTheTests) {
  // A height equal to the span width keeps the numbers whole: 20 warm columns raise the mean by
  // 20, so the background becomes -20 and the bump 137.
  const int h = 157;
  const TWideCache Wide{Bump(150, h)};
  TLineAnalysis A;
  AnalyzeFrameProfile(Wide, 0, A, L, R, K);
  // The running sum falls by 20 over the 68 columns 82..149 to -1360, then climbs 20 x 137 = 2740
  // to 1380 at column 169. The extremes therefore mark the column before the bump and its last
  // column, and their difference is the amplitude.
  EXPECT_EQ(A.MinPos, 149);
  EXPECT_EQ(A.MaxPos, 169);
  // The width is signed: MaxPos - MinPos + 1, here 169 - 149 + 1. In the dip below the extremes
  // swap places, giving 149 - 169 + 1 = -19.
  EXPECT_EQ(A.Width, 21);
  EXPECT_EQ(A.Center, 159.0);
  EXPECT_NEAR(A.Amplitude, 2740.0 * h / 157, 1e-9);
  EXPECT_EQ(A.Frame, 0);

  TGeneralParameters P = Defaults();
  P.CurrentMethod = 1;  // method 0, const1 1.3, signalwidth 0.95
  TKadrs Kadr;
  JudgeFrame(P, Kadr, A);
  EXPECT_TRUE(Kadr.kw1 && Kadr.kw2 && Kadr.kw3 && Kadr.kw4);
  EXPECT_TRUE(Kadr.It);
  EXPECT_TRUE(A.kw1 && A.kw2 && A.kw3 && A.kw4);
  EXPECT_EQ(Kadr.Xcenter, 159.0);
  EXPECT_EQ(Kadr.WidthSig, 21);

  // A cold dip: the width turns negative and the first test fails.
  AnalyzeFrameProfile(TWideCache{Bump(150, -100, 2000)}, 0, A, L, R, K);
  EXPECT_EQ(A.Width, -19);  // maximum at the dip's left edge, minimum at its right edge
  JudgeFrame(P, Kadr, A);
  EXPECT_FALSE(Kadr.kw1);
  EXPECT_FALSE(Kadr.It);
}

TEST(WheelLineSignal, AFlatProfileIsNeverACandidate) {
  TGeneralParameters P = Defaults();
  // 1/157 has no exact binary form, so the mean taken from a flat row may miss its level by a
  // rounding error. Such a residue must not pass as a wheel either.
  for (uint32_t Level : {0u, 1000u, 123457u}) {
    TWideCache Wide(1);
    Wide[0].fill(Level);
    TLineAnalysis A;
    AnalyzeFrameProfile(Wide, 0, A, L, R, K);
    TKadrs Kadr;
    for (uint8_t m : {0, 1}) {
      P.CurrentMethod = m;
      JudgeFrame(P, Kadr, A);
      EXPECT_FALSE(Kadr.It) << Level;
    }
  }
}

bool SameAnalysis(const TLineAnalysis& a, const TLineAnalysis& b) {
  // Comparing bits is stricter than ==: it tells 0.0 from -0.0, and it accepts a NaN only if both
  // forms produce the same one.
  auto Bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  return Bits(a.MaxValue) == Bits(b.MaxValue) && Bits(a.MinValue) == Bits(b.MinValue) &&
         a.MaxPos == b.MaxPos && a.MinPos == b.MinPos && Bits(a.Amplitude) == Bits(b.Amplitude) &&
         Bits(a.SKO) == Bits(b.SKO) && Bits(a.Width) == Bits(b.Width) &&
         Bits(a.Center) == Bits(b.Center) && a.Frame == b.Frame;
}

// The four-frame analyses against the single-frame ones, bit for bit: random column sums of
// wheel bumps over noise, flat rows (equal extremes everywhere), sums near 2^32, spans from one
// column to the whole frame, and frame groups at both ends of the analysed range (the missing
// neighbour of the motion method).
TEST(WheelLineSignal, FourFramesSideBySideEqualTheSingleFrameForms) {
  // The fixed seed gives the same rows on each run, so a failing frame can be reproduced.
  std::mt19937 Rng(77);
  constexpr int Frames = 40;
  TWideCache Wide(Frames);
  for (int f = 0; f < Frames; ++f) {
    const int Kind = f % 5;
    for (int c = 0; c < kFrameWidth; ++c) {
      // Kinds 0 and 4 keep this plain noise; the lines below replace it or add to it for the
      // others.
      uint32_t v = 1000 + Rng() % 50;
      if (Kind == 1) v = 700;                                  // flat
      if (Kind == 2) v = 0xFFFFFFFFu - Rng() % 1000;           // near the top of 32 bits
      if (Kind == 3 && c > 100 + f && c < 160 + f) v += 4000;  // a bump moving right
      Wide[f][c] = v;
    }
  }
  struct TSpan {
    int L, R;
  };
  const TSpan Spans[] = {{82, 238}, {0, 319}, {150, 150}, {100, 103}};
  // The build of two registers, and the AVX-512 one where the processor has it.
  std::vector<TVectorKernel> Kernels = {vkBaseline};
  if (VectorKernelAvailable(vkAvx512)) Kernels.push_back(vkAvx512);
  for (const TVectorKernel Kernel : Kernels)
    for (const TSpan& S : Spans) {
      const double Ks = 1.0 / (S.R - S.L + 1);
      for (const auto& [Start, Stop] : {std::pair{0, Frames - 1}, std::pair{3, 30}}) {
        // A step of 3 with four lanes makes neighbouring groups share a frame and lets the last
        // group end exactly on Stop: 36..39 for the whole table, 27..30 for the range 3..30.
        for (int F = Start; F + kAnalysisLanes - 1 <= Stop; F += 3) {
          TLineAnalysis Four[kAnalysisLanes], One;
          AnalyzeFrameProfileLanes(Wide, F, Four, S.L, S.R, Ks, Kernel);
          for (int k = 0; k < kAnalysisLanes; ++k) {
            AnalyzeFrameProfile(Wide, F + k, One, S.L, S.R, Ks);
            ASSERT_TRUE(SameAnalysis(Four[k], One))
                << "profile, frame " << F + k << " span " << S.L << " kernel " << Kernel;
          }
          AnalyzeFrameMotionLanes(Wide, F, Four, Start, Stop, S.L, S.R, Ks, Kernel);
          for (int k = 0; k < kAnalysisLanes; ++k) {
            AnalyzeFrameMotion(Wide, F + k, One, Start, Stop, S.L, S.R, Ks);
            ASSERT_TRUE(SameAnalysis(Four[k], One))
                << "motion, frame " << F + k << " span " << S.L << " kernel " << Kernel;
          }
        }
      }
    }
  TLineAnalysis Four[kAnalysisLanes];
  // The group covers frames 37..40. The given range would allow frame 40, but the table ends at
  // 39, so the check has to go by the table as well.
  EXPECT_THROW(AnalyzeFrameMotionLanes(Wide, Frames - 3, Four, 0, Frames + 5, L, R, K),
               std::out_of_range);
}

TEST(WheelCandidates, JudgeTurnsTheWidthForMotionMethodsAndHonoursTheVerdict) {
  TGeneralParameters P = Defaults();
  TLineAnalysis A;
  A.Width = 21, A.Center = 159, A.Amplitude = 100, A.SKO = 1;
  struct TCase {
    uint8_t method;
    int8_t Direction;
    double WidthSig;
  };
  // Only methods 8 and 3 combined with Direction 1 turn the width; method 0 keeps it in spite of
  // Direction 1.
  const TCase Cases[] = {{8, 1, -21}, {3, 1, -21}, {0, 1, 21}, {8, -1, 21}, {3, -1, 21}};
  for (const TCase& C : Cases) {
    P.Methods[0].method = C.method;
    P.CurrentMethod = 0;
    P.General.Direction = C.Direction;
    TKadrs Kadr;
    Kadr.XCoord = 5;
    JudgeFrame(P, Kadr, A);
    EXPECT_EQ(Kadr.WidthSig, C.WidthSig) << int(C.method) << " " << int(C.Direction);
    EXPECT_EQ(Kadr.It, C.WidthSig > 0);
    EXPECT_EQ(Kadr.XCoord, 5.0);  // left alone
  }
  P.General.Direction = 1;
  P.Methods[0].method = 8;  // every test fails now ...
  TKadrs Yes{.Verified = vsYes}, AbsNo{.Verified = vsAbsNo};
  JudgeFrame(P, Yes, A);
  EXPECT_TRUE(Yes.It);  // ... a manual yes is still a candidate
  P.General.Direction = -1;
  JudgeFrame(P, AbsNo, A);
  // All four tests pass here, so the verdict alone keeps It false.
  EXPECT_TRUE(AbsNo.kw1 && AbsNo.kw2 && AbsNo.kw3 && AbsNo.kw4);
  EXPECT_FALSE(AbsNo.It);
  EXPECT_EQ(AbsNo.Verified, vsAbsNo);

  // The centre test keeps (1 - signalwidth) / 2 x W away from both ends: 3.925 columns at 0.95.
  P.Methods[0].method = 0;
  P.Methods[0].signalwidth = 0.95;
  // The limits are 82 + 3.925 = 85.925 and 238 - 3.925 = 234.075. These centres lie 0.005 inside
  // them, those of the next loop 0.005 outside.
  for (double Center : {85.93, 234.07}) {
    A.Center = Center;
    TKadrs Kadr;
    JudgeFrame(P, Kadr, A);
    EXPECT_TRUE(Kadr.kw2) << Center;
  }
  for (double Center : {85.92, 234.08}) {
    A.Center = Center;
    TKadrs Kadr;
    JudgeFrame(P, Kadr, A);
    EXPECT_FALSE(Kadr.kw2) << Center;
  }
}

TEST(WheelCandidates, MotionAnalysisFollowsABumpMovingLeft) {
  // A wheel moving 7 columns per frame toward lower columns, centred near 160 in frame 3.
  TWideCache Wide;
  // Frame f is warm on columns 171 - 7f to 190 - 7f, so its centre is 180.5 - 7f, or 159.5 in
  // frame 3.
  for (int f = 0; f < 7; ++f) Wide.push_back(Bump(171 - 7 * f, 300));
  TGeneralParameters P = Defaults();
  P.CurrentMethod = 0;  // method 8
  P.General.start = 1;
  P.General.stop = 5;
  TAllKadrs Kadrs(7);
  Kadrs[0].Xcenter = 42;
  EXPECT_TRUE(AnalyzeFrames(P, Wide, Kadrs));
  EXPECT_EQ(Kadrs[0].Xcenter, 42.0);  // outside the range: kept
  for (int f = 1; f <= 5; ++f) EXPECT_TRUE(Kadrs[f].It) << f;
  // Frames 1 and 5 are left out: each lacks a neighbour within the range, so the centre found
  // there is not held to this tolerance.
  for (int f = 2; f <= 4; ++f) EXPECT_NEAR(Kadrs[f].Xcenter, 180.5 - 7 * f, 1.0) << f;
  // At the range ends the missing neighbour is the frame at the end itself.
  TLineAnalysis AtStart, Shifted;
  AnalyzeFrameMotion(Wide, 1, AtStart, 1, 5, L, R, K);
  TWideCache Copy = Wide;
  // With the range opened to frame 0 and frame 1 copied there, the neighbour is the frame itself,
  // which is what the analysis must assume at a range start of 1.
  Copy[0] = Copy[1];
  AnalyzeFrameMotion(Copy, 1, Shifted, 0, 5, L, R, K);
  EXPECT_EQ(AtStart.Center, Shifted.Center);
  EXPECT_EQ(AtStart.Amplitude, Shifted.Amplitude);
  EXPECT_EQ(AtStart.SKO, Shifted.SKO);
  // The train moving the other way (Direction +1) turns the sign: no candidate.
  P.General.Direction = 1;
  AnalyzeFrames(P, Wide, Kadrs);
  // The flags were set by the first call, so this also shows that a new analysis clears old
  // candidates.
  for (int f = 1; f <= 5; ++f) EXPECT_FALSE(Kadrs[f].It) << f;
}

TEST(WheelCandidates, AnalysisRefusesSpansAndRangesOutsideTheTables) {
  TWideCache Wide(4);
  TAllKadrs Kadrs(4);
  TGeneralParameters P = Defaults();
  P.General.start = 1;
  // The last index of a table of four is 3, so a stop of 4 is one too far.
  P.General.stop = 4;
  EXPECT_THROW(AnalyzeFrames(P, Wide, Kadrs), std::out_of_range);
  P.General.stop = 2;
  SetWheelLineWidth(P, 3.0);  // 160 -/+ 180: left wraps, right 340
  EXPECT_THROW(AnalyzeFrames(P, Wide, Kadrs), std::out_of_range);
  // The span set above is still outside the frame, yet nothing is thrown, since no frame is
  // analysed.
  P.General.start = 3;  // empty range: nothing to do
  EXPECT_TRUE(AnalyzeFrames(P, Wide, Kadrs));
}

// A candidate table from a pattern of '1' (It) and '0', centres X, verdicts 'y', 'a' or '.'.
TAllKadrs Table(const std::string& It, const std::vector<double>& X, const std::string& V = "") {
  // X needs a centre for each character of It. V may be shorter: frames past its end keep the
  // default verdict.
  TAllKadrs Kadrs(It.size());
  for (size_t i = 0; i < It.size(); ++i) {
    Kadrs[i].It = It[i] == '1';
    Kadrs[i].Xcenter = X[i];
    if (i < V.size()) Kadrs[i].Verified = V[i] == 'y' ? vsYes : V[i] == 'a' ? vsAbsNo : vsUndefined;
  }
  return Kadrs;
}

std::string Pattern(const TAllKadrs& Kadrs) {
  // Gives back the form that Table takes, so a filtered table can be compared with a string. The
  // loop variable K hides the constant K.
  std::string S;
  for (const TKadrs& K : Kadrs) S += K.It ? '1' : '0';
  return S;
}

std::vector<double> Steps(int n, double From, double Step) {
  std::vector<double> X;
  for (int i = 0; i < n; ++i) X.push_back(From + Step * i);
  return X;
}

TEST(WheelRunFilter, TheFiveStepsOnSmallTables) {
  struct TCase {
    const char* Name;
    std::string It;
    std::vector<double> X;
    std::string Verified;
    double const2;
    int start, stop;  // -1: 1 and n - 2 as the matching sets them
    double Speed;
    std::string Expected;
  };
  // The two rows differ only in frame 4: from 130 the centre steps back to 125 or to 124, either
  // side of the tolerated 5.
  const std::vector<double> Back5 = {100, 110, 120, 130, 125, 135, 145, 155, 165, 175};
  const std::vector<double> Back6 = {100, 110, 120, 130, 124, 135, 145, 155, 165, 175};
  // A run must have more than two frames and travel more than const2 between its first and last
  // centre: 110 to 140 is 30, which fails at 30 and passes at 29.9. Negative speeds expect rising
  // centres. The const2 of -100 rules out the travel test, so the cut must do the clearing. In the
  // step back of 6, frame 3 is dropped, which leaves frames 1 and 2 too short, while 4..6 travel
  // 21 and stay; a manual yes on frame 3 prevents the cut.
  const TCase Cases[] = {
      {"isolated frame", "0001000", Steps(7, 100, 10), "", 5, -1, -1, -1, "0000000"},
      {"gap bridged", "011011000", Steps(9, 100, 10), "", 30, -1, -1, -1, "011111000"},
      {"gap frame with an absolute no", "011011000", Steps(9, 100, 10), "...a", 5, -1, -1, -1,
       "000000000"},
      {"runs against the travel are cut", "011011000", Steps(9, 200, -10), "", -100, -1, -1, -1,
       "000000000"},
      {"travel of exactly const2", "0111000", Steps(7, 100, 15), "", 30, -1, -1, -1, "0000000"},
      {"travel above const2", "0111000", Steps(7, 100, 15), "", 29.9, -1, -1, -1, "0111000"},
      {"short travel keeps a manual yes", "0111000", Steps(7, 100, 15), "..y", 30, -1, -1, -1,
       "0010000"},
      {"short run clears a manual yes", "011000", Steps(6, 100, 30), ".yy", 5, -1, -1, -1,
       "000000"},
      {"step back of exactly 5", "0111111000", Back5, "", 10, -1, -1, -1, "0111111000"},
      {"step back of 6", "0111111000", Back6, "", 10, -1, -1, -1, "0000111000"},
      {"step back of 6 before a manual yes", "0111111000", Back6, "...y", 10, -1, -1, -1,
       "0111111000"},
      {"speed 0 travels toward lower columns", "0111000", Steps(7, 200, -15), "", 29.9, -1, -1, 0,
       "0111000"},
      {"range over the whole table", "11011", Steps(5, 100, 10), "", 5, 0, 4, -1, "11111"},
      {"gap test past the table end", "0110", Steps(4, 100, 10), "", 5, 0, 3, -1, "0000"},
      {"range beyond the table", "0111", Steps(4, 100, 10), "", 5, -3, 9, -1, "0001"},
  };
  for (const TCase& C : Cases) {
    TAllKadrs Kadrs = Table(C.It, C.X, C.Verified);
    TGeneralParameters P = Defaults();
    P.CurrentMethod = 1;
    P.Methods[1].const2 = C.const2;
    const int n = static_cast<int>(C.It.size());
    // As -1 stands for the usual range, 1..5 for seven frames, a case cannot ask for a start of -1
    // itself; the one before the table uses -3.
    P.General.start = C.start == -1 ? 1 : C.start;
    P.General.stop = C.stop == -1 ? n - 2 : C.stop;
    EXPECT_TRUE(FilterWheelRuns(Kadrs, C.Speed, P));
    EXPECT_EQ(Pattern(Kadrs), C.Expected) << C.Name;
  }
  TAllKadrs Empty;
  EXPECT_TRUE(FilterWheelRuns(Empty, 1, Defaults()));
}

TEST(WheelRunFilter, DetectWheelsAnalysesThenFilters) {
  TWideCache Wide;
  // Frames 3..5 hold the same bump in the same place, the others are flat.
  for (int f = 0; f < 9; ++f) Wide.push_back(f >= 3 && f <= 5 ? Bump(150, 300) : Bump(0, 0));
  TGeneralParameters P = Defaults();
  P.CurrentMethod = 1;  // profile analysis; a standing bump travels 0 columns
  P.General.start = 1;
  P.General.stop = 7;
  TAllKadrs Kadrs(9);
  AnalyzeFrames(P, Wide, Kadrs);
  // The analysis alone accepts the three frames, so the zeros after DetectWheels come from its
  // filter: the run is long enough, but its centre does not move.
  EXPECT_EQ(Pattern(Kadrs), "000111000");
  EXPECT_TRUE(DetectWheels(P, Wide, 9, -1, TKadrInfoArray{}, Kadrs));
  EXPECT_EQ(Pattern(Kadrs), "000000000");
}

TEST(KadrsTable, BytesOfTheDebugTable) {
  TAllKadrs Kadrs(2);
  Kadrs[1] = TKadrs{.It = true,
                    .Xcenter = 7.5,
                    .WidthSig = -21,
                    .kw1 = false,
                    .kw2 = true,
                    .kw3 = true,
                    .kw4 = true};
  // The nearest binary value lies just below 1.005, so two decimals give 1.00 and not 1.01.
  Kadrs[1].SignalSumm = 1.005;
  // The process number keeps test programs running side by side from writing to the same file.
  const auto File = std::filesystem::temp_directory_path() /
                    ("orvo-kadrs-" + std::to_string(::getpid()) + ".log");
  // The temporary stream closes at the end of this statement, so the text is on file before the
  // table is written. Any of it that survived would show in the comparison.
  std::ofstream(File) << "old content that is longer than the table";
  WriteKadrsTable(Kadrs, Defaults(), File.string());
  // Binary mode keeps the \r\n line ends as they were written.
  std::ifstream In(File, std::ios::binary);
  std::stringstream Bytes;
  Bytes << In.rdbuf();
  // Removed before the comparison, so a mismatch leaves no file behind.
  std::filesystem::remove(File);
  // Flags are written as -1 for true and 0 for false. Frame 1 shows it: kw1 is false and gives 0
  // under Width>0, the other three give -1.
  const std::string Expected =
      "Frame\tIs good\tXcenter\tSigSumm\tWidthSig\tWidth>0\tDirection\tSKO<Amp\t"
      "\xF8\xE8\xF0\xE8\xED\xE0 \xE2 \xED\xEE\xF0\xEC\xE5\r\n"
      "0\t0\t 0.0\t0.00\t0.00\t0\t0\t0\t0\r\n"
      "1\t-1\t 7.5\t1.00\t-21.00\t0\t-1\t-1\t-1\r\n";
  EXPECT_EQ(Bytes.str(), Expected);
}

}  // namespace
}  // namespace orvo
