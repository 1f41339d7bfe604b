#include "speed/frame_statistics_fast.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#if ORVO_X86_KERNELS
#include <immintrin.h>
#endif

namespace orvo {

namespace {

constexpr int kMaxSample = 65535;
static_assert(kFramePixels % 8 == 0);

void CheckBatch(int Count) {
  if (Count < 1 || Count > kFrameBatch)
    throw std::out_of_range("Frame batch of " + std::to_string(Count) + " frames outside 1.." +
                            std::to_string(kFrameBatch));
}

// The two halves of |s - m| < d: s - m > -d holds from some sample on (the rounded difference
// grows with s), s - m < d up to some sample.
bool AboveLow(int s, double m, double d) {
  return static_cast<double>(s) - m > -d;
}
bool BelowHigh(int s, double m, double d) {
  return static_cast<double>(s) - m < d;
}

// The first sample 0..65536 with AboveLow (65536: none), from a guess at most a step or two off.
int FirstAbove(double m, double d) {
  int s = static_cast<int>(std::clamp(std::ceil(m - d), 0.0, kMaxSample + 1.0));
  while (s > 0 && AboveLow(s - 1, m, d)) --s;
  while (s <= kMaxSample && !AboveLow(s, m, d)) ++s;
  return s;
}

// The last sample -1..65535 with BelowHigh (-1: none).
int LastBelow(double m, double d) {
  int s = static_cast<int>(std::clamp(std::floor(m + d), -1.0, static_cast<double>(kMaxSample)));
  while (s < kMaxSample && BelowHigh(s + 1, m, d)) ++s;
  while (s >= 0 && !BelowHigh(s, m, d)) --s;
  return s;
}

// The plain loops on a stripe, frame after frame: the baseline kernels, and the AVX2 kernels'
// reference for the pixels a vector does not cover.
// Squares of samples below 4096 stay below 2^24, so up to 256 of them add up exactly in 32 bits:
// a stripe's squares are added that way for up to 256 frames at once, the lanes half as wide as
// 64-bit sums, and moved into the 64-bit sums once. When a sample of those frames reaches 4096,
// their squares are added again into the 64-bit sums one by one instead.
constexpr int kNarrowFrames = 256;
constexpr uint16_t kNarrowLevels = 4096;

ORVO_KERNEL_INLINE uint16_t AddSumsNarrow(const uint16_t* __restrict Frame,
                                          uint32_t* __restrict Sums, uint32_t* __restrict Squares,
                                          int Pixels) {
  uint16_t Bits = 0;
  for (int i = 0; i < Pixels; ++i) {
    const uint32_t Sample = Frame[i];
    Sums[i] += Sample;
    Squares[i] += Sample * Sample;
    Bits |= static_cast<uint16_t>(Sample);
  }
  return Bits;
}

ORVO_KERNEL_INLINE void AddNarrowSquares(const uint32_t* __restrict Squares,
                                         int64_t* __restrict SumSq, int Pixels) {
  for (int i = 0; i < Pixels; ++i) SumSq[i] += Squares[i];
}

ORVO_KERNEL_INLINE void AddWideSquares(const uint16_t* __restrict Frame, int64_t* __restrict SumSq,
                                       int Pixels) {
  for (int i = 0; i < Pixels; ++i) {
    const uint32_t Sample = Frame[i];
    SumSq[i] += static_cast<int64_t>(Sample * Sample);
  }
}

// Frame after frame, each square added into the 64-bit sums at once.
void AddSumsWide(const T320x240x16bit* const Frames[], int Count, int Begin, int End,
                 uint32_t* Sums, int64_t* SumSq) {
  for (int k = 0; k < Count; ++k) {
    const uint16_t* Frame = Frames[k]->data();
    for (int i = Begin; i < End; ++i) {
      const uint32_t Sample = Frame[i];
      Sums[i] += Sample;
      SumSq[i] += static_cast<int64_t>(Sample * Sample);
    }
  }
}

void AddSumsStripe(const T320x240x16bit* const Frames[], int Count, int Begin, int End,
                   uint32_t* Sums, int64_t* SumSq) {
  const int Pixels = End - Begin;
  if (Pixels <= 0) return;
  std::vector<uint32_t> Squares(static_cast<size_t>(Pixels));
  for (int First = 0; First < Count; First += kNarrowFrames) {
    const int Last = std::min(Count, First + kNarrowFrames);
    std::fill(Squares.begin(), Squares.end(), 0u);
    uint16_t Bits = 0;
    for (int k = First; k < Last; ++k)
      Bits |= AddSumsNarrow(Frames[k]->data() + Begin, Sums + Begin, Squares.data(), Pixels);
    if (Bits < kNarrowLevels) {
      AddNarrowSquares(Squares.data(), SumSq + Begin, Pixels);
    } else {
      for (int k = First; k < Last; ++k)
        AddWideSquares(Frames[k]->data() + Begin, SumSq + Begin, Pixels);
    }
  }
}

ORVO_KERNEL_INLINE void AddRange(const uint16_t* __restrict Frame, const uint16_t* __restrict Low,
                                 const uint16_t* __restrict High, uint32_t* __restrict Counts,
                                 uint32_t* __restrict Sums, int Pixels) {
  for (int i = 0; i < Pixels; ++i) {
    const uint16_t s = Frame[i];
    const uint32_t In = (s >= Low[i]) & (s <= High[i]);
    Sums[i] += In * s;
    Counts[i] += In;
  }
}

void AddRangeStripe(const T320x240x16bit* const Frames[], int Count, int Begin, int End,
                    const uint16_t* Low, const uint16_t* High, uint32_t* Counts, uint32_t* Sums) {
  for (int k = 0; k < Count; ++k)
    AddRange(Frames[k]->data() + Begin, Low + Begin, High + Begin, Counts + Begin, Sums + Begin,
             End - Begin);
}

void CheckStripe(TPixelStripe Stripe) {
  if (Stripe.Begin < 0 || Stripe.End > kFramePixels || Stripe.Begin > Stripe.End)
    throw std::out_of_range("Pixel stripe " + std::to_string(Stripe.Begin) + ".." +
                            std::to_string(Stripe.End) + " outside the frame");
}

#if ORVO_X86_KERNELS

// Every pass streams through the whole video: each frame's samples 4 KB ahead of those being
// added are asked for (a pass took a tenth longer without), a cache line's pixels at a time.
constexpr int kLinePixels = kCacheLineBytes / sizeof(uint16_t);
constexpr int kPrefetchBytes = 4096;

ORVO_KERNEL_INLINE void PrefetchFrames(const T320x240x16bit* const F[], int Count, int p) {
  for (int k = 0; k < Count; ++k) PrefetchAhead(F[k]->data() + p, kPrefetchBytes);
}
ORVO_KERNEL_INLINE void PrefetchFrames(const uint16_t* const F[], int Count, int p) {
  for (int k = 0; k < Count; ++k) PrefetchAhead(F[k] + p, kPrefetchBytes);
}

// The AVX2 forms of the first two passes take the frames in groups of up to eight and a stripe
// sixteen pixels at a time: each group's sums stay in registers while its frames stream past and
// go into the stripe's sums once, so a sample costs a few instructions and the sums' memory is
// touched once a group. The pixels after the last whole vector take the plain loops.
constexpr int kGroupFrames = 8;
constexpr int kVectorPixels = 16;

// Four 32-bit lanes of two vectors, each holding pixels 0..3 and 8..11 (Low) or 4..7 and 12..15
// (High) of sixteen as unpack leaves them, added to the sixteen 32-bit values at Out.
ORVO_AVX2 inline void AddUnpacked32(__m256i Low, __m256i High, uint32_t* Out) {
  __m256i* O = reinterpret_cast<__m256i*>(Out);
  const __m256i First = _mm256_permute2x128_si256(Low, High, 0x20);   // pixels 0..7
  const __m256i Second = _mm256_permute2x128_si256(Low, High, 0x31);  // pixels 8..15
  _mm256_storeu_si256(O, _mm256_add_epi32(_mm256_loadu_si256(O), First));
  _mm256_storeu_si256(O + 1, _mm256_add_epi32(_mm256_loadu_si256(O + 1), Second));
}

// The same, the lanes taken as unsigned and added to sixteen 64-bit values.
ORVO_AVX2 inline void AddUnpacked64(__m256i Low, __m256i High, int64_t* Out) {
  __m256i* O = reinterpret_cast<__m256i*>(Out);
  const __m128i Parts[4] = {_mm256_castsi256_si128(Low), _mm256_castsi256_si128(High),
                            _mm256_extracti128_si256(Low, 1), _mm256_extracti128_si256(High, 1)};
  for (int q = 0; q < 4; ++q)
    _mm256_storeu_si256(
        O + q, _mm256_add_epi64(_mm256_loadu_si256(O + q), _mm256_cvtepu32_epi64(Parts[q])));
}

// Sums and squares of a group of frames: two frames' samples interleaved pixel by pixel, so one
// multiply-add of the pair with itself gives each pixel's two squares added, and one with ones
// its two samples added. The multiply-add takes its inputs as signed 16-bit values, and eight
// squares must add up within 32 bits: both hold while every sample of the group is below 2^14
// (8 * (2^14)^2 = 2^31), which the group's samples or-ed together tell. A vector of pixels where
// a sample reaches it takes the plain loops instead.
constexpr int kNarrowSampleBits = 14;

ORVO_AVX2 void AddSumsAvx2(const T320x240x16bit* const Frames[], int Count, int Begin, int End,
                           uint32_t* Sums, int64_t* SumSq) {
  const __m256i Ones = _mm256_set1_epi16(1);
  const __m256i Wide = _mm256_set1_epi16(static_cast<int16_t>(0xFFFF << kNarrowSampleBits));
  const int VectorEnd = Begin + (End - Begin) / kVectorPixels * kVectorPixels;
  for (int First = 0; First < Count; First += kGroupFrames) {
    const int G = std::min(kGroupFrames, Count - First);
    const T320x240x16bit* const* F = Frames + First;
    for (int p = Begin; p < VectorEnd; p += kVectorPixels) {
      if (p % kLinePixels == 0) PrefetchFrames(F, G, p);
      __m256i SumLow = _mm256_setzero_si256(), SumHigh = SumLow, SqLow = SumLow, SqHigh = SumLow;
      __m256i Bits = SumLow;
      for (int k = 0; k < G; k += 2) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(F[k]->data() + p));
        const __m256i b =
            k + 1 < G ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(F[k + 1]->data() + p))
                      : _mm256_setzero_si256();
        Bits = _mm256_or_si256(Bits, _mm256_or_si256(a, b));
        const __m256i Low = _mm256_unpacklo_epi16(a, b), High = _mm256_unpackhi_epi16(a, b);
        SumLow = _mm256_add_epi32(SumLow, _mm256_madd_epi16(Low, Ones));
        SumHigh = _mm256_add_epi32(SumHigh, _mm256_madd_epi16(High, Ones));
        SqLow = _mm256_add_epi32(SqLow, _mm256_madd_epi16(Low, Low));
        SqHigh = _mm256_add_epi32(SqHigh, _mm256_madd_epi16(High, High));
      }
      if (_mm256_testz_si256(Bits, Wide)) {
        AddUnpacked32(SumLow, SumHigh, Sums + p);
        AddUnpacked64(SqLow, SqHigh, SumSq + p);
      } else {
        AddSumsWide(F, G, p, p + kVectorPixels, Sums, SumSq);
      }
    }
    AddSumsWide(F, G, VectorEnd, End, Sums, SumSq);
  }
}

