// The capture channel's replies about a screen: any bytes that decode as a
// channel value read as a screen (or window, or capture) some display could
// be, or fail with FormatError.
#include "app/services/screen_capture.h"
#include "tests/fuzz/fuzz_check.h"
#include "toolkit/channel/channel_codec.h"
#include "toolkit/core/errors.h"

#include <cmath>
#include <cstdint>

using namespace frambo;

namespace {

void checkTarget(const ScreenTarget &t) {
  fuzz::check(t.scale >= ScreenTarget::minScale && t.scale <= ScreenTarget::maxScale, "screen reply", "scale out of range");
  for (const double side : {t.size.width, t.size.height}) {
    fuzz::check(side > 0 && side * t.scale <= double(ScreenTarget::maxDeviceSide), "screen reply", "side out of range");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ChannelValue reply;
  try {
    reply = ChannelCodec::decode(QByteArrayView(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
  } catch (const ChannelCodecError &) {
    return 0;
  }
  try {
    checkTarget(ScreenTarget::_fromMap(reply));
  } catch (const StateError &) {
  }
  try {
    checkTarget(ActiveWindow::_fromMap(reply).target);
  } catch (const StateError &) {
  }
  // The pixels of a "captureScreen" reply, as its reader takes them.
  const auto width = reply.value(QStringLiteral("width")).asInt();
  const auto height = reply.value(QStringLiteral("height")).asInt();
  const QByteArray *bytes = reply.value(QStringLiteral("bytes")).asBytes();
  if (width && height && bytes) {
    try {
      const QImage image = imageFromBgra(*bytes, *width, *height);
      fuzz::check(image.width() == *width && image.height() == *height, "screen reply", "image of another size");
    } catch (const StateError &) {
    }
  }
  return 0;
}
