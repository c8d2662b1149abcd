/*
 * Creates the tray service once and gives it labels put together from settings, localizations,
 * shelf, permission and update state; a refresh rebuilds the whole set. Clicks and resumed
 * coroutines can arrive after the root is gone, so those that use it hold a QPointer. After a wait
 * they also check that the tray they began with is still the current one. The attention mark is
 * set before the menu, at creation and on later changes.
 */
#include "app/main_app.h"

#include "app/app_ui_kit/update/update_check.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/shelf_time_label.h"
#include "app/services/permission_status.h"
#include "app/services/shelf_store.h"
#include "app/settings/hotkey_status.h"
#include "plugins/hotkey/hotkey_manager.h"
#include "toolkit/core/async.h"

#include <cmath>

namespace frambo {

QCoro::Task<> FramboAppState::_initTray() {
  if (trayService_ || localizations_ == nullptr) co_return;
  QPointer<FramboAppState> self(this);
  // Wraps an action on the root so that a click arriving after its destruction does nothing.
  const auto later = [self](auto call) {
    return [self, call] {
      if (self) call(*self);
    };
  };
  TrayService::Actions actions{
      .onCaptureArea = later([](FramboAppState &s) { detach(s.capture()); }),
      .onCaptureWindow = later([](FramboAppState &s) { detach(s.capture(CaptureIntent::capture, CaptureMode::window)); }),
      .onCaptureScreen = later([](FramboAppState &s) { detach(s.capture(CaptureIntent::capture, CaptureMode::screen)); }),
      .onOpenShelfItem = [self](const QString &id) {
        if (self) detach(self->openShelfItem(id));
      },
      .onClearShelf = [] { detach(ShelfStore::instance().clear()); },
      .onOpenSettings = later([](FramboAppState &s) { detach(s.openSettingsFromTray()); }),
      .onQuit = later([](FramboAppState &s) { detach(s.quitApp()); }),
  };
  // Stored before any wait, so a second call does nothing.
  trayService_ = std::make_unique<TrayService>(std::move(actions));
  // Kept for the comparison after the wait: the root may live on while its tray has been dropped
  // or replaced, and this pointer would then dangle.
  TrayService *tray = trayService_.get();
  co_await tray->setAttention(_needsAttention(), _flashAttention());
  if (!self || trayService_.get() != tray) co_return;
  co_await tray->init(trayLabels());
}

// Needs localizations_ to be set. _initTray creates no tray without it, and the other callers test
// for a tray first.
TrayLabels FramboAppState::trayLabels() const {
  const AppLocalizations &l = *localizations_;
  const AppSettings &settings = AppSettings::instance();
  TrayLabels labels{
      .captureArea = {l.trayCaptureArea(), settings.hotkey()},
      .captureWindow = {l.trayCaptureWindow(), settings.windowHotkey()},
      .captureScreen = {l.trayCaptureScreen(), settings.screenHotkey()},
      .shelfTitle = l.trayShelf(),
      .shelfEmpty = l.trayShelfEmpty(),
      .shelfClear = l.trayShelfClear(),
      .shelfItems = {},
      .settingsLabel = l.trayOpenSettings(),
      .quitLabel = l.trayQuit(),
      .settingsNote = _settingsNote(),
      .toolTip = l.appTitle(),
  };
  for (TrayEntry *entry : {&labels.captureArea, &labels.captureWindow, &labels.captureScreen}) {
    entry->desktopKeys = _desktopKeys(entry->hotkey);
  }
  for (const ShelfItem &item : ShelfStore::instance().items().value()) {
    labels.shelfItems.append({item.shelfId, _shelfLabel(item)});
  }
  return labels;
}

// No value leaves the entry with the program's own keys. A value replaces them, and an empty
// string there means that no keys are known.
std::optional<QString> FramboAppState::_desktopKeys(const Hotkey &hotkey) const {
  // Bound in the compositor by the user, to keys the program cannot know.
  if (!HotkeyStatus::sessionRegisters().value()) return QString();
  // The program's own keys, unless the desktop assigns them (its portal).
  if (!options_.hotkeys || !options_.hotkeys->desktopTriggers()) return std::nullopt;
  // What the desktop assigned, which may differ from the stored keys; none
  // while it has assigned nothing.
  return HotkeyStatus::desktopTriggers().value().value(hotkey.identifier);
}

void FramboAppState::_refreshTrayMenu() {
  if (trayService_) detach(trayService_->updateMenu(trayLabels()));
}

bool FramboAppState::_needsAttention() const {
  // The permission has three states. Before the first answer it holds no value, which is not equal
  // to false, so an unfinished first poll raises no attention.
  return PermissionStatus::granted().value() == false || UpdateCheck::available().value() != nullptr;
}

bool FramboAppState::_flashAttention() const { return UpdateCheck::available().value() != nullptr; }

// The permission note goes first: with the permission missing and an update waiting, the text
// speaks of the permission while _flashAttention still answers true for the update.
std::optional<QString> FramboAppState::_settingsNote() const {
  if (localizations_ == nullptr) return std::nullopt;
  if (PermissionStatus::granted().value() == false) return localizations_->trayNoteNoPermission();
  if (UpdateCheck::available().value() != nullptr) return localizations_->trayNoteUpdate();
  return std::nullopt;
}

// A size of 1279.6 by 720.2 reads "1280×720", as each side is rounded to the nearest whole number.
QString FramboAppState::_shelfLabel(const ShelfItem &item) const {
  return shelfTimeLabel(item.created, localizations_ ? localizations_->localeName() : QStringLiteral("en")) +
         QStringLiteral(" · ") + QString::number(std::llround(item.size.width)) + QChar(0x00D7) +
         QString::number(std::llround(item.size.height));
}

void FramboAppState::_onAttentionChanged() {
  if (!trayService_) return;
  QPointer<FramboAppState> self(this);
  TrayService *tray = trayService_.get();
  // Both values are parameters and not captures: a coroutine copies its parameters into its frame,
  // while captures would live in the temporary lambda object, which is gone after this statement.
  detach([](QPointer<FramboAppState> self, TrayService *tray) -> QCoro::Task<> {
    // A QCoro task runs at once up to its first wait, so self is still set here and needs its test
    // only afterwards.
    co_await tray->setAttention(self->_needsAttention(), self->_flashAttention());
    if (!self || self->trayService_.get() != tray) co_return;
    co_await tray->updateMenu(self->trayLabels());
  }(self, tray));
}

}  // namespace frambo