// The background samples of a group of frames: a sample s is inside when both saturating
// differences Low - s and s - High are 0; the group's counts (at most eight) are kept in 16 bits.
ORVO_AVX2 void AddRangeAvx2(const T320x240x16bit* const Frames[], int Count, int Begin, int End,
                            const uint16_t* Low, const uint16_t* High, uint32_t* Counts,
                            uint32_t* Sums) {
  const __m256i Zero = _mm256_setzero_si256();
  const int VectorEnd = Begin + (End - Begin) / kVectorPixels * kVectorPixels;
  for (int First = 0; First < Count; First += kGroupFrames) {
    const int G = std::min(kGroupFrames, Count - First);
    const T320x240x16bit* const* F = Frames + First;
    for (int p = Begin; p < VectorEnd; p += kVectorPixels) {
      if (p % kLinePixels == 0) PrefetchFrames(F, G, p);
      const __m256i L = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Low + p));
      const __m256i H = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(High + p));
      __m256i In16 = Zero, SumLow = Zero, SumHigh = Zero;
      for (int k = 0; k < G; ++k) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(F[k]->data() + p));
        const __m256i Out = _mm256_or_si256(_mm256_subs_epu16(L, s), _mm256_subs_epu16(s, H));
        const __m256i In = _mm256_cmpeq_epi16(Out, Zero);  // all ones inside
        In16 = _mm256_sub_epi16(In16, In);
        const __m256i Taken = _mm256_and_si256(s, In);
        SumLow = _mm256_add_epi32(SumLow, _mm256_unpacklo_epi16(Taken, Zero));
        SumHigh = _mm256_add_epi32(SumHigh, _mm256_unpackhi_epi16(Taken, Zero));
      }
      AddUnpacked32(SumLow, SumHigh, Sums + p);
      AddUnpacked32(_mm256_unpacklo_epi16(In16, Zero), _mm256_unpackhi_epi16(In16, Zero),
                    Counts + p);
    }
    AddRangeStripe(F, G, VectorEnd, End, Low, High, Counts, Sums);
  }
}

