// What the session's XDG_CURRENT_DESKTOP says about where shortcuts are
// set and whether login items run.
#include "app/services/session_desktop.h"

#include <gtest/gtest.h>

namespace frambo {
namespace {

using Settings = SessionDesktop::ShortcutSettings;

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

TEST(SessionDesktop, LoginItemsRunOnlyWhereADesktopStartsThem) {
  struct Case {
    const char *desktop;
    bool wayland;
    std::optional<bool> runs;
  };
  const Case cases[] = {
      {"GNOME", true, true},     {"ubuntu:GNOME", true, true}, {"KDE", true, true},     {"XFCE", false, true},
      {"LXQt", true, true},      {"LXDE", false, true},        {"MATE", false, true},   {"X-Cinnamon", false, true},
      {"Budgie:GNOME", false, true}, {"Unity", false, true},   {"Pantheon", false, true}, {"Deepin", false, true},
      {"sway", true, false},     {"river", true, false},       {"Hyprland", true, false}, {"labwc:wlroots", true, false},
      {"wlroots", true, false},  {"i3", false, false},
      // Nothing named: a bare Wayland compositor; on X11 it cannot be told.
      {"", true, false},         {"", false, std::nullopt},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(SessionDesktop::runsLoginItems(QString::fromLatin1(c.desktop), c.wayland), c.runs)
        << c.desktop << " wayland " << c.wayland;
  }
}

}  // namespace
}  // namespace frambo
