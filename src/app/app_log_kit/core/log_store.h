#pragma once

#include "app/app_log_kit/core/log_entry.h"
#include "toolkit/core/notifiers.h"

namespace frambo {

// The newest entries in memory, oldest first. Listeners are told after every
// change, synchronously; an addAll tells them once.
class LogStore : public ChangeNotifier {
  Q_OBJECT
 public:
  static constexpr qsizetype kCapacity = 3000;

  explicit LogStore(QObject *parent = nullptr) : ChangeNotifier(parent) {}

  // A copy: later changes of the store leave it as it was handed out.
  LogEntries entries() const { return entries_; }
  qsizetype size() const { return entries_.size(); }
  qsizetype capacity() const { return kCapacity; }

  void add(const LogEntry &entry);
  void addAll(const LogEntries &entries);
  void clear();

 private:
  void _trim();

  LogEntries entries_;
};

}  // namespace frambo
