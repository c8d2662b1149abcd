#pragma once

#include <QString>

namespace frambo {

// The standard directories, created on first use. Both follow the
// environment at each call (XDG_DATA_HOME, TMPDIR), which tests rely on.
class Directories {
 public:
  static QString applicationSupport();
  static QString temporary();
};

}  // namespace frambo
