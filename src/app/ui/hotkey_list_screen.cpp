/*
 * Lists the shortcuts of one slot and lets the user add, replace, remove or reset them. The fields
 * and the recording flag live in a State shared by the screen, the tap closures and the running
 * coroutines, so an operation can finish after the page is destroyed. Recording runs through
 * _capture, which brackets it with onHotkeyEditing(true) and onHotkeyEditing(false), and
 * _recordUntilKept, which saves and asks again on a conflict. The rows are rebuilt from the
 * watched values, not altered in place.
 */
#include "app/app_ui_kit/ink.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/sheets.h"
#include "app/app_ui_kit/tokens.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/hotkey_format.h"
#include "app/ui/hotkey_capture_sheet.h"
#include "app/ui/hotkey_picker.h"
#include "toolkit/core/async.h"
#include "toolkit/icons/stock_icons.h"

#include <QPainter>
#include <algorithm>
#include <exception>

namespace frambo {

namespace {

// The remove part of a split row: a trash can in the row's secondary colour.
class RemoveIcon : public QWidget {
 public:
  RemoveIcon() { setFixedSize(24, 24); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    StockIcons::paint(p, rect(), u"delete_outline", ListColors::secondary(this));
  }
};

}  // namespace

HotkeyListScreen::HotkeyListScreen(HotkeyListFields fields, QWidget *parent)
    : HotkeyListScreen(std::make_shared<State>(State{std::move(fields)}), parent) {}

// The base class is initialised before state_, so the title and the builder take the state from
// the parameter, which is moved only afterwards. The builder holds its own reference and calls a
// static _build, and therefore doesn't need this object.
HotkeyListScreen::HotkeyListScreen(StatePtr state, QWidget *parent)
    : SectionScreen(state->fields.title, [state](QWidget *context) { return _build(state, context); }, parent),
      state_(std::move(state)) {
  if (state_->fields.hotkeys) watch(*state_->fields.hotkeys);
  watch(HotkeyStatus::instance());
  watch(HotkeyStatus::sessionRegisters());
  watch(HotkeyStatus::desktopTriggers());
}

QList<QWidget *> HotkeyListScreen::_build(const StatePtr &state, QWidget *context) {
  // Without a source of shortcuts there is nothing to list or save into, so the page stays empty.
  if (!state->fields.hotkeys) return {};
  // Keys recorded here could not be registered on this session.
  if (!HotkeyStatus::sessionRegisters().value()) return compositorCommandItems(context);
  const AppLocalizations &l = AppLocalizations::of();
  const Hotkeys list = state->fields.hotkeys->value();
  QList<QWidget *> rows;
  for (qsizetype i = 0; i < list.size(); ++i) rows << _hotkeyRow(state, context, list, i);

  QPointer<QWidget> page(context);
  auto *add = new SettingsListRow({.title = l.hotkeyAdd(), .icon = QStringLiteral("add"), .onTap = [page, state] {
                                     if (!page || state->recording) return;
                                     // The list is read at the tap, not at the build. An index
                                     // equal to its size means "append" in _recordUntilKept.
                                     const Hotkeys current = state->fields.hotkeys->value();
                                     detach(_capture(page, state, current, current.size()));
                                   }});
  add->setObjectName(QStringLiteral("addRow"));
  auto *reset = new SettingsListRow({.title = l.hotkeyDefault(describeHotkey(state->fields.defaultKey)),
                                     .icon = QStringLiteral("history"), .onTap = [page, state] {
                                       if (page && !state->recording) detach(_reset(page, state));
                                     }});
  reset->setObjectName(QStringLiteral("defaultRow"));
  return {plainSection(rows), plainSection({add, reset})};
}

// Replacing reads the current list at the tap, while removing works on the list this row was built
// from. Both rely on index, which stays right because a change of the watched list rebuilds the
// rows. Removing index 1 from A, B, C saves A, C.
QWidget *HotkeyListScreen::_hotkeyRow(const StatePtr &state, QWidget *context, const Hotkeys &list,
                                      qsizetype index) {
  const Hotkey &hotkey = list[index];
  QPointer<QWidget> page(context);
  SettingsListRowOptions options{.title = hotkeyShownText(hotkey), .icon = QStringLiteral("keyboard"),
                                 .onTap = [page, state, index] {
                                   if (!page || state->recording) return;
                                   detach(_capture(page, state, state->fields.hotkeys->value(), index));
                                 }};
  // The last shortcut of a slot stays: a slot is never empty.
  const bool removable = list.size() >= 2;
  if (removable) {
    options.trailing = new RemoveIcon;
    options.splitTrailing = true;
    options.onTrailingTap = [page, state, list, index] {
      if (!page || state->recording) return;
      Hotkeys rest = list;
      rest.removeAt(index);
      // The root registers the changed list itself.
      detach(state->fields.saveHotkeys(std::move(rest)));
    };
  }
  auto *row = new SettingsListRow(std::move(options));
  row->setObjectName(QStringLiteral("hotkeyRow"));
  if (removable) row->trailingSurface()->setToolTip(AppLocalizations::of().hotkeyRemove());
  // The conflict is looked up by the identifier of the stored shortcut, and a change in
  // HotkeyStatus rebuilds the page, so the row follows it.
  return hotkeyConflictRow(row, HotkeyStatus::instance().of(hotkey.identifier), true);
}

// Runs the same code as a tap on a row, but the test of the recording flag is in the tap handlers,
// so the caller must make sure that no recording is under way.
QCoro::Task<> HotkeyListScreen::capture(Hotkeys current, qsizetype index) {
  return _capture(QPointer<QWidget>(this), state_, std::move(current), index);
}

QCoro::Task<> HotkeyListScreen::reset() { return _reset(QPointer<QWidget>(this), state_); }

// Page, state and list are taken by value because they must outlive the suspensions. The flag is
// set before the first co_await, so a second tap finds it already true. If the page disappears
// during that wait, no sheet opens, yet editing is still ended.
QCoro::Task<> HotkeyListScreen::_capture(QPointer<QWidget> page, StatePtr state, Hotkeys current,
                                         qsizetype index) {
  state->recording = true;
  co_await state->fields.onHotkeyEditing(true);
  std::exception_ptr failure;
  if (page) {
    try {
      co_await _recordUntilKept(page, state, std::move(current), index);
    } catch (...) {
      // A co_await is not allowed inside a catch block, so the failure is kept, editing is ended
      // below, and only then is it thrown on.
      failure = std::current_exception();
    }
  }
  // Every way out registers the shortcuts again, a failure too.
  state->recording = false;
  co_await state->fields.onHotkeyEditing(false);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> HotkeyListScreen::_recordUntilKept(QPointer<QWidget> page, StatePtr state, Hotkeys current,
                                                 qsizetype index) {
  // The reference stays valid across the suspensions because the state parameter keeps the object
  // alive.
  const HotkeyListFields &f = state->fields;
  std::optional<Hotkey> shortcut = co_await showHotkeyCaptureSheet(page.data());
  while (shortcut) {
    // Into a copy of the list as it was: a shortcut recorded after a
    // conflict takes the rejected one's place.
    Hotkeys list = current;
    // With A as the original list and index 1, recording X saves A, X. If X conflicts and the user
    // then records Y, the list saved is A, Y.
    if (index < list.size()) {
      list[index] = *shortcut;
    } else {
      list.append(*shortcut);
    }
    co_await f.saveHotkeys(std::move(list));
    // Editing ends before the conflict is read, so that the shortcuts are registered again and the
    // status can speak of the new one. _capture sends false once more on its way out, so
    // onHotkeyEditing must accept that twice in a row.
    co_await f.onHotkeyEditing(false);
    if (!page) co_return;
    // The recorder names each shortcut "capture", so the identifier to look up is the stored one.
    // The stored list may be shorter than the saved one, hence the clamp: index 2 with two entries
    // reads entry 1.
    const Hotkeys stored = f.hotkeys->value();
    if (stored.isEmpty()) co_return;
    const QString identifier = stored[std::clamp<qsizetype>(index, 0, stored.size() - 1)].identifier;
    const bool pickAnother = co_await _warnIfConflict(page, identifier);
    if (!pickAnother || !page) co_return;
    // Editing is switched on again before the next sheet opens, as for the first recording.
    co_await f.onHotkeyEditing(true);
    if (!page) co_return;
    shortcut = co_await showHotkeyCaptureSheet(page.data());
  }
}

// Replaces the whole list with the default key, however many shortcuts there were. No keys are
// recorded, so only onHotkeyEditing(false) is sent, and the conflict is then read from the first
// stored entry.
QCoro::Task<> HotkeyListScreen::_reset(QPointer<QWidget> page, StatePtr state) {
  const HotkeyListFields &f = state->fields;
  Hotkeys only{f.defaultKey};
  co_await f.saveHotkeys(std::move(only));
  co_await f.onHotkeyEditing(false);
  if (!page) co_return;
  const Hotkeys stored = f.hotkeys->value();
  if (stored.isEmpty()) co_return;
  // Either answer only closes the sheet.
  const QString identifier = stored.first().identifier;
  co_await _warnIfConflict(page, identifier);
}

// True means that the user wants to record another shortcut. No conflict, a page that is gone, or
// a sheet closed without an answer gives false, which leaves the saved shortcut in place.
QCoro::Task<bool> HotkeyListScreen::_warnIfConflict(QPointer<QWidget> page, QString identifier) {
  const HotkeyConflict conflict = HotkeyStatus::instance().of(identifier);
  // Keys the desktop did not assign are not known to be taken (its answer
  // gives no reason): no warning that they are; the row says what happened.
  if (conflict == HotkeyConflict::none || conflict == HotkeyConflict::unassigned || !page) co_return false;
  const AppLocalizations &l = AppLocalizations::of();
  const QString keep = l.hotkeyKeepAnyway();
  const QString another = l.hotkeyPickAnother();
  ConfirmSheetOptions options{.icon = QStringLiteral("warning_amber"), .message = hotkeyConflictText(conflict),
                              .title = l.hotkeyConflictTitle()};
  const std::optional<bool> answer = co_await showAppConfirmBottomSheet(page.data(), keep, another, options);
  co_return answer.value_or(false);
}

}  // namespace frambo
