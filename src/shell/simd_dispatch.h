// How the pixel kernels choose their instruction set, in one place for every stage. A kernel
// comes in one of two forms: a plain loop built twice by the compiler (ORVO_AVX2_CLONES: for the
// baseline processor of the architecture and for AVX2, the build the processor runs chosen when
// the program is loaded), or hand-written forms (ORVO_AVX2 on the AVX2 one) of which the caller
// chooses one per call with TVectorKernel. Every form of a kernel gives the same results bit for
// bit (AVX2 brings no fused multiply-add).
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define ORVO_X86_KERNELS 1
// Builds a function as AVX2 code; it is called only where ProcessorHasAvx2().
#define ORVO_AVX2 __attribute__((target("avx2")))
// Builds a function as AVX-512 code (the foundation instructions); it is called only where
// VectorKernelAvailable(vkAvx512). The foundation has fused multiply-adds: a file whose AVX-512
// form multiplies is built with -ffp-contract=off, so that it computes the other forms' bits.
#define ORVO_AVX512 __attribute__((target("avx2,avx512f")))
#else
#define ORVO_X86_KERNELS 0
#endif

// A plain loop built for the baseline processor and for AVX2. Under ThreadSanitizer the baseline
// build alone: the loader chooses before the sanitizer's run-time is ready, which it does not
// survive.
#if ORVO_X86_KERNELS && !defined(__SANITIZE_THREAD__)
#define ORVO_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORVO_AVX2_CLONES
#endif

// A loop written once and inlined into each function that uses it, which the compiler builds for
// that function's instruction set (the lanes of a helper go by reference for the same reason).
#define ORVO_KERNEL_INLINE inline __attribute__((always_inline))

#include <cstddef>
#include <cstdint>

namespace orvo {

// Whether this processor runs AVX2 code (asked once).
bool ProcessorHasAvx2();

// vkBest: the best the processor runs. vkBaseline: the kernel built for every processor of the
// architecture (SSE2 on x86-64). vkAvx2: the AVX2 kernel (x86-64 processors that have AVX2).
// vkAvx512: the AVX-512 kernel, which only the operations that gain from it have (x86-64
// processors with the AVX-512 foundation). A caller (a test, a benchmark) may ask for one of
// them instead of the best.
enum TVectorKernel { vkBest, vkBaseline, vkAvx2, vkAvx512 };

bool VectorKernelAvailable(TVectorKernel Kernel);

// The kernel an operation whose widest form is Widest runs: for vkBest the widest of its forms
// the processor allows; other kernels are returned as they are after a check
// (std::invalid_argument when the processor does not run the kernel or the operation has no
// such form).
TVectorKernel ChosenVectorKernel(TVectorKernel Kernel, TVectorKernel Widest = vkAvx2);

// The bytes of a cache line.
constexpr int kCacheLineBytes = 64;

// Asks for the cache line Ahead bytes past At to be read into the caches, for a kernel that
// streams through a video far larger than they are: the processor's own prefetching left such
// reads at about half the memory's speed. The line may lie past the end of At's frame (in the
// next frame of the video's block, or past the block): a prefetch never faults, and its address
// is computed as an integer, so no pointer leaves its array.
ORVO_KERNEL_INLINE void PrefetchAhead(const void* At, std::ptrdiff_t Ahead) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(At) +
                                                   static_cast<std::uintptr_t>(Ahead)));
}

}  // namespace orvo
