// What the session's XDG_CURRENT_DESKTOP says about where shortcuts are
// set.
#include "app/services/session_desktop.h"

#include <gtest/gtest.h>

namespace frambo {
namespace {

using Settings = SessionDesktop::ShortcutSettings;

// The value is a colon-separated list, matched without regard to case. GNOME's settings are chosen
// for ubuntu:GNOME but not for Budgie:GNOME, so finding GNOME in the list is not enough. An empty
// entry is passed over, as :KDE shows, and ubuntu alone goes to the compositor.
TEST(SessionDesktop, ShortcutSettingsAreTheNamedDesktopsOwn) {
  const std::pair<const char *, Settings> cases[] = {
      {"GNOME", Settings::gnome},           {"ubuntu:GNOME", Settings::gnome},
      {"GNOME-Classic:GNOME", Settings::gnome}, {"gnome", Settings::gnome},
      {"KDE", Settings::kde},               {"Budgie:GNOME", Settings::compositor},
      {"X-Cinnamon", Settings::compositor}, {"sway", Settings::compositor},
      {"Hyprland", Settings::compositor},   {"", Settings::compositor},
      {"ubuntu", Settings::compositor},     {":KDE", Settings::kde},
  };
  for (const auto &[desktop, want] : cases) {
    EXPECT_EQ(SessionDesktop::shortcutSettingsOf(QString::fromLatin1(desktop)), want) << desktop;
  }
}

}  // namespace
}  // namespace frambo
