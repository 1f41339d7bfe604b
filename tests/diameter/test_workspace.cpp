#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "diagnostics/global_error_manager.h"
#include "diameter/circle_workspace.h"
#include "diameter_test_support.h"

namespace orvo {
namespace {

using testing::SharedWorkspace;
using TPoints = std::vector<TRingPoint>;

bool GridOrder(const TRingPoint& A, const TRingPoint& B) {
  return A.y != B.y ? A.y < B.y : A.x < B.x;
}

// The rings from their definition in integers: 4 s = 4 x^2 + (2 y - d)^2 against (d - 14)^2,
// d^2 and (d + 16)^2, enumerated in grid order.
TPoints IntegerRing(int d, bool Inner) {
  TPoints Points;
  for (int y = -20; y <= d + 20; ++y)
    for (int x = -d; x <= d; ++x) {
      const long s4 = 4L * x * x + long(2 * y - d) * (2 * y - d);
      const bool In = Inner ? (d - 14L) * (d - 14) <= s4 && s4 <= long(d) * d
                            : long(d) * d < s4 && s4 <= (d + 16L) * (d + 16);
      if (In) Points.push_back({int16_t(x), int16_t(y)});
    }
  return Points;
}

TPoints Shifted(TPoints Points, int dx) {
  for (TRingPoint& P : Points) P.x = int16_t(P.x + dx);
  return Points;
}

// (From minus Removed) plus Added, in grid order; fails when Removed is not within From or
// Added overlaps it.
TPoints Apply(const TPoints& From, const TPoints& Added, const TPoints& Removed) {
  EXPECT_TRUE(std::includes(From.begin(), From.end(), Removed.begin(), Removed.end(), GridOrder));
  TPoints Kept, Result, Overlap;
  std::set_difference(From.begin(), From.end(), Removed.begin(), Removed.end(),
                      std::back_inserter(Kept), GridOrder);
  std::set_intersection(From.begin(), From.end(), Added.begin(), Added.end(),
                        std::back_inserter(Overlap), GridOrder);
  EXPECT_TRUE(Overlap.empty());
  std::set_union(Kept.begin(), Kept.end(), Added.begin(), Added.end(), std::back_inserter(Result),
                 GridOrder);
  return Result;
}

bool Contains(const TPointList& List, int x, int y) {
  return std::find(List.Points.begin(), List.Points.end(), TRingPoint{int16_t(x), int16_t(y)}) !=
         List.Points.end();
}

TEST(RingPoints, EveryRingMatchesItsIntegerDefinitionInGridOrder) {
  const TDeltasArrays& A = SharedWorkspace().Deltas;
  for (int d = 40; d <= 120; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(A.InnerRing[d].Points, IntegerRing(d, true));
    EXPECT_EQ(A.OuterRing[d].Points, IntegerRing(d, false));
  }
  // Counts that bound the 16-bit count and the search's cost.
  const int Expected[][3] = {
      {40, 740, 1196}, {60, 1172, 1692}, {84, 1684, 2320}, {120, 2492, 3216}};
  for (const auto& [d, Inner, Outer] : Expected) {
    EXPECT_EQ(A.InnerRing[d].Count, Inner) << d;
    EXPECT_EQ(A.OuterRing[d].Count, Outer) << d;
  }
}

TEST(RingPoints, SmallRingByHand) {
  auto A = std::make_unique<TDeltasArrays>();
  BuildDeltasArrays(*A, 10, 11);
  // d = 10, centre (0, 5): the inner ring is the 81 grid points within 5 of the centre less
  // the 9 within sqrt(3); the outer ring the 529 within 13 less those 81.
  const TPointList& Inner = (*A).InnerRing[10];
  EXPECT_EQ(Inner.Count, 72);
  EXPECT_EQ(A->OuterRing[10].Count, 448);
  const TPoints Start(Inner.Points.begin(), Inner.Points.begin() + 8);
  EXPECT_EQ(Start, (TPoints{{0, 0}, {-3, 1}, {-2, 1}, {-1, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(Inner.Points.back(), (TRingPoint{0, 10}));
  EXPECT_FALSE(Contains(Inner, 1, 5));  // within sqrt(3) of the centre
  EXPECT_TRUE(Contains(Inner, 2, 5));
  for (size_t i = 0; i < Inner.Points.size(); ++i)
    EXPECT_EQ(Inner.Offsets[i], Inner.Points[i].y * 320 + Inner.Points[i].x);
  // The first diameter's added lists are its rings, its removed lists are empty.
  EXPECT_EQ(A->InnerAdded[10].Points, Inner.Points);
  EXPECT_EQ(A->InnerRemoved[10].Count, 0);
  EXPECT_TRUE(A->OuterRemoved[10].Points.empty());
}

TEST(RingPoints, PointsOnTheCircleBelongToTheInnerRing) {
  const TDeltasArrays& A = SharedWorkspace().Deltas;
  // d = 40: (0, 0), (20, 20) and (12, 4) lie at exactly r = 20 from the centre (0, 20).
  for (const auto& [x, y] : {std::pair{0, 0}, {20, 20}, {-20, 20}, {12, 4}, {0, 40}}) {
    EXPECT_TRUE(Contains(A.InnerRing[40], x, y)) << x << "," << y;
    EXPECT_FALSE(Contains(A.OuterRing[40], x, y)) << x << "," << y;
  }
  EXPECT_TRUE(Contains(A.OuterRing[40], 0, -1));
  EXPECT_TRUE(Contains(A.OuterRing[40], 0, -8));
  EXPECT_FALSE(Contains(A.OuterRing[40], 0, -9));
  EXPECT_TRUE(Contains(A.InnerRing[40], 0, 7));   // 13 = r - 7 from the centre: the band's edge
  EXPECT_FALSE(Contains(A.InnerRing[40], 0, 8));  // 12 from the centre: inside the band
  EXPECT_FALSE(Contains(A.OuterRing[40], 0, 8));
}

TEST(RingPoints, ListsAreMirrorSymmetric) {
  const TDeltasArrays& A = SharedWorkspace().Deltas;
  auto Mirrored = [](TPoints P, int dx) {
    for (TRingPoint& Q : P) Q.x = int16_t(-Q.x + dx);
    std::sort(P.begin(), P.end(), GridOrder);
    return P;
  };
  for (int d = 40; d <= 120; ++d) {
    SCOPED_TRACE(d);
    for (const TPointGroup* G : {&A.InnerRing, &A.OuterRing, &A.InnerAdded, &A.OuterAdded,
                                 &A.InnerRemoved, &A.OuterRemoved})
      EXPECT_EQ(Mirrored((*G)[d].Points, 0), (*G)[d].Points);
    // Moving right gains the right edge and loses the mirror of it, one column further left.
    EXPECT_EQ(Mirrored(A.InnerShiftAdded[d].Points, -1), A.InnerShiftRemoved[d].Points);
    EXPECT_EQ(Mirrored(A.OuterShiftAdded[d].Points, -1), A.OuterShiftRemoved[d].Points);
  }
}

TEST(RingPoints, ChangeListsTurnOneRingIntoTheNext) {
  const TDeltasArrays& A = SharedWorkspace().Deltas;
  for (int d = 40; d <= 120; ++d) {
    SCOPED_TRACE(d);
    const TPoints NoInner = d == 40 ? TPoints{} : A.InnerRing[d - 1].Points;
    const TPoints NoOuter = d == 40 ? TPoints{} : A.OuterRing[d - 1].Points;
    EXPECT_EQ(Apply(NoInner, A.InnerAdded[d].Points, A.InnerRemoved[d].Points),
              A.InnerRing[d].Points);
    EXPECT_EQ(Apply(NoOuter, A.OuterAdded[d].Points, A.OuterRemoved[d].Points),
              A.OuterRing[d].Points);
    // The ring at the previous column, seen from the new one, lies one column to the left.
    EXPECT_EQ(Apply(Shifted(A.InnerRing[d].Points, -1), A.InnerShiftAdded[d].Points,
                    A.InnerShiftRemoved[d].Points),
              A.InnerRing[d].Points);
    EXPECT_EQ(Apply(Shifted(A.OuterRing[d].Points, -1), A.OuterShiftAdded[d].Points,
                    A.OuterShiftRemoved[d].Points),
              A.OuterRing[d].Points);
    for (const TPointGroup* G :
         {&A.InnerAdded, &A.OuterAdded, &A.InnerRemoved, &A.OuterRemoved, &A.InnerShiftAdded,
          &A.OuterShiftAdded, &A.InnerShiftRemoved, &A.OuterShiftRemoved})
      EXPECT_EQ(size_t((*G)[d].Count), (*G)[d].Points.size());
  }
}

// The workspace makes its lists without the scratch grid; the grid forms give the same points
// for every diameter the grid holds.
TEST(RingPoints, TheMergedListsAreTheScratchGridsLists) {
  TScratchGrid Grid;
  TPointList Inner, Outer, PreviousInner, PreviousOuter;
  for (int d = kFirstGroupDiameter; d <= kMaxGridDiameter; ++d) {
    SCOPED_TRACE(d);
    MakeRingPoints(d, Inner, Outer);
    TPointList GridInner, GridOuter;
    Grid.Clear();
    MarkOuterRing(Grid, d);
    MarkInnerRing(Grid, d);
    ListRingPoints(Grid, GridInner, GridOuter);
    ASSERT_EQ(Inner.Points, GridInner.Points);
    ASSERT_EQ(Outer.Points, GridOuter.Points);
    EXPECT_EQ(Inner.Offsets, GridInner.Offsets);
    EXPECT_EQ(Inner.Count, GridInner.Count);
    for (const auto& [Ring, Previous] :
         {std::pair{&Inner, &PreviousInner}, std::pair{&Outer, &PreviousOuter}}) {
      TPointList Added, Removed, GridAdded, GridRemoved;
      MergeShiftRingPoints(*Ring, Added, Removed);
      ShiftRingPoints(Grid, *Ring, GridAdded, GridRemoved);
      EXPECT_EQ(Added.Points, GridAdded.Points);
      EXPECT_EQ(Removed.Points, GridRemoved.Points);
      if (d == kFirstGroupDiameter) continue;
      MergeDiffRingPoints(*Previous, *Ring, Added, Removed);
      DiffRingPoints(Grid, *Previous, *Ring, GridAdded, GridRemoved);
      EXPECT_EQ(Added.Points, GridAdded.Points);
      EXPECT_EQ(Removed.Points, GridRemoved.Points);
      EXPECT_EQ(Removed.Offsets, GridRemoved.Offsets);
    }
    PreviousInner = Inner;
    PreviousOuter = Outer;
  }
  EXPECT_THROW(MakeRingPoints(kMaxGridDiameter + 1, Inner, Outer), std::out_of_range);
}

// The pixel offsets a part of a step reads, its boxes opened up, sorted. (No ring point lies
// more than 8 rows below the lowest point, so the box image of an offset is known.)
std::vector<int32_t> PartPixels(const TRingStep& Step, int p) {
  std::vector<int32_t> Pixels;
  for (int32_t i = Step.Start[size_t(p)]; i < Step.Start[size_t(p) + 1]; ++i) {
    const int32_t O = Step.Offsets[size_t(i)], b = (O + 8 * kFrameWidth + 100) / kFramePixels;
    for (int dy = 0; dy < kBoxHeight[b]; ++dy)
      for (int dx = 0; dx < kBoxWidth[b]; ++dx)
        Pixels.push_back(O - b * kFramePixels + dy * kFrameWidth + dx);
  }
  std::sort(Pixels.begin(), Pixels.end());
  return Pixels;
}

// Both layouts of the search's lists, a point a pixel and cut into boxes, read exactly the
// pixels of the deltas arrays: the rings and shift lists of d, and steps into d that turn
// both rings of d - 1 into those of d. The points the outer ring hands to the inner one are
// all of InnerAdded and OuterRemoved, so the parts kept for other lists stay empty.
TEST(RingSteps, BothLayoutsReadTheRingsAndStepFromOneDiameterToTheNext) {
  const TCircleWorkspace& W = SharedWorkspace();
  const TDeltasArrays& A = W.Deltas;
  auto Offsets = [](const TPointList& L) {
    std::vector<int32_t> O = L.Offsets;
    std::sort(O.begin(), O.end());
    return O;
  };
  auto Apply = [](std::vector<int32_t> From, const std::vector<int32_t>& Added,
                  const std::vector<int32_t>& Removed) {
    for (const int32_t O : Removed) {
      const auto At = std::find(From.begin(), From.end(), O);
      EXPECT_NE(At, From.end()) << O;
      if (At != From.end()) From.erase(At);
    }
    From.insert(From.end(), Added.begin(), Added.end());
    std::sort(From.begin(), From.end());
    return From;
  };
  auto Joined = [](std::vector<int32_t> X, const std::vector<int32_t>& Y) {
    X.insert(X.end(), Y.begin(), Y.end());
    std::sort(X.begin(), X.end());
    return X;
  };
  for (const TRingSteps* Layout : {&W.Steps, &W.BoxSteps})
    for (int d = 40; d <= 120; ++d) {
      SCOPED_TRACE(::testing::Message() << (Layout == &W.Steps ? "pixels " : "boxes ") << d);
      const TRingStep& Step = (*Layout)[d];
      const TPointGroup* Lists[] = {&A.InnerRing,         &A.OuterRing,       &A.InnerShiftAdded,
                                    &A.InnerShiftRemoved, &A.OuterShiftAdded, &A.OuterShiftRemoved};
      for (int p = spInnerRing; p <= spOuterShiftRemoved; ++p)
        EXPECT_EQ(PartPixels(Step, p), Offsets((*Lists[p - spInnerRing])[d])) << p;
      EXPECT_TRUE(PartPixels(Step, spInnerOnly).empty());
      EXPECT_TRUE(PartPixels(Step, spOuterOnly).empty());
      if (d == 40) {  // nothing to step from
        for (int p = spShared; p <= spOuterOnly; ++p) EXPECT_TRUE(PartPixels(Step, p).empty());
        continue;
      }
      const std::vector<int32_t> Shared = PartPixels(Step, spShared);
      EXPECT_EQ(Apply(Offsets(A.InnerRing[d - 1]), Joined(Shared, PartPixels(Step, spInnerOnly)),
                      PartPixels(Step, spInnerRemoved)),
                Offsets(A.InnerRing[d]));
      EXPECT_EQ(Apply(Offsets(A.OuterRing[d - 1]), PartPixels(Step, spOuterAdded),
                      Joined(Shared, PartPixels(Step, spOuterOnly))),
                Offsets(A.OuterRing[d]));
    }
  EXPECT_TRUE(W.Steps[121].Offsets.empty());
  EXPECT_THROW(W.Steps[9], std::out_of_range);
  // The boxes read a quarter fewer samples for the steps of the workbench's diameters.
  size_t Pixels = 0, Boxes = 0;
  for (int d = 61; d <= 84; ++d) {
    Pixels += size_t(W.Steps[d].Start[spOuterOnly + 1]);
    Boxes += size_t(W.BoxSteps[d].Start[spOuterOnly + 1]);
  }
  EXPECT_EQ(Pixels, 8228u);
  EXPECT_EQ(Boxes, 5055u);
}

TEST(RingPoints, OnlyDiameters40To120AreFilled) {
  auto& A = const_cast<TDeltasArrays&>(SharedWorkspace().Deltas);
  for (int n = 1; n <= 10; ++n)
    for (int d = 10; d <= 200; ++d) {
      const TPointList& L = A.Group(n)[d];
      const bool Filled = d >= 40 && d <= 120 && !(d == 40 && (n == 5 || n == 6));
      EXPECT_EQ(L.Count > 0, Filled) << n << " " << d;
      EXPECT_EQ(L.Points.size(), size_t(L.Count)) << n << " " << d;
    }
  EXPECT_THROW(A.InnerRing[9], std::out_of_range);
  EXPECT_THROW(A.InnerRing[201], std::out_of_range);
  EXPECT_TRUE(SharedWorkspace().Prepared(40));
  EXPECT_FALSE(SharedWorkspace().Prepared(39));
  EXPECT_FALSE(SharedWorkspace().Prepared(121));
}

TEST(RingPoints, RebuildReleasesEveryPreviousListAndRefusesRangesBeyondTheGrid) {
  auto A = std::make_unique<TDeltasArrays>();
  BuildDeltasArrays(*A, 40, 44);
  BuildDeltasArrays(*A, 50, 51);
  for (int n = 1; n <= 10; ++n)
    for (int d = 40; d <= 44; ++d) EXPECT_EQ(A->Group(n)[d].Count, 0) << n << " " << d;
  EXPECT_EQ(A->InnerAdded[50].Points, A->InnerRing[50].Points);  // 50 is now the first
  EXPECT_THROW(BuildDeltasArrays(*A, 9, 20), std::invalid_argument);
  EXPECT_THROW(BuildDeltasArrays(*A, 100, 184), std::invalid_argument);
  EXPECT_THROW(BuildDeltasArrays(*A, 60, 59), std::invalid_argument);
  EXPECT_GT(A->InnerRing[51].Count, 0);  // a refused build keeps the lists it had
  BuildDeltasArrays(*A, 183, 183);       // the largest ring that fits the scratch grid
  EXPECT_EQ(A->InnerRing[183].Points, IntegerRing(183, true));
  FreeDeltasArrays(*A);
  for (int n = 1; n <= 10; ++n) EXPECT_EQ(A->Group(n)[183].Count, 0);
}

TEST(CircleTable, OutlineOffsetsRoundToNearestEven) {
  const TCircleTable& T = SharedWorkspace().Outline;
  const struct {
    int i, j, dx, dy;
  } Cases[] = {
      {20, 0, 10, 0},    {20, 90, 0, 10},  {20, 180, -10, 0},  {20, 270, 0, -10},
      {21, 0, 10, 0},    {23, 0, 12, 0},   {21, 90, 0, 10},    {21, 180, -10, 0},  // x.5 ties
      {120, 45, 42, 42}, {60, 30, 26, 15}, {120, 359, 60, -1},
  };
  for (const auto& C : Cases) {
    const TOutlineOffset& P = OutlineOffset(T, C.i, C.j);
    EXPECT_EQ(P.dx, C.dx) << C.i << " " << C.j;
    EXPECT_EQ(P.dy, C.dy) << C.i << " " << C.j;
  }
  EXPECT_THROW(OutlineOffset(T, 19, 0), std::out_of_range);
  EXPECT_THROW(OutlineOffset(T, 121, 0), std::out_of_range);
  EXPECT_THROW(OutlineOffset(T, 20, 360), std::out_of_range);
}

// The program-wide log, written to a scratch file and captured as it is written.
class CaptureLog {
 public:
  CaptureLog()
      : FPath(std::filesystem::temp_directory_path() /
              ("orvo_diameter_" + std::to_string(::getpid()) + ".err")) {
    auto M = std::make_shared<tErrorManager>(FPath.string());
    M->SetOnLogEvent([this](std::string& Event, tEventType& Type) {
      Texts.push_back(Event);
      Types.push_back(Type);
    });
    FPrevious = SetGlobalErrorManager(M);
  }
  ~CaptureLog() {
    SetGlobalErrorManager(FPrevious);
    std::filesystem::remove(FPath);
  }
  std::string FileText() const {
    std::ifstream In(FPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }
  std::vector<std::string> Texts;
  std::vector<tEventType> Types;

 private:
  std::filesystem::path FPath;
  std::shared_ptr<tErrorManager> FPrevious;
};

TEST(FreeDeltasArrays, AFailedReleaseIsLoggedAndTheReleaseGoesOn) {
  CaptureLog Log;
  int Released = 0;
  for (int n = 1; n <= 10; ++n)
    ReleaseGroupGuarded(n, [&, n] {
      if (n == 3 || n == 10) throw std::runtime_error("block " + std::to_string(n) + " damaged");
      ++Released;
    });
  EXPECT_EQ(Released, 8);
  EXPECT_EQ(Log.Texts,
            (std::vector<std::string>{"FindCircleUtils.FreeDeltasArrays (3): block 3 damaged",
                                      "FindCircleUtils.FreeDeltasArrays (10): block 10 damaged"}));
  EXPECT_EQ(Log.Types, (std::vector<tEventType>{etLog, etLog}));
  // Written as etLog lines: timestamp "dd-mm-yy hh:mm:ss ", four blanks, the text, CR LF.
  const std::string File = Log.FileText();
  size_t Start = 0;
  for (const std::string& Text : Log.Texts) {
    const size_t End = File.find("\r\n", Start);
    ASSERT_NE(End, std::string::npos);
    EXPECT_EQ(File.substr(Start + 18, End - Start - 18), "    " + Text);
    Start = End + 2;
  }
  EXPECT_EQ(Start, File.size());

  // A release that succeeds logs nothing.
  auto A = std::make_unique<TDeltasArrays>();
  BuildDeltasArrays(*A, 40, 41);
  FreeDeltasArrays(*A);
  EXPECT_EQ(Log.Texts.size(), 2u);
}

TEST(ProgramWorkspace, IsBuiltOnceFreedAndBuiltAgain) {
  FreeCircleWorkspace();
  EXPECT_THROW(CircleWorkspace(), std::logic_error);
  BuildCircleWorkspace();
  const auto First = CircleWorkspace();
  BuildCircleWorkspace();
  EXPECT_EQ(CircleWorkspace().get(), First.get());
  EXPECT_EQ(First->Deltas.InnerRing[60].Points, SharedWorkspace().Deltas.InnerRing[60].Points);
  FreeCircleWorkspace();
  FreeCircleWorkspace();
  EXPECT_THROW(CircleWorkspace(), std::logic_error);
  // A holder keeps its workspace alive and intact after the program-wide one is gone.
  EXPECT_EQ(First->Deltas.InnerRing[60].Count, 1172);
  BuildCircleWorkspace();
  EXPECT_NE(CircleWorkspace(), nullptr);
}

// Started at start-up on its own thread: the first user waits for it, a second start while it
// is being built changes nothing, and a release waits for the build under way.
TEST(ProgramWorkspace, AStartedBuildIsWaitedForByItsFirstUser) {
  FreeCircleWorkspace();
  StartCircleWorkspace();
  StartCircleWorkspace();
  const auto Started = CircleWorkspace();
  EXPECT_EQ(Started->Deltas.OuterRing[84].Points, SharedWorkspace().Deltas.OuterRing[84].Points);
  StartCircleWorkspace();
  EXPECT_EQ(CircleWorkspace().get(), Started.get());
  FreeCircleWorkspace();
  StartCircleWorkspace();
  FreeCircleWorkspace();
  EXPECT_THROW(CircleWorkspace(), std::logic_error);
  BuildCircleWorkspace();
  EXPECT_NE(CircleWorkspace().get(), nullptr);
}

}  // namespace
}  // namespace orvo
