#include "app/app_log_kit/core/log_store.h"

namespace frambo {

void LogStore::add(const LogEntry &entry) {
  entries_.append(entry);
  _trim();
  notifyListeners();
}

void LogStore::addAll(const LogEntries &entries) {
  // Only the newest kCapacity of a large batch can survive the trim.
  const qsizetype skip = std::max<qsizetype>(0, entries.size() - kCapacity);
  entries_.append(entries.sliced(skip));
  _trim();
  notifyListeners();
}

void LogStore::clear() {
  if (entries_.isEmpty()) return;
  entries_.clear();
  notifyListeners();
}

void LogStore::_trim() {
  if (entries_.size() > kCapacity) entries_.remove(0, entries_.size() - kCapacity);
}

}  // namespace frambo
