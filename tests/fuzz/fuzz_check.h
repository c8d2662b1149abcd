#pragma once

#include <cstdio>
#include <cstdlib>

namespace frambo::fuzz {

// A broken promise of a decoder: libFuzzer keeps the input that caused it.
inline void check(bool ok, const char *target, const char *what) {
  if (ok) return;
  std::fprintf(stderr, "%s: %s\n", target, what);
  std::abort();
}

}  // namespace frambo::fuzz
