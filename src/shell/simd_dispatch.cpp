/*
 * Answers which vector kernels the processor can run and turns a caller's request into one
 * concrete kernel, so that vkBest is never returned.
 */
#include "shell/simd_dispatch.h"

#include <stdexcept>

namespace orvo {

bool ProcessorHasAvx2() {
#if ORVO_X86_KERNELS
  static const bool Avx2 = __builtin_cpu_supports("avx2");
  return Avx2;
#else
  return false;
#endif
}

namespace {

bool ProcessorHasAvx512() {
#if ORVO_X86_KERNELS
  // Also asks for AVX2, since ORVO_AVX512 builds for both instruction sets.
  static const bool Avx512 = __builtin_cpu_supports("avx512f") && ProcessorHasAvx2();
  return Avx512;
#else
  return false;
#endif
}

}  // namespace

bool VectorKernelAvailable(TVectorKernel Kernel) {
  switch (Kernel) {
    case vkBest:
    case vkBaseline:
      return true;
    case vkAvx2:
      return ProcessorHasAvx2();
    case vkAvx512:
      return ProcessorHasAvx512();
  }
  return false;
}

TVectorKernel ChosenVectorKernel(TVectorKernel Kernel, TVectorKernel Widest) {
  // Relies on the enum's order from narrow to wide; vkBest, the lowest value, passes. vkAvx512
  // with Widest vkAvx2 throws here even on a processor that has it.
  if (Kernel > Widest)
    throw std::invalid_argument("The operation has no form for the requested vector kernel");
  if (!VectorKernelAvailable(Kernel))
    throw std::invalid_argument("This processor does not run the requested vector kernel");
  if (Kernel != vkBest) return Kernel;
  if (Widest >= vkAvx512 && ProcessorHasAvx512()) return vkAvx512;
  return ProcessorHasAvx2() ? vkAvx2 : vkBaseline;
}

}  // namespace orvo
