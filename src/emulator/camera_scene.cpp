#include "emulator/camera_scene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>

#include "emulator/grey_canvas.h"
#include "emulator/virtual_train.h"
#include "shell/rounding.h"
#include "shell/simd_dispatch.h"
#include "shell/work_sharing.h"

#if ORVO_X86_KERNELS
#include <immintrin.h>
#endif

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

// The state transition of xoshiro256**.
void XoshiroAdvance(uint64_t* s) {
  const uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = Rotl(s[3], 45);
}

// One step of the small fast counting generator sfc32 (state a, b, c and a counter), for one
// generator or for lanes of them side by side: additions, shifts and exclusive ors only.
template <class T>
ORVO_KERNEL_INLINE void SmallFastStep(T* s, T& Result) {
  Result = s[0] + s[1] + s[3];
  s[3] += 1u;
  s[0] = s[1] ^ (s[1] >> 9);
  s[1] = s[2] + (s[2] << 3);
  s[2] = ((s[2] << 21) | (s[2] >> 11)) + Result;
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

// The per-pixel loops are built twice (ORVO_AVX2_CLONES), for the baseline processor and for
// AVX2, and the faster one is chosen when the program starts.

// Eight pixels or lanes side by side in the processor's vector registers (two SSE2 registers
// or one AVX2 register). Every operation on them is exact or rounded as IEEE prescribes, so
// both builds give the same bits.
using TLanes = uint32_t __attribute__((vector_size(32)));
using TWords = int32_t __attribute__((vector_size(32)));
using TLevels = float __attribute__((vector_size(32)));
using TSamples = uint16_t __attribute__((vector_size(16)));

// A row of zeros, for the parts of a row that are absent.
const std::array<float, kFrameWidth> kZeroLevels{};

// The parts of one row of a frame. Scene: the scene's levels (nullptr where the scene is empty);
// Lag: the sensor's lagged levels of the row, followed as y := Keep y + Alpha x and seen
// instead of the scene (nullptr without a lag); Pattern: the fixed pattern (or zeros); Noise:
// the table of Sigma times the deviate of every draw (nullptr without noise), Draws the row's
// draws with the bits no deviate uses cleared. The sample is the seen level, the pattern and
// the noise summed in this order, clipped to 0..65535 and rounded to the nearest integer, ties
// to even.
struct TRowParts {
  const float* Scene;
  float* Lag;
  float Keep, Alpha;
  const float* Pattern;
  const float* Noise;
  const uint16_t* Draws;
};

// The baseline kernel. The level plus 2^23 rounds to a whole number as nearbyint does wherever
// the level is 0..2^23; from 2^23 on the bits of a float grow with it, so the clip is one on its
// bits, and clipped to 2^23 .. 2^23 + 65535 the float's low sixteen bits are the sample.
void FinishRowBaseline(const TRowParts& Row, uint16_t* __restrict Samples) {
  constexpr float kLow = 8388608.0f;
  constexpr int32_t kLowBits = 0x4B000000, kHighBits = kLowBits + 65535;  // 2^23, 2^23 + 65535
  static_assert(std::bit_cast<int32_t>(kLow) == kLowBits);
  static_assert(kFrameWidth % 8 == 0);
  alignas(32) std::array<float, kFrameWidth> Noise{};
  if (Row.Noise)
    for (int x = 0; x < kFrameWidth; ++x) Noise[x] = Row.Noise[Row.Draws[x]];
  const float* Scene = Row.Scene ? Row.Scene : kZeroLevels.data();
  for (int x = 0; x < kFrameWidth; x += 8) {
    TLevels a, b, n;
    std::memcpy(&a, Scene + x, sizeof a);
    std::memcpy(&b, Row.Pattern + x, sizeof b);
    std::memcpy(&n, Noise.data() + x, sizeof n);
    if (Row.Lag) {
      TLevels y;
      std::memcpy(&y, Row.Lag + x, sizeof y);
      y = Row.Keep * y + Row.Alpha * a;
      std::memcpy(Row.Lag + x, &y, sizeof y);
      a = y;
    }
    TWords v = reinterpret_cast<TWords>(a + b + n + kLow);
    v = v > kLowBits ? v : kLowBits;
    v = v > kHighBits ? kHighBits : v;
    const TSamples Out = __builtin_convertvector(v, TSamples);
    std::memcpy(Samples + x, &Out, sizeof Out);
  }
}

#if ORVO_X86_KERNELS
// The AVX2 kernel: sixteen pixels a step, the noise of each pixel loaded straight into its
// lane, the level clipped at 65535 and converted to an integer under the default rounding
// (to nearest, ties to even) and the two halves packed with unsigned saturation, which clips
// below at 0: the bits of the baseline kernel with fewer operations. An empty scene adds
// nothing (0 + p is p, and -0 + n is n as 0 + n is). The samples of a frame in the video are
// streamed past the cache (they are read again only after the whole video is made), which
// spares reading the fresh lines first.
template <bool Seen, bool Lagged, bool Noisy>
ORVO_AVX2 void FinishRowAvx2(const TRowParts& Row, uint16_t* __restrict Samples) {
  static_assert(kFrameWidth % 16 == 0);
  const __m256 Keep = _mm256_set1_ps(Row.Keep), Alpha = _mm256_set1_ps(Row.Alpha);
  const __m256 Top = _mm256_set1_ps(65535.0f);
  const float* __restrict Scene = Row.Scene;
  const float* __restrict Pattern = Row.Pattern;
  float* __restrict Lag = Row.Lag;
  const float* __restrict Table = Row.Noise;
  const uint16_t* __restrict Draws = Row.Draws;
  const bool Streamed = reinterpret_cast<uintptr_t>(Samples) % 16 == 0;
  for (int x = 0; x < kFrameWidth; x += 16) {
    __m256i Whole[2];
    for (int h = 0; h < 2; ++h) {
      const int p = x + 8 * h;
      __m256 v = _mm256_loadu_ps(Pattern + p);
      if constexpr (Seen) {
        __m256 a = _mm256_loadu_ps(Scene + p);
        if constexpr (Lagged) {
          const __m256 y = _mm256_loadu_ps(Lag + p);
          a = _mm256_add_ps(_mm256_mul_ps(Keep, y), _mm256_mul_ps(Alpha, a));
          _mm256_storeu_ps(Lag + p, a);
        }
        v = _mm256_add_ps(a, v);
      }
      if constexpr (Noisy) {
        uint64_t w0, w1;
        std::memcpy(&w0, Draws + p, sizeof w0);
        std::memcpy(&w1, Draws + p + 4, sizeof w1);
        const __m256 n =
            _mm256_setr_ps(Table[uint16_t(w0)], Table[uint16_t(w0 >> 16)],
                           Table[uint16_t(w0 >> 32)], Table[w0 >> 48], Table[uint16_t(w1)],
                           Table[uint16_t(w1 >> 16)], Table[uint16_t(w1 >> 32)], Table[w1 >> 48]);
        v = _mm256_add_ps(v, n);
      }
      Whole[h] = _mm256_cvtps_epi32(_mm256_min_ps(v, Top));
    }
    const __m256i Packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(Whole[0], Whole[1]), 0xD8);
    if (Streamed) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(Samples + x), _mm256_castsi256_si128(Packed));
      _mm_stream_si128(reinterpret_cast<__m128i*>(Samples + x + 8),
                       _mm256_extracti128_si256(Packed, 1));
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(Samples + x), Packed);
    }
  }
}

