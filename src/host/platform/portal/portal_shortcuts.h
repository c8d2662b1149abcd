#pragma once

// The desktop portal's global-shortcut vocabulary, without the bus: the ids
// the program's shortcuts bind under, their triggers in the portal's
// shortcut-string form, and the shapes of its answers.

#include "plugins/hotkey/hotkey.h"

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace frambo {

// One entry of the portal's a(sa{sv}): an id and its options
// ("description", "preferred_trigger" when binding; "description",
// "trigger_description" in answers).
struct PortalShortcut {
  QString id;
  QVariantMap options;
  bool operator==(const PortalShortcut &) const = default;
};
using PortalShortcuts = QList<PortalShortcut>;

QDBusArgument &operator<<(QDBusArgument &out, const PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &in, PortalShortcut &shortcut);

// Makes the two types known to QtDBus (once; any thread).
void registerPortalShortcutTypes();

// The id a shortcut binds under, from its slot identifier: "capture" is
// "capture-area", "window" "capture-window", "screen" "capture-screen",
// "share" "capture-share"; a slot's further shortcuts ("capture#2") add
// their number ("capture-area-2"). None for any other identifier.
std::optional<QString> portalShortcutId(const QString &identifier);

// How the desktop behind the portal reads Shift on a key that is no letter.
enum class PortalShiftForm {
  // SHIFT and the key's own keysym ("CTRL+SHIFT+4"): the key and its
  // modifiers are matched as pressed.
  modifier,
  // The keysym Shift gives the key, without SHIFT ("CTRL+dollar"): KDE's
  // portal hands the trigger to kglobalaccel, and KWin looks a pressed key
  // up by the symbol it gives, Shift spent on it unless it is a letter, so
  // Ctrl+Shift+4 is asked for as Ctrl+$ and Ctrl+Shift+4 never matches.
  symbol,
};

// The form for the session's desktop, from XDG_CURRENT_DESKTOP's names
// (separated by ':'): symbol where one is KDE, which chooses KDE's portal.
PortalShiftForm portalShiftFormFor(const QString &currentDesktop);

// The record's trigger in the portal's shortcut-string form: the modifiers
// CTRL, ALT, SHIFT and LOGO (Super) in that order, then the key's xkb keysym
// name, joined by '+' ("CTRL+SHIFT+4", "LOGO+Print", "ALT+Page_Up"). In the
// symbol form a key that Shift gives another symbol to (a digit or
// punctuation; a US layout's, as the names are) is that symbol without
// SHIFT ("CTRL+dollar", "ALT+question"); letters and keys Shift leaves
// alone keep SHIFT. None for a key without a keysym here or a modifier the
// form has no name for (Caps Lock, Fn).
std::optional<QString> portalTriggerOf(const Hotkey &hotkey, PortalShiftForm form = PortalShiftForm::modifier);

// The session's object path from CreateSession's results. The interface
// says an object path; portals up to 1.16 (Debian 12's) send a string.
std::optional<QString> portalSessionHandleOf(const QVariantMap &results);

// The "shortcuts" of a BindShortcuts or ListShortcuts answer, or a
// ShortcutsChanged argument, as QtDBus delivers it (a QDBusArgument);
// empty for anything else.
PortalShortcuts portalShortcutsOf(const QVariant &value);

}  // namespace frambo

Q_DECLARE_METATYPE(frambo::PortalShortcut)
