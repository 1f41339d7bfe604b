#include "emulator/camera_scene.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <tuple>

#include "emulator/grey_canvas.h"
#include "emulator/virtual_train.h"
#include "shell/avx2_clones.h"
#include "shell/rounding.h"

namespace orvo {

namespace {

uint64_t SplitMix(uint64_t& State) {
  uint64_t z = (State += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t Rotl(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

// Inverse of the standard normal distribution function: a rational first guess refined by two
// Halley steps on erfc, accurate to the last bits of a double in the table's range.
double NormalQuantile(double p) {
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                 -2.759285104469687e+02, 1.383577518672690e+02,
                                 -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                 -1.556989798598866e+02, 6.680131188771972e+01,
                                 -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                 -2.400758277161838e+00, -2.549732539343734e+00,
                                 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                 2.445134137142996e+00, 3.754408661907416e+00};
  double x;
  if (p < 0.02425) {
    const double q = std::sqrt(-2 * std::log(p));
    x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  } else {
    const double q = p - 0.5, r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
  }
  for (int Step = 0; Step < 2; ++Step) {
    const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    const double u = e * std::sqrt(2 * M_PI) * std::exp(x * x / 2);
    x = x - u / (1 + x * u / 2);
  }
  return x;
}

float SmoothStep(float Edge0, float Edge1, float x) {
  const float t = std::clamp((x - Edge0) / (Edge1 - Edge0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Radius of pixel (x, y) in the ellipse inscribed in Box, 0 at its centre and 1 on its rim.
float EllipseRadius(const TRect& Box, int x, int y) {
  const float w = float(Box.Right - Box.Left), h = float(Box.Bottom - Box.Top);
  const float u = (2.0f * x + 1 - Box.Left - Box.Right) / w;
  const float v = (2.0f * y + 1 - Box.Top - Box.Bottom) / h;
  return std::sqrt(u * u + v * v);
}

bool SeenInFrame(const TRect& Box) {
  return std::max(Box.Left, Box.Right) > 0 && std::min(Box.Left, Box.Right) < kFrameWidth;
}

// Where the wheel's tread band begins and the hub's cool core ends, as a share of the radius.
constexpr float kTreadStart = 0.65f;
constexpr float kHubCore = 0.30f;
constexpr float kHotSpotSpread = 0.35f;  // sigma of the box's hot spot, share of its radius
constexpr double kAxleBoxShare = 0.35;   // as painted by the clean train

// The per-pixel loops are built twice, for the baseline processor and for AVX2, and the
// faster one is chosen when the program starts.
#define ORVO_PIXEL_LOOP ORVO_AVX2_CLONES

// Levels to samples: clipped to 0..65535 and rounded to the nearest integer, ties to even.
// Adding 2^23 to a float of 0..2^23 leaves no fraction bits, so the addition itself rounds as
// nearbyint does; the loop has no branch for the vectoriser to trip on (this file is built
// without floating-point traps, which nothing here uses).
ORVO_PIXEL_LOOP void LevelsToSamples(const float* __restrict Levels, uint16_t* __restrict Samples,
                                     int Count) {
  constexpr float kRounder = 8388608.0f;
  for (int x = 0; x < Count; ++x) {
    float v = Levels[x];
    v = v > 0.0f ? v : 0.0f;
    v = v < 65535.0f ? v : 65535.0f;
    Samples[x] = static_cast<uint16_t>(static_cast<int32_t>(v + kRounder) - 8388608);
  }
}

ORVO_PIXEL_LOOP void AddLevels(float* __restrict Sum, const float* __restrict Levels, int Count) {
  for (int x = 0; x < Count; ++x) Sum[x] += Levels[x];
}

ORVO_PIXEL_LOOP void AddWeighted(float* __restrict Sum, const float* __restrict Levels, float Weight,
                                 int Count) {
  for (int x = 0; x < Count; ++x) Sum[x] += Weight * Levels[x];
}

// y := y + Alpha (x - y), and x := y.
ORVO_PIXEL_LOOP void FollowWithLag(float* __restrict Lag, float* __restrict Levels, float Alpha,
                                   int Count) {
  for (int i = 0; i < Count; ++i) {
    Lag[i] += Alpha * (Levels[i] - Lag[i]);
    Levels[i] = Lag[i];
  }
}

}  // namespace

TSceneRandom::TSceneRandom(uint32_t Seed, uint8_t Channel, uint32_t Stream) {
  uint64_t s = (uint64_t(Seed) << 32) ^ (uint64_t(Channel) << 24) ^ Stream ^ 0x6F72766F00000000ull;
  for (auto& Word : FState) Word = SplitMix(s);
}

uint64_t TSceneRandom::Next() {
  const uint64_t Result = Rotl(FState[1] * 5, 7) * 9;
  const uint64_t t = FState[1] << 17;
  FState[2] ^= FState[0];
  FState[3] ^= FState[1];
  FState[1] ^= FState[2];
  FState[0] ^= FState[3];
  FState[2] ^= t;
  FState[3] = Rotl(FState[3], 45);
  return Result;
}

const std::array<float, 65536>& TGaussianSource::Table() {
  static const std::array<float, 65536> Quantiles = [] {
    std::array<double, 65536> q{};
    double SumSquares = 0;
    for (int i = 0; i < 32768; ++i) {
      q[i] = NormalQuantile((i + 0.5) / 65536.0);
      q[65535 - i] = -q[i];
      SumSquares += 2 * q[i] * q[i];
    }
    const double Scale = 1.0 / std::sqrt(SumSquares / 65536.0);
    std::array<float, 65536> t{};
    for (int i = 0; i < 65536; ++i) t[i] = float(q[i] * Scale);
    return t;
  }();
  return Quantiles;
}

TGaussianSource::TGaussianSource(uint32_t Seed, uint8_t Channel, uint32_t Stream)
    : FRandom(Seed, Channel, Stream) {}

void TGaussianSource::AddTo(float* Values, int Count, float Sigma) {
  const auto& t = Table();
  int i = 0;
  for (; i + 4 <= Count; i += 4) {
    const uint64_t r = FRandom.Next();
    Values[i] += Sigma * t[r & 0xFFFF];
    Values[i + 1] += Sigma * t[(r >> 16) & 0xFFFF];
    Values[i + 2] += Sigma * t[(r >> 32) & 0xFFFF];
    Values[i + 3] += Sigma * t[r >> 48];
  }
  for (uint64_t r = FRandom.Next(); i < Count; ++i, r >>= 16) Values[i] += Sigma * t[r & 0xFFFF];
}

std::vector<int32_t> SceneTravel(int TrainLength, int Speed, int SpeedEnd) {
  if (Speed == 0)
    throw std::invalid_argument("Virtual train: the speed must not be 0 pixels per frame");
  if (SpeedEnd != 0 && (SpeedEnd > 0) != (Speed > 0))
    throw std::invalid_argument("Virtual train: the end speed " + std::to_string(SpeedEnd) +
                                " must have the sign of the speed " + std::to_string(Speed));
  const double L = std::fabs(double(TrainLength));
  const double v0 = std::fabs(double(Speed));
  std::vector<int32_t> Travel;
  if (SpeedEnd == 0 || SpeedEnd == Speed) {
    const int n = static_cast<int>(RoundToInt64(std::fabs(double(TrainLength) / double(Speed))));
    Travel.resize(n);
    for (int k = 0; k < n; ++k) Travel[k] = static_cast<int32_t>(int64_t(k) * int64_t(v0));
    return Travel;
  }
  const double v1 = std::fabs(double(SpeedEnd));
  const double a = (v1 * v1 - v0 * v0) / (2 * L);
  const int n = static_cast<int>(RoundToInt64(2 * L / (v0 + v1)));
  Travel.resize(n);
  for (int k = 0; k < n; ++k)
    Travel[k] = static_cast<int32_t>(RoundToInt64(v0 * k + a * double(k) * k / 2));
  return Travel;
}

std::vector<TInjectedFault> ChooseFaults(const TSceneOptions& Scene, uint32_t Seed,
                                         uint8_t Channel, int Axles) {
  std::vector<TInjectedFault> Chosen;
  for (const TInjectedFault& F : Scene.Faults) {
    if (F.Side != Channel) continue;
    if (F.TrainAxle < 1 || F.TrainAxle > Axles)
      throw std::invalid_argument("Virtual train: a fault on axle " + std::to_string(F.TrainAxle) +
                                  ", but the train has " + std::to_string(Axles) + " axles");
    Chosen.push_back(F);
  }
  if (Scene.FaultRate > 0) {
    if (Scene.FaultDeltaMax < Scene.FaultDeltaMin)
      throw std::invalid_argument("Virtual train: the fault size range is empty");
    TSceneRandom Random(Seed, Channel, 3);
    const uint64_t Sizes = uint64_t(int64_t(Scene.FaultDeltaMax) - Scene.FaultDeltaMin + 1);
    for (int a = 1; a <= Axles; ++a)
      for (TFaultPart Part : {fpBox, fpWheel}) {
        const double u = double(Random.Next() >> 11) * 0x1.0p-53;
        const uint64_t Size = uint64_t((unsigned __int128)(Random.Next()) * Sizes >> 64);
        if (u < Scene.FaultRate)
          Chosen.push_back({Channel, a, Part, int32_t(Scene.FaultDeltaMin + int64_t(Size))});
      }
  }
  std::stable_sort(Chosen.begin(), Chosen.end(), [](const auto& A, const auto& B) {
    return std::tie(A.TrainAxle, A.Part) < std::tie(B.TrainAxle, B.Part);
  });
  return Chosen;
}

void ApplyFaults(TWheelList& Wheels, const std::vector<TInjectedFault>& Faults) {
  for (const TInjectedFault& F : Faults) {
    TWheelData& W = *Wheels.Item(F.TrainAxle - 1);
    (F.Part == fpBox ? W.BuksaTemp : W.WheelTemp) += F.Delta;
  }
}

TSceneRenderer::TSceneRenderer(const TSceneOptions& Options, uint32_t Seed, uint8_t Channel,
                               const TWheelList& Wheels, const TConstructiveList& Constructive,
                               int RailLine, const std::vector<TInjectedFault>& Hot)
    : FOptions(Options),
      FWheels(Wheels),
      FConstructive(Constructive),
      FRailLine(RailLine),
      FPlane(kFramePixels),
      FWork(kFramePixels),
      FNoise(Seed, Channel, 1) {
  for (const TInjectedFault& F : Hot) FHot.insert({F.TrainAxle - 1, F.Part});
  FShapeLo = kFrameHeight, FShapeHi = 0;
  auto Cover = [&](int Top, int Bottom) {
    FShapeLo = std::min(FShapeLo, std::max(0, std::min(Top, Bottom)));
    FShapeHi = std::max(FShapeHi, std::min(kFrameHeight, std::max(Top, Bottom)));
  };
  for (int i = 0; i < FWheels.Count(); ++i) Cover(FWheels.Item(i)->Rect.Top, FWheels.Item(i)->Rect.Bottom);
  for (int i = 0; i < FConstructive.Count(); ++i)
    Cover(FConstructive.Item(i)->Rect.Top, FConstructive.Item(i)->Rect.Bottom);
  if (FOptions.RailRows > 0)
    Cover(PictureRow(FRailLine + FOptions.RailRows), PictureRow(FRailLine) + 1);
  if (FShapeHi < FShapeLo) FShapeLo = FShapeHi = 0;
  if (FOptions.Smear > 0) FLag.resize(kFramePixels);
  if (FOptions.FixedPattern > 0) {
    FPattern.assign(kFramePixels, 0.0f);
    TGaussianSource(Seed, Channel, 2).AddTo(FPattern.data(), kFramePixels,
                                             float(FOptions.FixedPattern));
  }
  if (FOptions.Blur > 0) {
    const int Radius = static_cast<int>(std::ceil(3 * FOptions.Blur));
    std::vector<double> k(2 * Radius + 1);
    double Sum = 0;
    for (int j = -Radius; j <= Radius; ++j)
      Sum += k[j + Radius] = std::exp(-double(j) * j / (2 * FOptions.Blur * FOptions.Blur));
    for (double v : k) FKernel.push_back(float(v / Sum));
  }
  const int Spread = int(FKernel.size() / 2);
  FLo = std::max(0, FShapeLo - Spread);
  FHi = std::min(kFrameHeight, FShapeHi + Spread);
}

void TSceneRenderer::PaintScene(int32_t offset) {
  TGreyCanvas Canvas;
  PaintTrainCanvas(Canvas, FWheels, FConstructive, offset);
  for (int y = FShapeLo; y < FShapeHi; ++y) {
    const uint8_t* Row = Canvas.Row(y);
    float* Out = FPlane.data() + y * kFrameWidth;
    for (int x = 0; x < kFrameWidth; ++x) Out[x] = Row[x];
  }
  if (FOptions.UnevenHeat > 0 || !FHot.empty()) PaintShapeLevels(offset);
}

// The clean train's shapes, painted once more as shape numbers, tell which shape each pixel
// shows. A hot wheel or box is painted with its whole level (the clean canvas keeps 8 bits);
// with uneven heat the level inside each wheel's box follows the shape: the wheel cooler toward
// its hub (full level over the tread band, the lowest part of the disc included), the box
// warmer toward its centre. Bodies and background keep their levels.
void TSceneRenderer::PaintShapeLevels(int32_t offset) {
  struct TShape {
    TRect Box;
    bool Disc;
    bool Repaint;
    float Level;
  };
  const bool Heat = FOptions.UnevenHeat > 0;
  std::vector<TShape> Shapes;
  TGreyCanvas Owner;  // 0 = background or body, i + 1 = Shapes[i]
  for (int i = 0; i < FWheels.Count(); ++i) {
    const TWheelData& W = *FWheels.Item(i);
    const TRect Disc = ShiftRectX(W.Rect, offset);
    if (!SeenInFrame(Disc)) continue;
    const bool HotWheel = FHot.count({i, fpWheel}) > 0, HotBox = FHot.count({i, fpBox}) > 0;
    Shapes.push_back({Disc, true, Heat || HotWheel, float(RoundToInt64(W.WheelTemp))});
    Owner.FillEllipse(Disc, uint8_t(Shapes.size()));
    Shapes.push_back({ShiftRectX(RectAroundPoint(W.X, W.Y, kAxleBoxShare * W.R), offset), false,
                      Heat || HotBox, float(RoundToInt64(W.BuksaTemp))});
    Owner.FillEllipse(Shapes.back().Box, uint8_t(Shapes.size()));
  }
  for (int i = 0; i < FConstructive.Count(); ++i) {
    const TRect Box = ShiftRectX(FConstructive.Item(i)->Rect, offset);
    if (SeenInFrame(Box)) Owner.FillRect(Box, 0);
  }
  const float Delta = float(FOptions.UnevenHeat);
  for (size_t s = 0; s < Shapes.size(); ++s) {
    const TShape& S = Shapes[s];
    if (!S.Repaint) continue;
    const uint8_t Id = uint8_t(s + 1);
    const int x0 = std::max(0, std::min(S.Box.Left, S.Box.Right));
    const int x1 = std::min(kFrameWidth, std::max(S.Box.Left, S.Box.Right));
    const int y0 = std::max(0, std::min(S.Box.Top, S.Box.Bottom));
    const int y1 = std::min(kFrameHeight, std::max(S.Box.Top, S.Box.Bottom));
    for (int y = y0; y < y1; ++y) {
      float* Out = FPlane.data() + y * kFrameWidth;
      for (int x = x0; x < x1; ++x) {
        if (Owner.Pixel(x, y) != Id) continue;
        float Level = S.Level;
        if (Heat) {
          const float r = EllipseRadius(S.Box, x, y);
          if (S.Disc) {
            Level -= Delta * (1 - SmoothStep(kHubCore, kTreadStart, r));
          } else {
            const float q = r / kHotSpotSpread;
            Level += Delta * std::exp(-0.5f * q * q);
          }
        }
        Out[x] = Level;
      }
    }
  }
}

void TSceneRenderer::PaintRail() {
  for (int r = FRailLine + 1; r <= FRailLine + FOptions.RailRows; ++r) {
    if (r < 0 || r >= kFrameHeight) continue;
    float* Row = FPlane.data() + PictureRow(r) * kFrameWidth;
    std::fill(Row, Row + kFrameWidth, float(FOptions.RailLevel));
  }
}

// Separable Gaussian point spread; beyond the frame's edges the edge pixels continue.
void TSceneRenderer::BlurPlane() {
  const int Radius = int(FKernel.size() / 2);
  std::vector<float> Padded(kFrameWidth + 2 * Radius);
  for (int y = FShapeLo; y < FShapeHi; ++y) {
    const float* In = FPlane.data() + y * kFrameWidth;
    std::fill(Padded.begin(), Padded.begin() + Radius, In[0]);
    std::copy(In, In + kFrameWidth, Padded.begin() + Radius);
    std::fill(Padded.end() - Radius, Padded.end(), In[kFrameWidth - 1]);
    float* Out = FWork.data() + y * kFrameWidth;
    std::fill(Out, Out + kFrameWidth, 0.0f);
    for (size_t j = 0; j < FKernel.size(); ++j)
      AddWeighted(Out, Padded.data() + j, FKernel[j], kFrameWidth);
  }
  for (int y = FLo; y < FHi; ++y) {
    float* Out = FPlane.data() + y * kFrameWidth;
    std::fill(Out, Out + kFrameWidth, 0.0f);
    for (int j = -Radius; j <= Radius; ++j) {
      const int Source = std::clamp(y + j, 0, kFrameHeight - 1);
      if (Source < FShapeLo || Source >= FShapeHi) continue;  // a row of background: 0
      AddWeighted(Out, FWork.data() + Source * kFrameWidth, FKernel[j + Radius], kFrameWidth);
    }
  }
}

// A bolometer follows the scene with a first-order lag: y(k) = y(k-1) + (x(k) - y(k-1)) (1 -
// exp(-1 / tau)), starting from the first frame as it is.
void TSceneRenderer::LagPlane() {
  if (!FLagStarted) {
    FLag = FPlane;
    FLagStarted = true;
    return;
  }
  const float Alpha = float(1 - std::exp(-1 / FOptions.Smear));
  FollowWithLag(FLag.data() + FLo * kFrameWidth, FPlane.data() + FLo * kFrameWidth, Alpha,
                (FHi - FLo) * kFrameWidth);
}

void TSceneRenderer::Render(int32_t offset, T320x240x16bit& Frame) {
  PaintScene(offset);
  if (FOptions.RailRows > 0) PaintRail();
  if (!FKernel.empty()) BlurPlane();
  if (FOptions.Smear > 0) LagPlane();
  // Row by row, frame row 0 first: the scene, the fixed pattern and this frame's noise, summed
  // in a row buffer that stays in the first-level cache, then clipped and rounded.
  std::array<float, kFrameWidth> Sum;
  const float Sigma = float(FOptions.Noise);
  for (int r = 0; r < kFrameHeight; ++r) {
    const int y = PictureRow(r);
    if (y >= FLo && y < FHi)
      std::copy_n(FPlane.data() + y * kFrameWidth, kFrameWidth, Sum.begin());
    else
      Sum.fill(0.0f);
    if (!FPattern.empty()) AddLevels(Sum.data(), FPattern.data() + y * kFrameWidth, kFrameWidth);
    if (Sigma > 0) FNoise.AddTo(Sum.data(), kFrameWidth, Sigma);
    LevelsToSamples(Sum.data(), Frame.data() + r * kFrameWidth, kFrameWidth);
  }
}

}  // namespace orvo