template <bool Noisy>
void FinishRowAvx2(const TRowParts& Row, uint16_t* Samples) {
  if (!Row.Scene)
    FinishRowAvx2<false, false, Noisy>(Row, Samples);
  else if (!Row.Lag)
    FinishRowAvx2<true, false, Noisy>(Row, Samples);
  else
    FinishRowAvx2<true, true, Noisy>(Row, Samples);
}

#endif

void FinishRow(TCameraKernel Kernel, const TRowParts& Row, uint16_t* Samples) {
#if ORVO_X86_KERNELS
  if (Kernel == ckBest && ProcessorHasAvx2()) {
    Row.Noise ? FinishRowAvx2<true>(Row, Samples) : FinishRowAvx2<false>(Row, Samples);
    return;
  }
#endif
  (void)Kernel;
  FinishRowBaseline(Row, Samples);
}

ORVO_AVX2_CLONES void AddWeighted(float* __restrict Sum, const float* __restrict Levels,
                                  float Weight, int Count) {
  for (int x = 0; x < Count; ++x) Sum[x] += Weight * Levels[x];
}

// Eight sfc32 lanes side by side. Writes Steps steps of every lane, each word with the bits of
// Mask alone: step s, lane l gives the 32-bit word s * 8 + l of Words.
ORVO_AVX2_CLONES void StepLanes(uint32_t* __restrict State, unsigned char* __restrict Words,
                                int Steps, uint32_t Mask) {
  TLanes s[4];
  std::memcpy(s, State, sizeof s);
  for (int Step = 0; Step < Steps; ++Step) {
    TLanes Result;
    SmallFastStep(s, Result);
    Result &= Mask;
    std::memcpy(Words + Step * sizeof Result, &Result, sizeof Result);
  }
  std::memcpy(State, s, sizeof s);
}

}  // namespace

