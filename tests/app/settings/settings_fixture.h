#pragma once

#include "app/settings/app_settings.h"
#include "tests/app/settings/fake_preferences.h"
#include "toolkit/core/debug_print.h"

#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace frambo {
inline void PrintTo(const Hotkey &record, std::ostream *out) { *out << record.toJson().dump(); }
}  // namespace frambo

namespace frambo::testing {

// Awaits a task on a nested event loop and answers its failure text, empty
// when it succeeded. (A failure escaping QCoro::waitFor would never quit
// its loop.)
inline QString runTask(QCoro::Task<> task) {
  QString failure;
  QCoro::waitFor([](QCoro::Task<> inner, QString &out) -> QCoro::Task<> {
    try {
      co_await std::move(inner);
    } catch (const std::exception &error) {
      out = QString::fromUtf8(error.what());
      if (out.isEmpty()) out = QStringLiteral("failed");
    }
  }(std::move(task), failure));
  return failure;
}

// A fresh AppSettings per test, the printed lines collected.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppSettings::resetForTests();
    previousHook_ = setDebugPrintHook([this](const QString &line) { printed.append(line); });
  }
  void TearDown() override {
    setDebugPrintHook(previousHook_);
    AppSettings::resetForTests();
  }

  AppSettings &settings() { return AppSettings::instance(); }

  std::shared_ptr<FakePreferences> loadFrom(FakePreferences::Values values = {}) {
    auto store = std::make_shared<FakePreferences>(std::move(values));
    EXPECT_EQ(runTask(settings().load(store)), QString());
    return store;
  }

  // A second run: a fresh AppSettings over what the first run wrote.
  std::shared_ptr<FakePreferences> reopen(const FakePreferences &previous) {
    AppSettings::resetForTests();
    return loadFrom(previous.written());
  }

  QStringList printed;

 private:
  DebugPrintHook previousHook_;
};

}  // namespace frambo::testing