// Eight frames' samples at eight pixels, transposed: Pixel[j] holds pixel p + j of frames
// 0..7, one 16-bit sample each.
struct TPixelsByFrame {
  __m128i Pixel[8];
};

ORVO_KERNEL_INLINE TPixelsByFrame Transpose8(const uint16_t* const F[8], int p) {
  __m128i r[8];
  for (int k = 0; k < 8; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(F[k] + p));
  __m128i t[8], u[8];
  for (int k = 0; k < 4; ++k) {
    t[2 * k] = _mm_unpacklo_epi16(r[2 * k], r[2 * k + 1]);      // pixels 0..3 of frames 2k, 2k+1
    t[2 * k + 1] = _mm_unpackhi_epi16(r[2 * k], r[2 * k + 1]);  // pixels 4..7
  }
  for (int h = 0; h < 2; ++h)      // frames 0..3, then 4..7
    for (int q = 0; q < 2; ++q) {  // pixels 0..3, then 4..7
      const __m128i a = t[4 * h + q], b = t[4 * h + 2 + q];
      u[4 * h + 2 * q] = _mm_unpacklo_epi32(a, b);      // two pixels of four frames
      u[4 * h + 2 * q + 1] = _mm_unpackhi_epi32(a, b);  // the next two
    }
  TPixelsByFrame P;
  for (int j = 0; j < 4; ++j) {
    P.Pixel[2 * j] = _mm_unpacklo_epi64(u[j], u[4 + j]);
    P.Pixel[2 * j + 1] = _mm_unpackhi_epi64(u[j], u[4 + j]);
  }
  return P;
}

