#include "app/settings/desktop_keys_text.h"

#include <gtest/gtest.h>

namespace frambo {
namespace {

TEST(DesktopKeysText, PutsTheDesktopsWordsIntoTheProgramsOwn) {
  const struct {
    const char *description;
    const char *text;
  } cases[] = {
      {"Ctrl+Shift+4", "Ctrl+Shift+4"},
      // KDE holds Ctrl+Shift+4 as the symbol Shift gives the key.
      {"Ctrl+$", "Ctrl+Shift+4"},
      {"Alt+?", "Alt+Shift+/"},
      {"Ctrl+Alt+{", "Ctrl+Alt+Shift+["},
      // Qt writes Meta first; GTK writes Shift before Ctrl.
      {"Meta+Ctrl+S", "Ctrl+Super+S"},
      {"Shift+Ctrl+4", "Ctrl+Shift+4"},
      {"Logo+Print", "Super+Print"},
      {"Super+a", "Super+A"},
      // Qt's and xkb's names of keys.
      {"Alt+PgUp", "Alt+Page Up"},
      {"Ctrl+Del", "Ctrl+Delete"},
      {"Ctrl+Page_Down", "Ctrl+Page Down"},
      {"Ctrl+Esc", "Ctrl+Esc"},
      {"Ctrl+Return", "Ctrl+Enter"},
      {"F13", "F13"},
      {"Ctrl+F24", "Ctrl+F24"},
      {"Print", "Print"},
      // The plus key, and several sequences.
      {"Ctrl++", "Ctrl+Shift+="},
      {"Ctrl+,, Meta+Ctrl+4", "Ctrl+, · Ctrl+Super+4"},
      // Words it cannot place stay as the desktop wrote them.
      {"Hyper+4", "Hyper+4"},
      {"Ctrl+Num+5", "Ctrl+Num+5"},
      {"Strg+Umschalt+4", "Strg+Umschalt+4"},
      {"Ctrl+Volume Up", "Ctrl+Volume Up"},
      {"", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(desktopKeysText(QString::fromUtf8(c.description)), QString::fromUtf8(c.text)) << c.description;
  }
}

}  // namespace
}  // namespace frambo
