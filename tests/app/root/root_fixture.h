/*
 * Sets up an application root whose surroundings are fakes: preferences in memory, a capture host
 * that answers probes, a window manager and a shortcut plug-in that only records. The root and the
 * test share the same shortcut plug-in, so a test sets its switches, awaits a method of the root
 * and then reads what was recorded. Settings, registry and print hook are process-wide, which is
 * why they are set before the root is built and put back after it is destroyed.
 */
#pragma once

#include "app/main_app.h"
#include "app/services/screen_capture.h"
#include "app/services/shelf_store.h"
#include "app/settings/hotkey_status.h"
#include "app/settings/app_settings.h"
#include "plugins/hotkey/hotkey_manager.h"
#include "tests/support/await.h"
#include "tests/support/fake_host_channel.h"
#include "tests/support/fake_plugins.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/plugin_registry.h"
#include "toolkit/keys/key_table.h"
#include "toolkit/prefs/memory_preferences.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace frambo::testing {

// Grabs nothing; records registrations and refuses the identifiers in
// `refuse`, as the X server refuses a key another client holds.
class FakeHotkeys : public HotkeyManager {
 public:
  QList<Hotkey> registered;
  QHash<QString, Handler> handlers;
  QSet<QString> refuse;
  // Holds "register" with the identifier, and "unregisterAll", in the order they came. Refused
  // attempts are listed too, but single unregister calls are not.
  QStringList calls;
  // False: a session without a global-shortcut service.
  bool service = true;
  bool registersShortcuts() const override { return service; }
  // True: registers a run's shortcuts as one set, as the desktop portal
  // does; `sets` records each set's "identifier: description" lines.
  bool asSet = false;
  QList<QStringList> sets;
  bool bindsAsSet() const override { return asSet; }
  // Of a set: the identifiers the desktop assigns no keys.
  QSet<QString> unassign;
  // The descriptions and unassigned identifiers are gathered first, because the bindings are then
  // moved into the base class's call. Identifiers in `unassign` are added to its outcome with the
  // reason "no trigger", which tests look for in the log.
  QCoro::Task<HotkeySetOutcome> registerHotkeys(QList<HotkeyBinding> bindings) override {
    QStringList set;
    QStringList left;
    for (const HotkeyBinding &b : bindings) {
      set << b.hotkey.identifier + QStringLiteral(": ") + b.description;
      if (unassign.contains(b.hotkey.identifier)) left << b.hotkey.identifier;
    }
    sets << set;
    HotkeySetOutcome outcome = co_await HotkeyManager::registerHotkeys(std::move(bindings));
    for (const QString &identifier : left) outcome.unassigned.insert(identifier, QStringLiteral("no trigger"));
    co_return outcome;
  }
  // Set: the desktop assigns the keys, and says which (by identifier).
  std::optional<ValueNotifier<QMap<QString, QString>>> triggers;
  // The pointer leads into the optional, so `triggers` has to be filled before a root is built on
  // this fake and not emplaced again while that root lives. Changing its value with setValue is
  // fine.
  const ValueNotifier<QMap<QString, QString>> *desktopTriggers() const override {
    return triggers ? &*triggers : nullptr;
  }

  // The call is noted before the refusal is thrown, so a refused shortcut appears in `calls` but
  // not in `registered` or `handlers`.
  QCoro::Task<> registerHotkey(Hotkey hotkey, Handler keyDown) override {
    calls << QStringLiteral("register ") + hotkey.identifier;
    if (refuse.contains(hotkey.identifier)) throw HotkeyRegistrationError("another program holds these keys");
    registered << hotkey;
    handlers.insert(hotkey.identifier, std::move(keyDown));
    co_return;
  }
  QCoro::Task<> unregister(Hotkey hotkey) override {
    registered.removeIf([&](const Hotkey &h) { return h.identifier == hotkey.identifier; });
    co_return;
  }
  QCoro::Task<> unregisterAll() override {
    calls << QStringLiteral("unregisterAll");
    registered.clear();
    handlers.clear();
    co_return;
  }
  QStringList identifiers() const {
    QStringList ids;
    for (const Hotkey &h : registered) ids << h.identifier;
    return ids;
  }
};

// Takes a USB HID usage, not a character: 0x24 is the key of the digit 7. The identifier stays
// empty.
inline Hotkey ctrlShift(quint16 usageId) {
  return Hotkey{QString(), PhysicalKey{hidKeyboardUsage(usageId)},
                QList<HotkeyModifier>{HotkeyModifier::control, HotkeyModifier::shift}, HotkeyScope::system};
}

class RootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppSettings::resetForTests();
    ShelfStore::resetForTests();
    // Fresh preferences mean that nothing counts as stored when a test begins.
    await(AppSettings::instance().load(std::make_shared<MemoryPreferences>()));
    PluginRegistry::set<WindowManager>(windowManager);
    previousPrint_ = setDebugPrintHook([this](const QString &line) { log << line; });
    // Each probed key reads as free unless a test sets another reply.
    capture.always(capture_method::probeHotkey, FakeHostChannel::Reply::of(true));
    window = std::make_unique<QWidget>();
    root = new FramboAppState(window.get(), FramboAppState::Options{.hotkeys = hotkeys, .withTray = false});
  }
  // The root goes first, while the settings, registry and hook it may still use are in place. The
  // two static notifiers outlive the test: a hold left on would keep the next test's registration
  // waiting. The hook captures this fixture, so it must not stay installed.
  void TearDown() override {
    window.reset();  // takes the root with it
    FramboAppState::shortcutsHeld().setValue(false);
    HotkeyStatus::sessionRegisters().setValue(true);
    setDebugPrintHook(previousPrint_);
    PluginRegistry::clear();
    ShelfStore::resetForTests();
    AppSettings::resetForTests();
  }

  FakeHostChannel capture{ScreenCapture::channelName};
  std::shared_ptr<FakeHotkeys> hotkeys = std::make_shared<FakeHotkeys>();
  std::shared_ptr<FakeWindowManager> windowManager = std::make_shared<FakeWindowManager>();
  std::unique_ptr<QWidget> window;
  // Owned by `window`; a test that resets the window early also sets this to null.
  FramboAppState *root = nullptr;
  QStringList log;

 private:
  DebugPrintHook previousPrint_;
};

}  // namespace frambo::testing
