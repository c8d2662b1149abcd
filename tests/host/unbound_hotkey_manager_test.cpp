/*
 * Checks the two hotkey managers for what they say they can do. The unbound one logs a single hint
 * when constructed and fails each registration with an exception; the X11 one reports support
 * according to the running Qt platform.
 */
#include "host/platform/null/unbound_hotkey_manager.h"
#include "host/platform/x11/x11_hotkey_manager.h"
#include "tests/support/await.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/keys/key_table.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace frambo {
namespace {

TEST(UnboundHotkeyManager, SaysOnceThatNothingIsRegisteredAndRefusesEach) {
  QStringList log;
  // The hook has to be in place before the manager is constructed, as the message is printed
  // there.
  const DebugPrintHook previous = setDebugPrintHook([&log](const QString &line) { log.append(line); });
  UnboundHotkeyManager manager;
  setDebugPrintHook(previous);
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log.first().startsWith(QLatin1String("[hotkey] this Wayland session has no global-shortcut service")));
  EXPECT_TRUE(log.first().contains(QLatin1String("frambo capture area")));
  EXPECT_FALSE(manager.registersShortcuts());
  const Hotkey key{QStringLiteral("capture"), PhysicalKey{hidKeyboardUsage(0x21)}, QList<HotkeyModifier>{HotkeyModifier::control},
                   HotkeyScope::system};
  // The refusal comes out of the awaited result as an exception, so callers must be ready to catch
  // it.
  EXPECT_THROW(testing::await(manager.registerHotkey(key, [](const Hotkey &) {})), HotkeyRegistrationError);
}

TEST(X11HotkeyManager, RegistersOnlyOnX11) {
  X11HotkeyManager manager;
  // Compares with the current platform, so the test holds under xcb and elsewhere.
  EXPECT_EQ(manager.registersShortcuts(), QGuiApplication::platformName() == QLatin1String("xcb"));
}

}  // namespace
}  // namespace frambo
