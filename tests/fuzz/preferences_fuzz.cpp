// The stored preferences file: any bytes either decode (odd entries left
// out) or fail with DamagedPreferencesError; decoded values survive a write
// and a read whole.
#include "tests/fuzz/fuzz_check.h"
#include "toolkit/prefs/preferences_json.h"

#include <cstdint>

using namespace frambo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  try {
    const PreferenceValues values = decodePreferences(bytes).values;
    const DecodedPreferences again = decodePreferences(encodePreferences(values));
    fuzz::check(again.values == values, "preferences", "changed in a round trip");
    fuzz::check(again.unreadable.empty(), "preferences", "a written value reads back as unreadable");
  } catch (const DamagedPreferencesError &) {
  }
  return 0;
}
