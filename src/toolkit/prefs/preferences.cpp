/*
 * Holds the one process-wide store behind a mutex and creates the JSON file store on the first
 * request that finds the slot empty.
 */
#include "toolkit/prefs/preferences.h"

#include "toolkit/prefs/json_file_preferences.h"

#include <mutex>

namespace frambo {
namespace {

struct Instance {
  std::mutex mutex;
  std::shared_ptr<Preferences> store;
};

Instance &instanceSlot() {
  // Built on first use, so callers during static initialisation find it ready.
  static Instance slot;
  return slot;
}

}  // namespace

std::shared_ptr<Preferences> Preferences::instance() {
  Instance &slot = instanceSlot();
  std::lock_guard lock(slot.mutex);
  if (!slot.store) slot.store = std::make_shared<JsonFilePreferences>();
  return slot.store;
}

void Preferences::setInstance(std::shared_ptr<Preferences> store) {
  Instance &slot = instanceSlot();
  std::lock_guard lock(slot.mutex);
  // Callers that already hold the old store keep it alive; installing null makes the next
  // instance() create a JSON file store.
  slot.store = std::move(store);
}

}  // namespace frambo
