// The camera and scene effects of the virtual train: each effect's statistics on a video, the
// travel of a changing speed, reproducibility by seed and channel, and the clean train whenever
// every effect is off.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>

#include "emulator/camera_scene.h"
#include "emulator/grey_canvas.h"
#include "emulator/virtual_train.h"
#include "shell/rounding.h"

namespace orvo {
namespace {

using TTrain = TVirtualTrain;

TTrain Generate(const TSceneOptions& Scene, int Speed = 20, int Wagons = 1, uint32_t Seed = 5,
                uint8_t Channel = 0) {
  TTrain T;
  GenerateVirtualTrain({dRight2Left, Wagons, 60, 50, Seed, Speed, Channel, Scene}, T);
  return T;
}

bool SameVideo(const TVideo& A, const TVideo& B) {
  if (A.Count() != B.Count()) return false;
  for (int k = 0; k < A.Count(); ++k)
    if (*A.GetPFrame(k) != *B.GetPFrame(k)) return false;
  return true;
}

TEST(CameraScene, EveryEffectOffPaintsTheCleanTrainAndItsTravel) {
  const TTrain Clean = Generate({});
  TSceneOptions SameSpeed;
  SameSpeed.SpeedEnd = 20;
  const TTrain Same = Generate(SameSpeed);
  EXPECT_TRUE(SameVideo(*Clean.Video, *Same.Video));
  ASSERT_EQ(Clean.TrueTravel.size(), size_t(Clean.Video->Count()));
  for (size_t k = 0; k < Clean.TrueTravel.size(); ++k) EXPECT_EQ(Clean.TrueTravel[k], -20 * int(k));
}

TEST(CameraScene, TravelOfAChangingSpeedFollowsConstantAcceleration) {
  struct TCase {
    int L, v0, v1;
  };
  for (const TCase& c :
       {TCase{1859, 7, 7}, TCase{1859, 10, 2}, TCase{9173, 3, 12}, TCase{1859, -5, -9}}) {
    SCOPED_TRACE(testing::Message() << c.L << " " << c.v0 << " -> " << c.v1);
    const std::vector<int32_t> x = SceneTravel(c.L, c.v0, c.v1);
    const double v0 = std::abs(c.v0), v1 = std::abs(c.v1);
    ASSERT_EQ(x.size(), size_t(RoundToInt64(2.0 * c.L / (v0 + v1))));
    const double a = (v1 * v1 - v0 * v0) / (2.0 * c.L);
    for (size_t k = 0; k < x.size(); ++k)
      ASSERT_EQ(x[k], RoundToInt64(v0 * double(k) + a * double(k) * double(k) / 2)) << k;
    // The last painted frame lies within one frame's travel of the end of the track.
    EXPECT_NEAR(x.back(), c.L, std::max(v0, v1) + 1);
  }
  EXPECT_THROW(SceneTravel(1859, 7, -3), std::invalid_argument);
  EXPECT_THROW(SceneTravel(1859, 0, 3), std::invalid_argument);
}

TEST(CameraScene, AChangingSpeedPaintsTheCleanFramesAtTheTruePositions) {
  TSceneOptions Braking;
  Braking.SpeedEnd = 4;
  const TTrain T = Generate(Braking, 16);
  const TTrain Again = Generate(Braking, 16);
  EXPECT_TRUE(SameVideo(*T.Video, *Again.Video));
  const std::vector<int32_t> x = SceneTravel(1859, 16, 4);
  ASSERT_EQ(T.Video->Count(), int(x.size()));
  for (int k : {0, 1, 37, int(x.size()) / 2, int(x.size()) - 1}) {
    EXPECT_EQ(T.TrueTravel[k], -x[k]);
    TVideo One;
    PaintTrainFrame(One, *T.Wheels, *T.Constructive, -x[k]);
    EXPECT_EQ(*One.GetPFrame(0), *T.Video->GetPFrame(k)) << "frame " << k;
  }
}

// Differences frame - clean frame over the pixels where neither clips.
std::vector<double> NoiseSamples(const TVideo& Noisy, const TVideo& Clean, int Margin) {
  std::vector<double> d;
  for (int k = 0; k < Clean.Count(); ++k) {
    const auto& a = *Noisy.GetPFrame(k);
    const auto& b = *Clean.GetPFrame(k);
    for (int i = 0; i < kFramePixels; ++i)
      if (b[i] >= Margin) d.push_back(double(a[i]) - double(b[i]));
  }
  return d;
}

TEST(CameraScene, SensorNoiseHasMeanZeroAndItsSigmaPerPixelAndFrame) {
  const TTrain Clean = Generate({});
  TSceneOptions Noise;
  Noise.Noise = 8;
  const TTrain Noisy = Generate(Noise);
  const std::vector<double> d = NoiseSamples(*Noisy.Video, *Clean.Video, 80);
  ASSERT_GT(d.size(), 100000u);
  const double Mean = std::accumulate(d.begin(), d.end(), 0.0) / d.size();
  double Var = 0;
  for (double v : d) Var += (v - Mean) * (v - Mean);
  const double Sigma = std::sqrt(Var / d.size() - 1.0 / 12);  // less the rounding's share
  EXPECT_NEAR(Mean, 0, 0.02 * 8);
  EXPECT_NEAR(Sigma, 8, 0.02 * 8);
  // Frame to frame the noise is new: the same pixel differs between neighbouring frames.
  EXPECT_NE(*Noisy.Video->GetPFrame(0), *Noisy.Video->GetPFrame(1));
}

TEST(CameraScene, EachCameraHasItsOwnNoiseAndEachSeedItsOwnReproducibly) {
  TSceneOptions Noise;
  Noise.Noise = 4;
  Noise.FixedPattern = 2;
  const TTrain L = Generate(Noise, 30, 1, 9, 0);
  const TTrain LAgain = Generate(Noise, 30, 1, 9, 0);
  const TTrain R = Generate(Noise, 30, 1, 9, 1);
  const TTrain Other = Generate(Noise, 30, 1, 10, 0);
  EXPECT_TRUE(SameVideo(*L.Video, *LAgain.Video));
  EXPECT_FALSE(SameVideo(*L.Video, *R.Video));
  EXPECT_NE(*L.Video->GetPFrame(3), *Other.Video->GetPFrame(3));
}

TEST(CameraScene, TheFixedPatternIsTheSameOffsetInEveryFrame) {
  const TTrain Clean = Generate({});
  TSceneOptions Pattern;
  Pattern.FixedPattern = 3;
  const TTrain T = Generate(Pattern);
  std::map<int, int> Offset;  // pixel -> its offset where the clean level keeps it from clipping
  int Checked = 0;
  for (int k = 0; k < Clean.Video->Count(); ++k)
    for (int i = 0; i < kFramePixels; ++i) {
      const int c = (*Clean.Video->GetPFrame(k))[i];
      if (c < 30) continue;
      const int d = int((*T.Video->GetPFrame(k))[i]) - c;
      auto [It, New] = Offset.emplace(i, d);
      if (New) continue;
      ASSERT_EQ(It->second, d) << "pixel " << i << " frame " << k;
      ++Checked;
    }
  EXPECT_GT(Checked, 100000);
  double Sum = 0, Squares = 0;
  for (auto [i, d] : Offset) Sum += d, Squares += double(d) * d;
  EXPECT_NEAR(std::sqrt(Squares / Offset.size() - 1.0 / 12), 3, 0.1);
}

// A single square body, 9 x 9 pixels of level 200, and no wheels: the scene of the spread tests.
struct TSquareScene {
  TWheelList Wheels;
  TConstructiveList Constructive;
  TSquareScene() { Constructive.Add(MakeConstructiveInfo(200, TRect{156, 116, 165, 125})); }
};

TEST(CameraScene, OpticalBlurKeepsTheSumOfLevelsAndSpreadsBySigma) {
  TSquareScene Scene;
  TSceneOptions Blur;
  Blur.Blur = 2.5;
  TSceneRenderer Camera(Blur, 1, 0, Scene.Wheels, Scene.Constructive, 50);
  T320x240x16bit Frame;
  Camera.Render(0, Frame);
  double Sum = 0, Mx = 0, Mxx = 0;
  for (int i = 0; i < kFramePixels; ++i) {
    const double x = i % kFrameWidth;
    Sum += Frame[i], Mx += x * Frame[i], Mxx += x * x * Frame[i];
  }
  EXPECT_NEAR(Sum, 81 * 200, 0.01 * 81 * 200);
  const double Spread =
      Mxx / Sum - (Mx / Sum) * (Mx / Sum) - (81.0 - 1) / 12;  // less the square's own
  EXPECT_NEAR(std::sqrt(Spread), 2.5, 0.05 * 2.5);
}

TEST(CameraScene, SensorLagFollowsTheSceneWithItsTimeConstantAndKeepsTheSum) {
  TSquareScene Scene;
  TSceneOptions Lag;
  Lag.Smear = 4;
  TSceneRenderer Camera(Lag, 1, 0, Scene.Wheels, Scene.Constructive, 50);
  const int Pixel = PictureRow(120) * kFrameWidth + 160;  // inside the square
  double Sum = 0;
  for (int k = 0; k < 80; ++k) {
    T320x240x16bit Frame;
    Camera.Render(k < 10 ? 0 : 100000, Frame);  // the square is seen in frames 0..9, then gone
    const double Expected = k < 10 ? 200 : 200 * std::pow(std::exp(-1.0 / 4), k - 9);
    EXPECT_NEAR(Frame[Pixel], Expected, 0.5) << "frame " << k;
    Sum += Frame[Pixel];
  }
  // A lag moves levels to later frames without adding or losing any: 10 frames of 200 in all.
  EXPECT_NEAR(Sum, 10 * 200 + 200 * std::exp(-0.25) / (1 - std::exp(-0.25)), 20);
}

TEST(CameraScene, UnevenHeatKeepsTheTreadAtItsLevelAndCoolsTheHub) {
  TWheelList Wheels;
  TConstructiveList None;
  TTrainRandom Random(0);
  Wheels.Add(MakeIdealWheel(2, 160, 50 + 30.0, 60, 1, Random));  // Rect 130..190 x 129..189
  const TWheelData& W = *Wheels.Item(0);
  TSceneOptions Heat;
  Heat.UnevenHeat = 12;
  TSceneRenderer Camera(Heat, 1, 0, Wheels, None, 50);
  T320x240x16bit Frame;
  Camera.Render(0, Frame);
  auto At = [&](int PictureY, int x) { return int(Frame[PictureRow(PictureY) * kFrameWidth + x]); };
  const int Wheel = GreyLevel(W.WheelTemp), Box = GreyLevel(W.BuksaTemp);
  // The lowest 0.35 r of the disc, where the tread meets the rail, keeps the wheel's level.
  for (int y = 189 - 10; y < 189; ++y) EXPECT_EQ(At(y, 160), Wheel) << y;
  EXPECT_EQ(At(159, 135), Wheel);           // the rim beside the centre
  EXPECT_LT(At(159, 160 + 12), Wheel - 6);  // just outside the box: near the hub, cooler
  EXPECT_EQ(At(159, 160), Box + 12);        // the box's hot spot
  EXPECT_EQ(At(100, 160), 0);
}

TEST(CameraScene, TheRailHidesTheFlangesLowestRowsInEveryFrame) {
  TSceneOptions Rail;
  Rail.RailRows = 3;
  Rail.RailLevel = 70;
  const TTrain T = Generate(Rail);
  const TTrain Clean = Generate({});
  for (int k = 0; k < T.Video->Count(); k += 7) {
    const auto& F = *T.Video->GetPFrame(k);
    const auto& C = *Clean.Video->GetPFrame(k);
    for (int x = 0; x < kFrameWidth; ++x) {
      for (int r = 51; r <= 53; ++r) ASSERT_EQ(F[r * kFrameWidth + x], 70);
      ASSERT_EQ(F[50 * kFrameWidth + x], C[50 * kFrameWidth + x]);
      ASSERT_EQ(F[54 * kFrameWidth + x], C[54 * kFrameWidth + x]);
    }
  }
}

TEST(CameraScene, SamplesAreClippedToTheSensorsRange) {
  TSceneOptions Loud;
  Loud.Noise = 30000;
  const TTrain T = Generate(Loud, 60);
  int Low = 0, High = 0;
  for (int k = 0; k < T.Video->Count(); ++k)
    for (uint16_t v : *T.Video->GetPFrame(k)) Low += v == 0, High += v == 65535;
  EXPECT_GT(Low, 0);
  EXPECT_GT(High, 0);
}

// The pixels in which two videos differ, with the difference, frame by frame.
std::vector<std::map<int, int>> Differences(const TVideo& A, const TVideo& B) {
  std::vector<std::map<int, int>> d(size_t(A.Count()));
  for (int k = 0; k < A.Count(); ++k)
    for (int i = 0; i < kFramePixels; ++i)
      if ((*A.GetPFrame(k))[i] != (*B.GetPFrame(k))[i])
        d[size_t(k)][i] = int((*A.GetPFrame(k))[i]) - int((*B.GetPFrame(k))[i]);
  return d;
}

TEST(Faults, AHotBoxOrWheelChangesExactlyItsShapeByItsDelta) {
  const TTrain Clean = Generate({}, 20, 2, 5, 1);
  for (TFaultPart Part : {fpBox, fpWheel}) {
    SCOPED_TRACE(Part == fpBox ? "box" : "wheel");
    TSceneOptions Hot;
    Hot.Faults = {{1, 5, Part, 60}, {0, 2, fpBox, 30}};  // the left one is not this camera's
    const TTrain T = Generate(Hot, 20, 2, 5, 1);
    ASSERT_EQ(T.Injected, (std::vector<TInjectedFault>{{1, 5, Part, 60}}));
    // The ideal wheels carry the painted level: 60 more on axle 5, nothing else changed.
    for (int i = 0; i < 8; ++i) {
      const TWheelData& A = *T.Wheels->Item(i);
      const TWheelData& B = *Clean.Wheels->Item(i);
      EXPECT_EQ(A.BuksaTemp - B.BuksaTemp, i == 4 && Part == fpBox ? 60 : 0);
      EXPECT_EQ(A.WheelTemp - B.WheelTemp, i == 4 && Part == fpWheel ? 60 : 0);
    }
    // Every changed pixel belongs to that shape where the clean frame shows it, by exactly 60.
    const TWheelData& W = *Clean.Wheels->Item(4);
    const int Level = GreyLevel(Part == fpBox ? W.BuksaTemp : W.WheelTemp);
    size_t Changed = 0;
    const auto d = Differences(*T.Video, *Clean.Video);
    for (size_t k = 0; k < d.size(); ++k) {
      int Expected = 0;
      for (uint16_t v : *Clean.Video->GetPFrame(int(k))) Expected += v == Level;
      for (auto [i, Diff] : d[k]) {
        ASSERT_EQ(Diff, 60) << "frame " << k;
        ASSERT_EQ((*Clean.Video->GetPFrame(int(k)))[i], Level);
      }
      Changed += d[k].size();
      EXPECT_LE(int(d[k].size()), Expected);
    }
    EXPECT_GT(Changed, 1000u);
  }
  // The other camera's train is untouched by a fault on this side.
  TSceneOptions RightOnly;
  RightOnly.Faults = {{1, 5, fpBox, 60}};
  EXPECT_TRUE(SameVideo(*Generate(RightOnly, 20, 2, 5, 0).Video, *Generate({}, 20, 2, 5, 0).Video));
}

TEST(Faults, RandomFaultsFollowTheRateAndRangeReproducibly) {
  TSceneOptions None, All, Some;
  None.FaultRate = 0;
  All.FaultRate = 1, All.FaultDeltaMin = 20, All.FaultDeltaMax = 25;
  Some.FaultRate = 0.1, Some.FaultDeltaMin = 30, Some.FaultDeltaMax = 30;
  EXPECT_TRUE(ChooseFaults(None, 5, 0, 28).empty());
  const auto Every = ChooseFaults(All, 5, 0, 28);
  ASSERT_EQ(Every.size(), 56u);
  for (size_t i = 0; i < Every.size(); ++i) {
    EXPECT_EQ(Every[i].TrainAxle, int(i / 2) + 1);
    EXPECT_EQ(Every[i].Part, i % 2 ? fpWheel : fpBox);
    EXPECT_GE(Every[i].Delta, 20);
    EXPECT_LE(Every[i].Delta, 25);
  }
  const auto A = ChooseFaults(Some, 5, 1, 240), B = ChooseFaults(Some, 5, 1, 240);
  EXPECT_EQ(A, B);
  EXPECT_NE(A, ChooseFaults(Some, 5, 0, 240));  // each camera draws its own
  EXPECT_GT(A.size(), 25u);
  EXPECT_LT(A.size(), 75u);  // 48 expected of 480
}

TEST(Faults, AFaultOnAnAxleTheTrainHasNotIsRefusedBeforeAnythingChanges) {
  TSceneOptions Bad;
  Bad.Faults = {{0, 9, fpBox, 10}};
  TTrain T = Generate({}, 30, 2);
  const TVideo* Before = T.Video.get();
  EXPECT_THROW(GenerateVirtualTrain({dRight2Left, 2, 60, 50, 5, 30, 0, Bad}, T),
               std::invalid_argument);
  EXPECT_EQ(T.Video.get(), Before);
  Bad.Faults = {{0, 8, fpBox, 10}};
  EXPECT_NO_THROW(Generate(Bad, 30, 2));
}

// The plain forms of the camera's fast paths: the noise lanes, the strip the scene is painted
// and blurred in, the one pass that sums, clips and rounds, and the bands shared out over the
// cores.

TEST(CameraNoise, TheLanesAreTheirPlainGeneratorsAndTheTableTheNormalQuantiles) {
  for (uint64_t Sequence : {uint64_t(0), uint64_t(41)}) {
    TGaussianSource Source(9, 1, 1, Sequence);
    std::vector<uint16_t> Draws(16 * 25 + 7);
    Source.Draw(Draws.data(), 16 * 25);
    Source.Draw(Draws.data() + 16 * 25, 7);  // part of one more step
    std::vector<TSceneRandom32> Lanes;
    for (uint32_t l = 0; l < 8; ++l) Lanes.emplace_back(9, 1, 1, Sequence, l);
    for (size_t i = 0; i < Draws.size(); i += 16)
      for (size_t l = 0; l < 8; ++l) {
        const uint32_t w = Lanes[l].Next();
        for (size_t h = 0; h < 2 && i + 2 * l + h < Draws.size(); ++h)
          ASSERT_EQ(Draws[i + 2 * l + h], uint16_t(w >> (16 * h)))
              << Sequence << " " << i + 2 * l + h;
      }
  }
  EXPECT_NE(TSceneRandom32(9, 1, 1, 0, 0).Next(), TSceneRandom32(9, 0, 1, 0, 0).Next());
  EXPECT_NE(TSceneRandom32(9, 1, 1, 0, 0).Next(), TSceneRandom32(9, 1, 1, 1, 0).Next());

  // Magnitude i is the normal quantile of 1/2 + (i + 1/2) / 8192, found here by bisection on
  // erfc, the table then scaled to unit variance.
  const auto& M = TGaussianSource::Magnitudes();
  std::vector<double> q(M.size());
  double Squares = 0;
  for (size_t i = 0; i < q.size(); ++i) {
    const double p = 0.5 + (double(i) + 0.5) / 8192;
    double Lo = 0, Hi = 10;
    for (int Step = 0; Step < 80; ++Step) {
      const double Mid = (Lo + Hi) / 2;
      (0.5 * std::erfc(-Mid / std::sqrt(2.0)) < p ? Lo : Hi) = Mid;
    }
    q[i] = Lo;
    Squares += Lo * Lo;
  }
  const double Scale = std::sqrt(Squares / double(q.size()));
  for (size_t i = 0; i < q.size(); ++i) ASSERT_NEAR(M[i], q[i] / Scale, 2e-6 * (1 + q[i])) << i;
  EXPECT_NEAR(M.back(), 3.84, 0.01);
  EXPECT_EQ(TGaussianSource::Deviate(0x8000 | 5), -M[5]);
  EXPECT_EQ(TGaussianSource::Deviate(0x7000 | 5), M[5]);  // bits 12..14 are not used
  std::vector<float> Values(100, 1.0f);
  TGaussianSource(3, 0, 1).AddTo(Values.data(), 100, 2.0f);
  std::vector<uint16_t> Draws(100);
  TGaussianSource(3, 0, 1).Draw(Draws.data(), 100);
  for (size_t i = 0; i < Values.size(); ++i)
    ASSERT_EQ(Values[i], 1.0f + 2.0f * TGaussianSource::Deviate(Draws[i])) << i;
}

// The level of the 9 x 9 square body of TSquareScene at picture row y, column x of the frame
// at offset.
int SquareLevel(int y, int x, int offset) {
  return y >= 116 && y < 125 && x >= 156 + offset && x < 165 + offset ? 200 : 0;
}

TEST(CameraNoise, EachFrameIsItsScenePatternAndNoiseSummedClippedAndRounded) {
  TSquareScene Scene;
  const std::vector<int32_t> Offsets{0, -3, 4, -3000, -2996};
  for (TCameraKernel Kernel : {ckBest, ckBaseline})
    for (double Sigma : {3.5, 30000.0}) {
      SCOPED_TRACE(testing::Message() << Sigma << (Kernel == ckBest ? " best" : " baseline"));
      TSceneOptions Noise;
      Noise.Noise = Sigma;
      Noise.FixedPattern = 2;
      TSceneRenderer Camera(Noise, 17, 1, Scene.Wheels, Scene.Constructive, 50, {}, Kernel);
      std::vector<T320x240x16bit> Frames(Offsets.size());
      std::vector<T320x240x16bit*> To;
      for (auto& F : Frames) To.push_back(&F);
      Camera.Render(Offsets.data(), To.data(), int(Offsets.size()));
      std::vector<float> Pattern(kFramePixels, 0.0f);
      TGaussianSource(17, 1, 2).AddTo(Pattern.data(), kFramePixels, 2.0f);
      int Low = 0, High = 0;
      for (size_t k = 0; k < Offsets.size(); ++k)
        for (int Band = 0; Band < 15; ++Band) {
          TGaussianSource Source(17, 1, 1, 15 * k + Band);
          for (int r = 16 * Band; r < 16 * Band + 16; ++r) {
            std::array<uint16_t, kFrameWidth> Draws;
            Source.Draw(Draws.data(), kFrameWidth);
            const int y = PictureRow(r);
            for (int x = 0; x < kFrameWidth; ++x) {
              const float Level =
                  float(SquareLevel(y, x, Offsets[k])) + Pattern[y * kFrameWidth + x];
              const float v = Level + float(Sigma) * TGaussianSource::Deviate(Draws[x]);
              const auto Expected = uint16_t(std::nearbyint(std::clamp(v, 0.0f, 65535.0f)));
              ASSERT_EQ(Frames[k][r * kFrameWidth + x], Expected) << k << " " << r << " " << x;
              Low += Expected == 0, High += Expected == 65535;
            }
          }
        }
      if (Sigma > 1000) {
        EXPECT_GT(Low, 0);
        EXPECT_GT(High, 0);
      }
    }
}

// A laid-out train of two wagons, as the generator makes it.
struct TTwoWagons {
  TWheelList Wheels;
  TConstructiveList Constructive;
  TTwoWagons() {
    TTrainRandom Random(5);
    LayOutVirtualTrain(Wheels, Constructive, dRight2Left, 2, 60, 50, Random);
  }
};

TEST(CameraScene, TheStripGivesEveryFrameTheSceneOfItsOwnOffset) {
  TTwoWagons Train;
  TSceneOptions Scene;
  Scene.UnevenHeat = 10;
  Scene.RailRows = 2;
  Scene.RailLevel = 60;
  const std::vector<TInjectedFault> Hot{{0, 3, fpBox, 40}};
  // Forward within and beyond a strip, backward, before the track and out of it.
  const std::vector<int32_t> Offsets{0, -5, -300, -1000, -1001, -2500, -2000, -100, 7, -1400};
  for (double Blur : {0.0, 1.3}) {
    SCOPED_TRACE(Blur);
    Scene.Blur = Blur;
    TSceneRenderer Moving(Scene, 1, 0, Train.Wheels, Train.Constructive, 50, Hot);
    for (int32_t offset : Offsets) {
      T320x240x16bit Frame, Alone;
      Moving.Render(offset, Frame);
      TSceneRenderer(Scene, 1, 0, Train.Wheels, Train.Constructive, 50, Hot).Render(offset, Alone);
      ASSERT_EQ(Frame, Alone) << offset;
    }
  }
  // Without a blur a frame is the painting at its own offset: the clean frame wherever the
  // shapes keep their level.
  Scene.Blur = 0;
  Scene.UnevenHeat = 0;
  T320x240x16bit Frame;
  TSceneRenderer Moving(Scene, 1, 0, Train.Wheels, Train.Constructive, 50);
  for (int32_t offset : Offsets) {
    Moving.Render(offset, Frame);
    TVideo Clean;
    PaintTrainFrame(Clean, Train.Wheels, Train.Constructive, offset);
    for (int r = 0; r < kFrameHeight; ++r)
      for (int x = 0; x < kFrameWidth; ++x)
        ASSERT_EQ(Frame[r * kFrameWidth + x],
                  r == 51 || r == 52 ? 60 : (*Clean.GetPFrame(0))[r * kFrameWidth + x])
            << offset << " " << r << " " << x;
  }
}

TEST(CameraScene, TheBlurIsThePlainConvolutionOfTheSceneAroundTheFrame) {
  TTwoWagons Train;
  TSceneOptions Scene;
  Scene.Blur = 1.5;
  const int R = 5;  // ceil(3 sigma)
  std::vector<double> K(2 * R + 1);
  double Sum = 0;
  for (int j = -R; j <= R; ++j) Sum += K[j + R] = std::exp(-j * j / (2 * 1.5 * 1.5));
  for (double& k : K) k /= Sum;
  TSceneRenderer Camera(Scene, 1, 0, Train.Wheels, Train.Constructive, 50);
  // Wheels cut by the left edge (-412), by the right one (-200) and well inside (0, -1297).
  for (int32_t offset : {0, -412, -200, -1297}) {
    T320x240x16bit Frame;
    Camera.Render(offset, Frame);
    // The clean scene around the frame: its columns -320..639, from three clean canvases.
    auto Canvas = std::make_unique<TGreyCanvas>();
    std::vector<std::array<uint8_t, kFramePixels>> Around(3);
    for (int t = 0; t < 3; ++t) {
      PaintTrainCanvas(*Canvas, Train.Wheels, Train.Constructive, offset + 320 * (1 - t));
      for (int i = 0; i < kFramePixels; ++i)
        Around[t][i] = Canvas->Pixel(i % kFrameWidth, i / kFrameWidth);
    }
    auto Level = [&](int y, int x) {
      const int t = (x + 320) / 320;
      return double(Around[t][std::clamp(y, 0, kFrameHeight - 1) * kFrameWidth + (x + 320) % 320]);
    };
    double Error = 0;
    for (int y = 0; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth; ++x) {
        double v = 0;
        for (int i = -R; i <= R; ++i)
          for (int j = -R; j <= R; ++j) v += K[i + R] * K[j + R] * Level(y + i, x + j);
        const double Sample = Frame[PictureRow(y) * kFrameWidth + x];
        ASSERT_NEAR(Sample, std::nearbyint(v), 1) << offset << " " << y << " " << x;
        Error += std::fabs(Sample - v);
      }
    EXPECT_LT(Error / kFramePixels, 0.3) << offset;
  }
}

TEST(CameraScene, FramesRenderedInABatchOnAllCoresAreTheBaselineFramesOneByOne) {
  TTwoWagons Train;
  TSceneOptions Scene;
  Scene.FixedPattern = 2;
  Scene.Blur = 0.8;
  Scene.UnevenHeat = 8;
  Scene.RailRows = 3;
  Scene.RailLevel = 40;
  std::vector<int32_t> Offsets;
  for (int k = 0; k < 60; ++k) Offsets.push_back(-23 * k);  // over two strips
  for (auto [Noise, Smear] : {std::pair{6.0, 1.5}, std::pair{0.0, 0.0}}) {
    SCOPED_TRACE(testing::Message() << "noise " << Noise << ", smear " << Smear);
    Scene.Noise = Noise;
    Scene.Smear = Smear;
    // The batch with the fastest kernel, the frames one by one with the baseline one.
    TSceneRenderer Batch(Scene, 4, 1, Train.Wheels, Train.Constructive, 50);
    TSceneRenderer Single(Scene, 4, 1, Train.Wheels, Train.Constructive, 50, {}, ckBaseline);
    std::vector<T320x240x16bit> A(Offsets.size()), B(Offsets.size());
    std::vector<T320x240x16bit*> To;
    for (auto& F : A) To.push_back(&F);
    Batch.Render(Offsets.data(), To.data(), 25);
    Batch.Render(Offsets.data() + 25, To.data() + 25, int(Offsets.size()) - 25);
    for (size_t k = 0; k < Offsets.size(); ++k) {
      Single.Render(Offsets[k], B[k]);
      ASSERT_EQ(A[k], B[k]) << k;
    }
  }
}

}  // namespace
}  // namespace orvo

