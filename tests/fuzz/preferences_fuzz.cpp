// The stored preferences file: any bytes either decode or fail with
// DamagedPreferencesError; decoded values survive a write and a read.
#include "tests/fuzz/fuzz_check.h"
#include "toolkit/prefs/preferences_json.h"

#include <cstdint>

using namespace frambo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  try {
    const PreferenceValues values = decodePreferences(bytes);
    fuzz::check(decodePreferences(encodePreferences(values)) == values, "preferences", "changed in a round trip");
  } catch (const DamagedPreferencesError &) {
  }
  return 0;
}
