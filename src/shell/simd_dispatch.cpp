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

bool VectorKernelAvailable(TVectorKernel Kernel) {
  switch (Kernel) {
    case vkBest:
    case vkBaseline:
      return true;
    case vkAvx2:
      return ProcessorHasAvx2();
  }
  return false;
}

TVectorKernel ChosenVectorKernel(TVectorKernel Kernel) {
  if (!VectorKernelAvailable(Kernel))
    throw std::invalid_argument("This processor does not run the requested vector kernel");
  if (Kernel == vkBest) return ProcessorHasAvx2() ? vkAvx2 : vkBaseline;
  return Kernel;
}

}  // namespace orvo