TSceneRandom::TSceneRandom(uint32_t Seed, uint8_t Channel, uint32_t Stream) {
  uint64_t s = (uint64_t(Seed) << 32) ^ (uint64_t(Channel) << 24) ^ Stream ^ 0x6F72766F00000000ull;
  for (auto& Word : FState) Word = SplitMix(s);
}

uint64_t TSceneRandom::Next() {
  const uint64_t Result = Rotl(FState[1] * 5, 7) * 9;
  XoshiroAdvance(FState.data());
  return Result;
}

TSceneRandom32::TSceneRandom32(uint32_t Seed, uint8_t Channel, uint32_t Stream, uint64_t Sequence,
                               uint32_t Lane) {
  uint64_t s = (uint64_t(Seed) << 32) ^ (uint64_t(Channel) << 24) ^ Stream ^ 0x6F72766F00000000ull;
  s = SplitMix(s) ^ Sequence;
  s = SplitMix(s) ^ Lane;
  const uint64_t ab = SplitMix(s), c = SplitMix(s);
  FState = {uint32_t(ab), uint32_t(ab >> 32), uint32_t(c), 1};  // a, b, c, the counter
}

uint32_t TSceneRandom32::Next() {
  uint32_t Result;
  SmallFastStep(FState.data(), Result);
  return Result;
}

const std::array<float, TGaussianSource::kMagnitudes>& TGaussianSource::Magnitudes() {
  static const std::array<float, kMagnitudes> Table = [] {
    constexpr int n = 2 * kMagnitudes;
    std::array<double, kMagnitudes> q{};
    double SumSquares = 0;
    for (int i = 0; i < kMagnitudes; ++i) {
      q[i] = -NormalQuantile((kMagnitudes - 1 - i + 0.5) / n);
      SumSquares += q[i] * q[i];
    }
    const double Scale = 1.0 / std::sqrt(SumSquares / kMagnitudes);
    std::array<float, kMagnitudes> t{};
    for (int i = 0; i < kMagnitudes; ++i) t[i] = float(q[i] * Scale);
    return t;
  }();
  return Table;
}

TGaussianSource::TGaussianSource(uint32_t Seed, uint8_t Channel, uint32_t Stream,
                                 uint64_t Sequence) {
  for (int l = 0; l < kLanes; ++l) {
    const TSceneRandom32 Lane(Seed, Channel, Stream, Sequence, uint32_t(l));
    for (int w = 0; w < 4; ++w) FState[w * kLanes + l] = Lane.State()[w];
  }
}

void TGaussianSource::Draw(uint16_t* Draws, int Count, uint16_t Mask) {
  const uint32_t Both = uint32_t(Mask) << 16 | Mask;
  const int Whole = Count / kBlock;
  static_assert(kBlock * sizeof(uint16_t) == kLanes * sizeof(uint32_t));
  // On a little-endian processor lane l's word gives draws 2 l (its low half) and 2 l + 1.
  static_assert(std::endian::native == std::endian::little);
  StepLanes(FState.data(), reinterpret_cast<unsigned char*>(Draws), Whole, Both);
  if (const int Rest = Count - Whole * kBlock; Rest > 0) {
    std::array<uint16_t, kBlock> Block;
    StepLanes(FState.data(), reinterpret_cast<unsigned char*>(Block.data()), 1, Both);
    std::copy_n(Block.begin(), Rest, Draws + Whole * kBlock);
  }
}

float TGaussianSource::Deviate(uint16_t Draw) {
  const float m = Magnitudes()[Draw & (kMagnitudes - 1)];
  return Draw & 0x8000 ? -m : m;
}

