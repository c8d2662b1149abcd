#pragma once

#include "toolkit/core/geometry.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace frambo {

// Offers a file to the applications that open its type.
class ShareSheet {
 public:
  virtual ~ShareSheet() = default;
  // anchor: the area the chooser points at, in the active window's logical
  // coordinates. True when an application was started with the file, false
  // when the user dismissed the chooser; throws StateError when nothing can
  // open the file or the launch failed.
  virtual QCoro::Task<bool> shareFile(QString path, QString mimeType, Rect anchor) = 0;
};

}  // namespace frambo