// Each lane of the accumulators is one frame's chain: Error += |sample - Img| pixel after pixel,
// exactly the additions of ImageAbsError.
ORVO_AVX2 void ImageAbsErrors8Avx2(const uint16_t* const F[8], const double* Img,
                                   double Errors[8]) {
  const __m256d SignBit = _mm256_set1_pd(-0.0);
  __m256d Lo = _mm256_setzero_pd(), Hi = _mm256_setzero_pd();  // frames 0..3 and 4..7
  for (int p = 0; p < kFramePixels; p += 8) {
    if (p % kLinePixels == 0) PrefetchFrames(F, 8, p);
    const TPixelsByFrame P = Transpose8(F, p);
    for (int j = 0; j < 8; ++j) {
      // Frames 0..3 and 4..7 widened to 32 bits in two halves (cheaper than one 256-bit widening
      // and taking its upper half out).
      const __m256d m = _mm256_broadcast_sd(Img + p + j);
      const __m256d a = _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(P.Pixel[j]));
      const __m256d b = _mm256_cvtepi32_pd(_mm_unpackhi_epi16(P.Pixel[j], _mm_setzero_si128()));
      Lo = _mm256_add_pd(Lo, _mm256_andnot_pd(SignBit, _mm256_sub_pd(a, m)));
      Hi = _mm256_add_pd(Hi, _mm256_andnot_pd(SignBit, _mm256_sub_pd(b, m)));
    }
  }
  _mm256_storeu_pd(Errors, Lo);
  _mm256_storeu_pd(Errors + 4, Hi);
}

