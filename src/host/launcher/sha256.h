#pragma once

// SHA-256 of one buffer, for names derived from a session's variables. C,
// no library: the launcher links nothing but libc.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { FRAMBO_SHA256_BYTES = 32 };

typedef struct {
  uint32_t state[8];
  uint64_t length;  // bytes so far
  unsigned char block[64];
  size_t used;  // bytes in block
} frambo_sha256;

void frambo_sha256_init(frambo_sha256 *hash);
void frambo_sha256_add(frambo_sha256 *hash, const void *data, size_t size);
void frambo_sha256_finish(frambo_sha256 *hash, unsigned char digest[FRAMBO_SHA256_BYTES]);

#ifdef __cplusplus
}
#endif
