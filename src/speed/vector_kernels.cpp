/*
 * Picks the pixel kernel at run time; the processor is queried once and the answer kept for later
 * calls.
 */
#include "speed/vector_kernels.h"

#include <stdexcept>

namespace orvo {

namespace {

bool HasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool Avx2 = __builtin_cpu_supports("avx2");
  return Avx2;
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
      return HasAvx2();
  }
  return false;
}

TVectorKernel ChosenVectorKernel(TVectorKernel Kernel) {
  // vkBest and vkBaseline always pass this check, so a caller that names neither must be ready for
  // the exception.
  if (!VectorKernelAvailable(Kernel))
    throw std::invalid_argument("This processor does not run the requested vector kernel");
  if (Kernel == vkBest) return HasAvx2() ? vkAvx2 : vkBaseline;
  return Kernel;
}

}  // namespace orvo
