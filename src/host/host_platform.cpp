#include "host/host_platform.h"

namespace frambo {

HostPlatform &HostPlatform::shared() {
  // Never freed: channel handlers may still run while statics are torn down.
  static auto *platform = new HostPlatform;
  return *platform;
}

}  // namespace frambo
