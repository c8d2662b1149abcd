#pragma once

// For the byte and pixel loops of large images: GCC's -O2 vectorises only
// loops that need neither a remainder nor an aliasing check, which these
// always do; the dynamic cost model makes them several times faster, and
// an AVX2 clone is picked at load time where the processor has it. Clang
// vectorises at -O2 by itself and knows no `optimize`. A multiversioned
// function must be defined before its first call. Pointers the loop writes
// through should be __restrict, or the loop is checked for overlap first.
#if defined(__clang__) && defined(__x86_64__)
#define FRAMBO_VECTOR_LOOP __attribute__((target_clones("avx2", "default")))
#elif defined(__clang__)
#define FRAMBO_VECTOR_LOOP
#elif defined(__x86_64__)
#define FRAMBO_VECTOR_LOOP \
  __attribute__((target_clones("avx2", "default"), optimize("tree-vectorize", "vect-cost-model=dynamic")))
#else
#define FRAMBO_VECTOR_LOOP __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#endif
