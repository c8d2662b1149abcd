#pragma once

#include "host/host_services.h"

#include <optional>

namespace frambo {

// The TIFF form of a PNG; empty when no TIFF writer is installed. None when
// the bytes are not a PNG that decodes: other image formats that Qt would
// read are refused too, so the clipboard never offers non-PNG bytes as PNG.
std::optional<QByteArray> tiffFromPng(const QByteArray &png);

// QClipboard with "image/png" and "image/tiff". The TIFF form is made
// when a program asks for it: made up front it cost a decode and an encode
// of every copy (most of a second at 5K) and held an uncompressed screenful
// for as long as the copy stayed on the clipboard.
class QtImageClipboard : public ImageClipboard {
 public:
  void setImage(const ByteBuffer &png) override;
};

}  // namespace frambo
