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

namespace orvo {

// Whether this processor runs AVX2 code (asked once).
bool ProcessorHasAvx2();

// vkBest: the best the processor runs. vkBaseline: the kernel built for every processor of the
// architecture (SSE2 on x86-64). vkAvx2: the AVX2 kernel (x86-64 processors that have AVX2). A
// caller (a test, a benchmark) may ask for one of them instead of the best.
enum TVectorKernel { vkBest, vkBaseline, vkAvx2 };

bool VectorKernelAvailable(TVectorKernel Kernel);

// vkAvx2 or vkBaseline for vkBest, as the processor allows; other kernels are returned as they
// are after a check (std::invalid_argument when the processor does not run the kernel).
TVectorKernel ChosenVectorKernel(TVectorKernel Kernel);

}  // namespace orvo
