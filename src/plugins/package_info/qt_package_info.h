#pragma once

#include "plugins/package_info/package_info.h"

namespace frambo {

// The version the application object was given and the build number and
// identifier this build was made with.
class QtPackageInfo : public PackageInfoSource {
 public:
  QCoro::Task<PackageInfo> read() override;
};

}  // namespace frambo
