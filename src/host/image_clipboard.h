#pragma once

#include "host/host_services.h"

#include <optional>

namespace frambo {

// The TIFF form of a PNG; empty when no TIFF writer is installed. None when
// the bytes are not a PNG that decodes: other image formats that Qt would
// read are refused too, so the clipboard never offers non-PNG bytes as PNG.
std::optional<QByteArray> tiffFromPng(const QByteArray &png);

// QClipboard with "image/png" and "image/tiff".
class QtImageClipboard : public ImageClipboard {
 public:
  void setImage(const QByteArray &png, const QByteArray &tiff) override;
};

}  // namespace frambo