namespace orvo {
namespace {

TEST(CameraScene, TheBlurKeepsASymmetricSceneSymmetric) {
  // Bodies mirrored about the frame's middle column (159.5) and middle row (119.5).
  TWheelList Wheels;
  TConstructiveList Bodies;
  Bodies.Add(MakeConstructiveInfo(200, TRect{150, 100, 170, 140}));
  Bodies.Add(MakeConstructiveInfo(90, TRect{40, 60, 44, 180}));
  Bodies.Add(MakeConstructiveInfo(90, TRect{276, 60, 280, 180}));
  for (double Sigma : {0.8, 2.5}) {
    TSceneOptions Scene;
    Scene.Blur = Sigma;
    TSceneRenderer Camera(Scene, 1, 0, Wheels, Bodies, 50);
    T320x240x16bit Frame;
    Camera.Render(0, Frame);
    int Spread = 0;
    for (int r = 0; r < kFrameHeight; ++r)
      for (int x = 0; x < kFrameWidth; ++x) {
        const uint16_t v = Frame[r * kFrameWidth + x];
        ASSERT_EQ(v, Frame[r * kFrameWidth + (kFrameWidth - 1 - x)])
            << Sigma << " " << r << " " << x;
        ASSERT_EQ(v, Frame[(kFrameHeight - 1 - r) * kFrameWidth + x])
            << Sigma << " " << r << " " << x;
        Spread += v > 0 && v < 90;
      }
    EXPECT_GT(Spread, 400) << Sigma;  // the edges are blurred
  }
}

TEST(CameraScene, TheLagRunsOnAcrossBatchesAsFrameAfterFrame) {
  TTwoWagons Train;
  TSceneOptions Clean, Lagged;
  Lagged.Smear = 3;
  const int Batches[] = {1, 2, TSceneRenderer::kBatchFrames, 5, 37};
  std::vector<int32_t> Offsets;
  for (int k = 0; k < 165; ++k) Offsets.push_back(-17 * k);
  TSceneRenderer Scene(Clean, 1, 0, Train.Wheels, Train.Constructive, 50);
  TSceneRenderer Camera(Lagged, 1, 0, Train.Wheels, Train.Constructive, 50);
  std::vector<T320x240x16bit> Seen(Offsets.size()), Lag(Offsets.size());
  std::vector<T320x240x16bit*> To;
  for (auto& F : Lag) To.push_back(&F);
  size_t First = 0;
  for (int Count : Batches) {
    Camera.Render(Offsets.data() + First, To.data() + First, Count);
    First += size_t(Count);
  }
  ASSERT_EQ(First, Offsets.size());
  // The sensor follows y(0) = x(0), y(k) = d y(k - 1) + (1 - d) x(k), d = exp(-1 / 3), over the
  // clean scene x, whatever the batches.
  const double d = std::exp(-1.0 / 3);
  std::vector<double> y(kFramePixels);
  for (size_t k = 0; k < Offsets.size(); ++k) {
    Scene.Render(Offsets[k], Seen[k]);
    for (int i = 0; i < kFramePixels; ++i) {
      y[i] = k == 0 ? Seen[k][i] : d * y[i] + (1 - d) * Seen[k][i];
      ASSERT_NEAR(Lag[k][i], y[i], 0.501) << "frame " << k << ", pixel " << i;
    }
  }
}

}  // namespace
}  // namespace orvo
