/*
 * Checks the log store's limit of 3000 entries, when it notifies its listeners, and that a list it
 * has handed out stays as it was. Entries carry their index as the message, so the first and last
 * message show which part was kept.
 */
#include "app/app_log_kit/core/log_store.h"

#include <gtest/gtest.h>

namespace frambo {
namespace {

LogEntry numbered(int i) {
  return LogEntry(QStringLiteral("app"), AppLogLevel::info, QString::number(i),
                  {.time = LogTime::fromMicrosecondsSinceEpoch(i)});
}

// The end is not included: numbers(0, 3000) gives the messages "0" to "2999", and equal bounds
// give an empty list.
LogEntries numbers(int from, int to) {
  LogEntries out;
  for (int i = from; i < to; ++i) out.append(numbered(i));
  return out;
}

// The listener captures this, so an instance must stay where it was built; a copy's listener would
// still count on the first one.
struct Counted {
  LogStore store;
  int notified = 0;
  Counted() { store.addListener(&store, [this] { ++notified; }); }
};

TEST(LogStoreTest, KeepsTheNewest3000InOrder) {
  Counted c;
  // One more than the limit: entry 0 is dropped and 1 to 3000 remain.
  for (int i = 0; i < 3001; ++i) c.store.add(numbered(i));
  const LogEntries entries = c.store.entries();
  ASSERT_EQ(entries.size(), 3000);
  EXPECT_EQ(entries.first().message(), QStringLiteral("1"));
  EXPECT_EQ(entries.last().message(), QStringLiteral("3000"));
  EXPECT_EQ(c.notified, 3001);
}

// With 2500 entries before and 1000 added there are 3500, so the oldest 500 go and "500" is the
// first left. Adding an empty list still notifies once. A firstKept of -1 marks the case without
// entries, where first() and last() must not be called.
TEST(LogStoreTest, AddAllTrimsAndNotifiesOnce) {
  struct Case {
    int before;
    int added;
    int firstKept;
  } cases[] = {{0, 5000, 2000}, {2500, 1000, 500}, {10, 20, 0}, {0, 0, -1}};
  for (const Case &k : cases) {
    Counted c;
    c.store.addAll(numbers(0, k.before));
    // Forgets the notification from filling the store, so that only the second addAll() is
    // counted.
    c.notified = 0;
    c.store.addAll(numbers(k.before, k.before + k.added));
    EXPECT_EQ(c.notified, 1);
    const LogEntries entries = c.store.entries();
    EXPECT_EQ(entries.size(), std::min(3000, k.before + k.added));
    if (k.firstKept >= 0) {
      EXPECT_EQ(entries.first().message(), QString::number(k.firstKept));
      EXPECT_EQ(entries.last().message(), QString::number(k.before + k.added - 1));
    }
  }
}

TEST(LogStoreTest, ClearTellsListenersOnlyWhenSomethingGoes) {
  Counted c;
  c.store.clear();
  EXPECT_EQ(c.notified, 0);
  c.store.addAll(numbers(0, 3000));
  c.notified = 0;
  c.store.clear();
  EXPECT_EQ(c.notified, 1);
  EXPECT_EQ(c.store.size(), 0);
}

TEST(LogStoreTest, AHandedOutCopyDoesNotChange) {
  LogStore store;
  store.addAll(numbers(0, 3000));
  const LogEntries copy = store.entries();
  // The store is full here, so this add drops its oldest entry, and clear() then drops the rest;
  // neither may reach the copy.
  store.add(numbered(3000));
  store.clear();
  ASSERT_EQ(copy.size(), 3000);
  EXPECT_EQ(copy.first().message(), QStringLiteral("0"));
  EXPECT_EQ(copy.last().message(), QStringLiteral("2999"));
}

}  // namespace
}  // namespace frambo
