#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace frambo {

// Where the host puts its platform plug-ins and the application logic finds
// them by interface. Lives in the shared toolkit so both sides see one table.
class PluginRegistry {
 public:
  template <typename Interface>
  static void set(std::shared_ptr<Interface> plugin) {
    table()[std::type_index(typeid(Interface))] = std::move(plugin);
  }

  // The registered plug-in, or null when the host has none.
  template <typename Interface>
  static std::shared_ptr<Interface> get() {
    auto it = table().find(std::type_index(typeid(Interface)));
    if (it == table().end()) return nullptr;
    return std::static_pointer_cast<Interface>(it->second);
  }

  static void clear() { table().clear(); }

 private:
  static std::unordered_map<std::type_index, std::shared_ptr<void>> &table();
};

}  // namespace frambo
