// One function built twice, for the baseline processor of the architecture and for AVX2, the
// build the processor runs chosen when the program is loaded. Both builds compute the same
// results (AVX2 brings no fused multiply-add). Under ThreadSanitizer the baseline build alone:
// the loader chooses before the sanitizer's run-time is ready, which it does not survive.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define ORVO_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORVO_AVX2_CLONES
#endif
