// A shelf item's "item.json": any bytes give an item, none, or one of the
// errors that skip the folder; an item holds a size some display can show
// and survives being written and read again.
#include "app/services/screen_capture.h"
#include "app/services/shelf_store.h"
#include "tests/fuzz/fuzz_check.h"
#include "toolkit/core/errors.h"
#include "toolkit/prefs/bounded_json.h"

#include <QGuiApplication>
#include <cmath>
#include <cstdint>

using namespace frambo;

// A text mark lays out its text as it is read, which needs fonts.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  std::optional<ShelfItem> item;
  try {
    item = ShelfItem::fromStored(bytes);
  } catch (const StateError &) {
    return 0;
  } catch (const BoundedJsonError &) {
    return 0;
  }
  if (!item) return 0;
  const double longest = std::max(item->size.width, item->size.height) * item->scale;
  fuzz::check(item->size.width > 0 && item->size.height > 0 && longest <= double(ScreenTarget::maxDeviceSide),
              "shelf item", "a size no display shows");
  const QByteArray again = QByteArray::fromStdString(item->toJson().dump());
  const std::optional<ShelfItem> back = ShelfItem::fromStored(again);
  fuzz::check(back && back->size == item->size && back->scale == item->scale &&
                  back->annotations.size() == item->annotations.size(),
              "shelf item", "changed in a round trip");
  return 0;
}