void ImageAbsErrors8Sse2(const uint16_t* const F[8], const double* Img, double Errors[8]) {
  const __m128d SignBit = _mm_set1_pd(-0.0);
  const __m128i Zero = _mm_setzero_si128();
  __m128d Acc[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
  for (int p = 0; p < kFramePixels; p += 8) {
    if (p % kLinePixels == 0) PrefetchFrames(F, 8, p);
    const TPixelsByFrame P = Transpose8(F, p);
    for (int j = 0; j < 8; ++j) {
      const __m128i Low4 = _mm_unpacklo_epi16(P.Pixel[j], Zero);  // frames 0..3 as 32 bits
      const __m128i High4 = _mm_unpackhi_epi16(P.Pixel[j], Zero);
      const __m128d m = _mm_set1_pd(Img[p + j]);
      const __m128d s[4] = {_mm_cvtepi32_pd(Low4), _mm_cvtepi32_pd(_mm_srli_si128(Low4, 8)),
                            _mm_cvtepi32_pd(High4), _mm_cvtepi32_pd(_mm_srli_si128(High4, 8))};
      for (int q = 0; q < 4; ++q)
        Acc[q] = _mm_add_pd(Acc[q], _mm_andnot_pd(SignBit, _mm_sub_pd(s[q], m)));
    }
  }
  for (int q = 0; q < 4; ++q) _mm_storeu_pd(Errors + 2 * q, Acc[q]);
}

// Eight 32-bit integers as doubles. g++ 12's plain _mm512_cvtepi32_pd starts from a register it
// leaves undefined and then warns at -O1 that it may be used uninitialised; the zero-masked form
// with every lane selected is the same conversion of every lane, without that register.
ORVO_AVX512 inline __m512d Int32ToDoubles(__m256i Values) {
  return _mm512_maskz_cvtepi32_pd(0xFF, Values);
}

// The same chains for sixteen frames in two AVX-512 registers of eight lanes: twice the
// frames of the AVX2 kernel for each pixel's transposes and conversions, and two chains of
// additions in flight instead of one per eight frames.
ORVO_AVX512 void ImageAbsErrors16Avx512(const uint16_t* const F[16], const double* Img,
                                        double Errors[16]) {
  __m512d Lo = _mm512_setzero_pd(), Hi = _mm512_setzero_pd();  // frames 0..7 and 8..15
  for (int p = 0; p < kFramePixels; p += 8) {
    if (p % kLinePixels == 0) PrefetchFrames(F, 16, p);
    const TPixelsByFrame A = Transpose8(F, p), B = Transpose8(F + 8, p);
    for (int j = 0; j < 8; ++j) {
      const __m512d m = _mm512_set1_pd(Img[p + j]);
      const __m512d a = Int32ToDoubles(_mm256_cvtepu16_epi32(A.Pixel[j]));
      const __m512d b = Int32ToDoubles(_mm256_cvtepu16_epi32(B.Pixel[j]));
      Lo = _mm512_add_pd(Lo, _mm512_abs_pd(_mm512_sub_pd(a, m)));
      Hi = _mm512_add_pd(Hi, _mm512_abs_pd(_mm512_sub_pd(b, m)));
    }
  }
  _mm512_storeu_pd(Errors, Lo);
  _mm512_storeu_pd(Errors + 8, Hi);
}

// Up to sixteen frames at once, by eight with AVX2 or SSE2 (a short batch repeats its last
// frame; those lanes are dropped).
void ImageAbsErrorsVector(const T320x240x16bit* const Frames[], int Count,
                          const T320x240Double& Img, double Errors[], TVectorKernel Kernel) {
  const uint16_t* F[16];
  for (int k = 0; k < 16; ++k) F[k] = Frames[std::min(k, Count - 1)]->data();
  double All[16];
  if (Kernel == vkAvx512) {
    ImageAbsErrors16Avx512(F, Img.data(), All);
  } else {
    for (int First = 0; First < Count; First += 8) {
      if (Kernel == vkAvx2)
        ImageAbsErrors8Avx2(F + First, Img.data(), All + First);
      else
        ImageAbsErrors8Sse2(F + First, Img.data(), All + First);
    }
  }
  std::copy(All, All + Count, Errors);
}

#endif

}  // namespace

