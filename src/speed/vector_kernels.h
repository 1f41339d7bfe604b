// The instruction sets the speed stages' hand-written pixel kernels come in, and which of them
// this processor runs. The kernels of one operation give the same results bit for bit; a caller
// (a test, a benchmark) may ask for one of them instead of the best.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define ORVO_X86_KERNELS 1
// Builds a function as AVX2 code; it is called only where VectorKernelAvailable(vkAvx2).
#define ORVO_AVX2 __attribute__((target("avx2")))
#else
#define ORVO_X86_KERNELS 0
#endif

// A loop written once and inlined into the function of each kernel, which the compiler builds
// for that kernel's instruction set.
#define ORVO_KERNEL_INLINE inline __attribute__((always_inline))

namespace orvo {

// vkBest: the best the processor runs. vkBaseline: the kernel built for every processor of the
// architecture (SSE2 on x86-64). vkAvx2: the AVX2 kernel (x86-64 processors that have AVX2).
enum TVectorKernel { vkBest, vkBaseline, vkAvx2 };

bool VectorKernelAvailable(TVectorKernel Kernel);

// vkAvx2 or vkBaseline for vkBest, as the processor allows; other kernels are returned as they
// are after a check (std::invalid_argument when the processor does not run the kernel).
TVectorKernel ChosenVectorKernel(TVectorKernel Kernel);

}  // namespace orvo
