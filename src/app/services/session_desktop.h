#pragma once

#include "app/main.h"

#include <QString>
#include <optional>

namespace frambo {

// The desktop session around the program as the host told it at start:
// read once, for the words that name the desktop's own places and for what
// the session cannot do.
class SessionDesktop {
 public:
  static const AppLaunch &current();
  static void set(const AppLaunch &launch);

  // Where the desktop's own settings take global shortcuts.
  enum class ShortcutSettings { gnome, kde, compositor };
  static ShortcutSettings shortcutSettingsOf(const QString &currentDesktop);

  // Whether the session starts the XDG autostart entries at login: its
  // desktop implements them. None where it cannot be told (an X11 session
  // that names no desktop). A Wayland session that names none is a bare
  // compositor, which runs only what its configuration starts.
  static std::optional<bool> runsLoginItems(const QString &currentDesktop, bool waylandSession);
};

}  // namespace frambo