void TGaussianSource::AddTo(float* Values, int Count, float Sigma) {
  std::array<uint16_t, kFrameWidth> Draws;
  for (int i = 0; i < Count; i += kFrameWidth) {
    const int n = std::min(kFrameWidth, Count - i);
    Draw(Draws.data(), n);
    for (int x = 0; x < n; ++x) Values[i + x] += Sigma * Deviate(Draws[x]);
  }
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

std::vector<TInjectedFault> ChooseFaults(const TSceneOptions& Scene, uint32_t Seed, uint8_t Channel,
                                         int Axles) {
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
                               int RailLine, const std::vector<TInjectedFault>& Hot,
                               TCameraKernel Kernel)
    : FOptions(Options),
      FSeed(Seed),
      FChannel(Channel),
      FWheels(Wheels),
      FConstructive(Constructive),
      FRailLine(RailLine),
      FRowKernel(Kernel),
      FPlane(kFramePixels) {
  for (const TInjectedFault& F : Hot) FHot.insert({F.TrainAxle - 1, F.Part});
  FShapeLo = kFrameHeight, FShapeHi = 0;
  auto Cover = [&](int Top, int Bottom) {
    FShapeLo = std::min(FShapeLo, std::max(0, std::min(Top, Bottom)));
    FShapeHi = std::max(FShapeHi, std::min(kFrameHeight, std::max(Top, Bottom)));
  };
  for (int i = 0; i < FWheels.Count(); ++i)
    Cover(FWheels.Item(i)->Rect.Top, FWheels.Item(i)->Rect.Bottom);
  for (int i = 0; i < FConstructive.Count(); ++i)
    Cover(FConstructive.Item(i)->Rect.Top, FConstructive.Item(i)->Rect.Bottom);
  if (FOptions.RailRows > 0)
    Cover(PictureRow(FRailLine + FOptions.RailRows), PictureRow(FRailLine) + 1);
  if (FShapeHi < FShapeLo) FShapeLo = FShapeHi = 0;
  if (FOptions.FixedPattern > 0) {
    FPattern.assign(kFramePixels, 0.0f);
    TGaussianSource(Seed, Channel, 2)
        .AddTo(FPattern.data(), kFramePixels, float(FOptions.FixedPattern));
  }
  if (FOptions.Noise > 0) {
    const float Sigma = float(FOptions.Noise);
    const auto& M = TGaussianSource::Magnitudes();
    FNoise.assign(0x8000 + M.size(), 0.0f);
    for (size_t i = 0; i < M.size(); ++i) {
      FNoise[i] = Sigma * M[i];
      FNoise[0x8000 + i] = Sigma * -M[i];
    }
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
  const size_t Rows = size_t(FHi - FLo), ShapeRows = size_t(FShapeHi - FShapeLo);
  FStrip.resize(Rows * kStripColumns);
  if (Spread > 0) {
    FPainted.resize(ShapeRows * (kStripColumns + 2 * Spread));
    FAcross.resize(ShapeRows * kStripColumns);
  }
  if (FOptions.Smear > 0) FLag.resize(Rows * kFrameWidth);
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

// Paints the strip of track columns X0 .. X0 + kStripColumns - 1 as the camera sees them: the
// scene in tiles of one frame's width (the frame at offset -x shows track column x in its
// column 0), then the separable Gaussian point spread over the real scene on both sides; above
// and below the frame the edge rows continue.
void TSceneRenderer::PaintStrip(int64_t X0) {
  FStripX0 = X0;
  FStripPainted = true;
  const int Radius = int(FKernel.size() / 2);
  const int Width = kStripColumns + 2 * Radius;
  const int ShapeRows = FShapeHi - FShapeLo;
  // Without a blur the strip's rows FLo.. are the shape rows and take the paint directly.
  float* Painted = Radius > 0 ? FPainted.data() : FStrip.data();
  for (int Tile = 0; Tile < Width; Tile += kFrameWidth) {
    const int64_t x = X0 - Radius + Tile;
    PaintScene(static_cast<int32_t>(-x));
    if (FOptions.RailRows > 0) PaintRail();
    const int Columns = std::min(kFrameWidth, Width - Tile);
    for (int y = FShapeLo; y < FShapeHi; ++y)
      std::copy_n(FPlane.data() + y * kFrameWidth, Columns,
                  Painted + size_t(y - FShapeLo) * Width + Tile);
  }
  if (Radius == 0) return;
  for (int Row = 0; Row < ShapeRows; ++Row) {
    const float* In = Painted + size_t(Row) * Width;
    float* Out = FAcross.data() + size_t(Row) * kStripColumns;
    std::fill(Out, Out + kStripColumns, 0.0f);
    for (size_t j = 0; j < FKernel.size(); ++j) AddWeighted(Out, In + j, FKernel[j], kStripColumns);
  }
  for (int y = FLo; y < FHi; ++y) {
    float* Out = FStrip.data() + size_t(y - FLo) * kStripColumns;
    std::fill(Out, Out + kStripColumns, 0.0f);
    for (int j = -Radius; j <= Radius; ++j) {
      const int Source = std::clamp(y + j, 0, kFrameHeight - 1);
      if (Source < FShapeLo || Source >= FShapeHi) continue;  // a row of background: 0
      AddWeighted(Out, FAcross.data() + size_t(Source - FShapeLo) * kStripColumns,
                  FKernel[j + Radius], kStripColumns);
    }
  }
}

bool TSceneRenderer::InStrip(int32_t offset) const {
  const int64_t x = -int64_t(offset);
  return FStripPainted && x >= FStripX0 && x + kFrameWidth <= FStripX0 + kStripColumns;
}

// Paints a new strip when the window of the frame at offset leaves the old one: ahead of the
// window in the direction it moved.
void TSceneRenderer::CoverWindow(int32_t offset) {
  if (InStrip(offset)) return;
  const int64_t x = -int64_t(offset);
  PaintStrip(FStripPainted && x < FStripX0 ? x - (kStripColumns - kFrameWidth) : x);
}

// Bands FirstBand..EndBand - 1 of Count frames, each band frame after frame, so that the band's
// rows of the strip, the lag and the pattern stay in the core's cache while its samples stream
// out: the window of the strip (through the sensor's lag: y(k) = exp(-1 / tau) y(k-1) + (1 -
// exp(-1 / tau)) x(k), starting from the first frame as it is), the fixed pattern and the noise.
void TSceneRenderer::RenderBand(int FirstBand, int EndBand, const int32_t* Offsets,
                                T320x240x16bit* const* Frames, int Count) {
  const double Decay = FOptions.Smear > 0 ? std::exp(-1 / FOptions.Smear) : 1.0;
  constexpr uint16_t kUsedBits = 0x8000 | (TGaussianSource::kMagnitudes - 1);
  std::array<uint16_t, kBandRows * kFrameWidth> Draws;  // the band's, row after row
  for (int Band = FirstBand; Band < EndBand; ++Band)
    for (int k = 0; k < Count; ++k) {
      if (!FNoise.empty())
        TGaussianSource(FSeed, FChannel, 1, uint64_t(FFrame + uint32_t(k)) * kBands + Band)
            .Draw(Draws.data(), int(Draws.size()), kUsedBits);
      const float* Window = FHi > FLo ? FStrip.data() + (-int64_t(Offsets[k]) - FStripX0) : nullptr;
      for (int r = Band * kBandRows; r < (Band + 1) * kBandRows; ++r) {
        const int y = PictureRow(r);
        TRowParts Row{nullptr, nullptr, 1.0f, 0.0f, kZeroLevels.data(), nullptr, nullptr};
        if (y >= FLo && y < FHi) {
          Row.Scene = Window + size_t(y - FLo) * kStripColumns;
          // The lag starts from the first frame as it is: it keeps nothing of its levels of 0.
          if (FOptions.Smear > 0) {
            Row.Lag = FLag.data() + size_t(y - FLo) * kFrameWidth;
            const bool Started = FLagStarted || k > 0;
            Row.Keep = Started ? float(Decay) : 0.0f;
            Row.Alpha = Started ? float(1 - Decay) : 1.0f;
          }
        }
        if (!FPattern.empty()) Row.Pattern = FPattern.data() + y * kFrameWidth;
        if (!FNoise.empty()) {
          Row.Noise = FNoise.data();
          Row.Draws = Draws.data() + (r - Band * kBandRows) * kFrameWidth;
        }
        FinishRow(FRowKernel, Row, Frames[k]->data() + r * kFrameWidth);
      }
    }
#if ORVO_X86_KERNELS
  _mm_sfence();  // the streamed samples are seen by every thread before the frames are handed on
#endif
}

void TSceneRenderer::Render(int32_t offset, T320x240x16bit& Frame) {
  T320x240x16bit* const One = &Frame;
  Render(&offset, &One, 1);
}

void TSceneRenderer::Render(const int32_t* Offsets, T320x240x16bit* const* Frames, int Count) {
  static_assert(kBands * kBandRows == kFrameHeight);
  for (int i = 0; i < Count;) {
    // The frames from i on whose windows lie in one strip.
    int j = i + 1;
    if (FHi > FLo) {
      CoverWindow(Offsets[i]);
      while (j < Count && InStrip(Offsets[j])) ++j;
    } else {
      j = Count;
    }
    const int Parts = j - i > 1 ? std::min(CoresPerChannel(), kBands) : 1;
    ShareWork(Parts, Parts, [&](int Part, int) {
      RenderBand(Part * kBands / Parts, (Part + 1) * kBands / Parts, Offsets + i, Frames + i,
                 j - i);
    });
    FFrame += uint32_t(j - i);
    FLagStarted = true;
    i = j;
  }
}

}  // namespace orvo
