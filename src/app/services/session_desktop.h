#pragma once

#include "app/main.h"

#include <QString>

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
};

}  // namespace frambo
