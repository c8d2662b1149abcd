// A stored shortcut: any text reads as records or fails with an error the
// settings catch; records read back as they were written.
#include "app/settings/hotkey_json.h"
#include "tests/fuzz/fuzz_check.h"
#include "toolkit/prefs/bounded_json.h"

#include <cstdint>

using namespace frambo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  QList<Hotkey> records;
  try {
    records = decodeHotkeys(text);
  } catch (const HotkeyFormatError &) {
    return 0;
  } catch (const BoundedJsonError &) {
    return 0;
  }
  fuzz::check(decodeHotkeys(encodeHotkeys(records)) == records, "hotkey json", "changed in a round trip");
  return 0;
}
