#pragma once

#include <QString>

namespace frambo {

// A desktop's description of the keys it assigned a shortcut (its portal's
// "trigger_description"), in the program's own words (describeHotkey):
// "Meta+Ctrl+S" reads "Ctrl+Super+S", GNOME's "Shift+Ctrl+4" "Ctrl+Shift+4",
// and KDE's "Ctrl+$" (the symbol Shift gives the key, which is how KDE holds
// Ctrl+Shift+4) "Ctrl+Shift+4", the keys as pressed on the US layout the
// program asks in. Several key sequences (", " between them) are joined by
// " · ". A sequence with a word this cannot place ("Hyper+4") is shown as
// the desktop wrote it.
QString desktopKeysText(const QString &description);

}  // namespace frambo
