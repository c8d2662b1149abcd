#pragma once

// The settings window's shortcut pages: the four slots with their shortcuts
// and conflicts, and one slot's list where shortcuts are recorded, removed
// or reset to the slot's default.

#include "app/settings/app_settings.h"
#include "app/settings/hotkey_status.h"
#include "app/settings/settings_enums.h"
#include "app/ui/section_screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>
#include <memory>

namespace frambo {

class AppLocalizations;

class SettingsListRow;

class HotkeysScreen : public SectionScreen {
  Q_OBJECT
 public:
  using EditHotkey = std::function<QCoro::Task<>(QWidget *context, HotkeySlot slot)>;

  explicit HotkeysScreen(EditHotkey onEditHotkey, QWidget *parent = nullptr);

  // The slot row's value text: every shortcut's shown text, joined by " · ".
  static QString valueText(const Hotkeys &hotkeys);
  // The conflict of the first shortcut that has one.
  static HotkeyConflict conflictOf(const Hotkeys &hotkeys);
};

struct HotkeyListFields {
  // True unregisters every global shortcut; false registers them all again.
  using Editing = std::function<QCoro::Task<>(bool editing)>;

  std::function<QString()> title;  // the slot's label in the current language
  ValueNotifier<Hotkeys> *hotkeys = nullptr;
  Hotkey defaultKey;
  std::function<QCoro::Task<>(Hotkeys)> saveHotkeys;
  Editing onHotkeyEditing;
};

class HotkeyListScreen : public SectionScreen {
  Q_OBJECT
 public:
  explicit HotkeyListScreen(HotkeyListFields fields, QWidget *parent = nullptr);

  const HotkeyListFields &fields() const { return state_->fields; }
  bool recording() const { return state_->recording; }

  // Records a shortcut for `index` (replacing it, or appending when it is the
  // list's length) and offers to record another while the stored one clashes.
  QCoro::Task<> capture(Hotkeys current, qsizetype index);
  // Stores the default alone and warns when it clashes.
  QCoro::Task<> reset();

 private:
  // Shared with the rows and the running cycle: the page is built before
  // its own members exist, and may close while a cycle waits.
  struct State {
    HotkeyListFields fields;
    bool recording = false;
  };
  using StatePtr = std::shared_ptr<State>;
  HotkeyListScreen(StatePtr state, QWidget *parent);

  static QList<QWidget *> _build(const StatePtr &state, QWidget *context);
  static QWidget *_hotkeyRow(const StatePtr &state, QWidget *context, const Hotkeys &list, qsizetype index);
  // `page` is any view of the page: once it is gone, the page is no longer shown.
  static QCoro::Task<> _capture(QPointer<QWidget> page, StatePtr state, Hotkeys current, qsizetype index);
  static QCoro::Task<> _recordUntilKept(QPointer<QWidget> page, StatePtr state, Hotkeys current,
                                        qsizetype index);
  static QCoro::Task<> _reset(QPointer<QWidget> page, StatePtr state);
  static QCoro::Task<bool> _warnIfConflict(QPointer<QWidget> page, QString identifier);

  StatePtr state_;
};

// The list page of one slot's fields.
HotkeyListFields hotkeyListFields(HotkeySlot slot, HotkeyListFields::Editing onHotkeyEditing);

// Pushes the list page; completes when it is closed.
QCoro::Task<> openHotkeyList(QWidget *context, HotkeyListFields fields);

// How a shortcut reads on the pages: the keys the desktop assigned to it
// where the desktop assigns them (its portal), else its display text.
QString hotkeyShownText(const Hotkey &hotkey);

// The conflict hint under a row: the duplicate or the taken text.
QString hotkeyConflictText(HotkeyConflict conflict);

// The row with, for a conflict, its hint below and its value (or title) in
// the theme's error colour.
QWidget *hotkeyConflictRow(SettingsListRow *row, HotkeyConflict conflict, bool colourTitle);

// On a session that takes no global shortcuts: the note and the four
// `frambo capture ...` commands to bind in the compositor, each with a copy
// button.
QList<QWidget *> compositorCommandItems(QWidget *context);

// The command a compositor binds to a key for this slot.
QString compositorCommand(HotkeySlot slot);

// The note above those commands: it names the desktop's own shortcut
// settings where XDG_CURRENT_DESKTOP (`currentDesktop`) names a desktop
// that has them, the compositor's configuration elsewhere.
QString compositorNoteText(const AppLocalizations &l, const QString &currentDesktop);

// Fills the main shell's shortcut hooks with these pages.
void installHotkeyPages();

}  // namespace frambo
