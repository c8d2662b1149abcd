#pragma once

#include "toolkit/core/notifiers.h"

#include <QMap>
#include <QString>

namespace frambo {

// unassigned: a desktop that assigns the keys itself (its portal) took
// the shortcut and assigned it none; the user can, in its settings.
enum class HotkeyConflict { none, taken, duplicate, unassigned };

// The outcome of the last shortcut registration run: identifier to
// conflict, only for shortcuts that were not registered.
class HotkeyStatus : public ValueNotifier<QMap<QString, HotkeyConflict>> {
 public:
  static HotkeyStatus &instance();
  HotkeyConflict of(const QString &identifier) const { return value().value(identifier, HotkeyConflict::none); }

  // Whether this session takes global shortcuts at all; set by the
  // application root from the shortcut plug-in. Without them the shortcut
  // pages show the commands to bind in the compositor instead.
  static ValueNotifier<bool> &sessionRegisters();

  // Where the desktop assigns the keys (its global-shortcut portal): what
  // it assigned to each registered shortcut, by identifier, in the
  // program's words (desktopKeysText). The shortcut pages and the tray show
  // these in place of the stored keys.
  // Empty where the program grabs the keys itself.
  static ValueNotifier<QMap<QString, QString>> &desktopTriggers();

 private:
  HotkeyStatus() = default;
};

}  // namespace frambo
