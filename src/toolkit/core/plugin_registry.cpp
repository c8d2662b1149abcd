/*
 * Holds the single plug-in table, built on first use, keyed by interface type.
 */
#include "toolkit/core/plugin_registry.h"

namespace frambo {

std::unordered_map<std::type_index, std::shared_ptr<void>> &PluginRegistry::table() {
  static std::unordered_map<std::type_index, std::shared_ptr<void>> t;
  return t;
}

}  // namespace frambo