void BackgroundRange(const T320x240Double& Mean, const T320x240Double& Dev, T320x240x16bit& Low,
                     T320x240x16bit& High) {
  for (int i = 0; i < kFramePixels; ++i) {
    const double m = Mean[i], d = Dev[i];
    // |s - m| < d never holds for a deviation of 0 (or NaN) or a mean that is not finite.
    const int First = d > 0 && std::isfinite(m) ? FirstAbove(m, d) : 1;
    const int Last = d > 0 && std::isfinite(m) ? LastBelow(m, d) : 0;
    const bool None = First > Last;
    Low[i] = static_cast<uint16_t>(None ? 1 : First);
    High[i] = static_cast<uint16_t>(None ? 0 : Last);
  }
}

void AddFramesToSums(const T320x240x16bit* const Frames[], int Count, TPixelStripe Stripe,
                     T320x240Cardinal& Sums, T320x240Int64& SumSq, TVectorKernel Kernel) {
  CheckStripe(Stripe);
  [[maybe_unused]] const TVectorKernel Chosen = ChosenVectorKernel(Kernel);
#if ORVO_X86_KERNELS
  if (Chosen == vkAvx2)
    return AddSumsAvx2(Frames, Count, Stripe.Begin, Stripe.End, Sums.data(), SumSq.data());
#endif
  AddSumsStripe(Frames, Count, Stripe.Begin, Stripe.End, Sums.data(), SumSq.data());
}

void AddBackgroundRanges(const T320x240x16bit* const Frames[], int Count, TPixelStripe Stripe,
                         const T320x240x16bit& Low, const T320x240x16bit& High,
                         T320x240Cardinal& Counts, T320x240Cardinal& Sums, TVectorKernel Kernel) {
  CheckStripe(Stripe);
  [[maybe_unused]] const TVectorKernel Chosen = ChosenVectorKernel(Kernel);
#if ORVO_X86_KERNELS
  if (Chosen == vkAvx2)
    return AddRangeAvx2(Frames, Count, Stripe.Begin, Stripe.End, Low.data(), High.data(),
                        Counts.data(), Sums.data());
#endif
  AddRangeStripe(Frames, Count, Stripe.Begin, Stripe.End, Low.data(), High.data(), Counts.data(),
                 Sums.data());
}

void ImageAbsErrors(const T320x240x16bit* const Frames[], int Count, const T320x240Double& Img,
                    double Errors[], TVectorKernel Kernel) {
  CheckBatch(Count);
  [[maybe_unused]] const TVectorKernel Chosen = ChosenVectorKernel(Kernel, vkAvx512);
#if ORVO_X86_KERNELS
  ImageAbsErrorsVector(Frames, Count, Img, Errors, Chosen);
#else
  for (int k = 0; k < Count; ++k) Errors[k] = ImageAbsError(*Frames[k], Img);
#endif
}

}  // namespace orvo
