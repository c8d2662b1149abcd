/*
 * Runs the life cycle of the application state: the constructor creates the capture session and
 * controller, initState subscribes to settings and services, and the destructor undoes this.
 * Changes to language, theme, shortcuts, session or shelf lead to _onSettingsChanged, which
 * schedules a single _build. That build sets the texts and theme and picks the home page: the
 * overlay while the session has a target, the bound main shell otherwise. The remaining methods
 * are coroutines that start captures, reopen shelf items, show the settings and quit.
 */
#include "app/main_app.h"

#include "app/app_ui_kit/theme.h"
#include "app/app_ui_kit/theme_shortcut.h"
#include "app/app_ui_kit/update/update_check.h"
#include "app/capture/overlay/capture_overlay.h"
#include "app/capture/capture_session_factory.h"
#include "app/l10n/app_locale.h"
#include "app/services/app_notifications.h"
#include "app/services/permission_status.h"
#include "app/services/reveal_window.h"
#include "app/services/screen_capture.h"
#include "app/services/shelf_store.h"
#include "app/settings/desktop_keys_text.h"
#include "app/settings/hotkey_status.h"
#include "app/settings/system_color_scheme.h"
#include "app/settings/theme_hotkey.h"
#include "app/utils/app_logger.h"
#include "plugins/hotkey/hotkey_manager.h"
#include "plugins/window/window_manager.h"
#include "toolkit/core/async.h"
#include "toolkit/core/plugin_registry.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/prefs/json_file_preferences.h"

#include <QEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace frambo {
namespace {

constexpr int kThemeAnimationMs = 200;

// Its functions are empty until bindMainShell is called, which is why each one is tested before
// use.
MainShellBinding &mainShell() {
  static MainShellBinding binding;
  return binding;
}

// Keeps the home page covering the window, which the overlay resizes to
// its display.
class FillParent : public QObject {
 public:
  // Parented to the page rather than the window, so the filter is deleted with its page and
  // replaced pages leave none behind on the window.
  FillParent(QWidget *child, QWidget *parent) : QObject(child), child_(child) { parent->installEventFilter(this); }
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Resize && child_) child_->setGeometry(static_cast<QWidget *>(watched)->rect());
    // False lets the window go on to handle its own resize.
    return false;
  }

 private:
  QPointer<QWidget> child_;
};

void fill(QWidget *page, QWidget *window) {
  // Sized at once, because the filter acts only at the next resize.
  page->setGeometry(window->rect());
  new FillParent(page, window);
  page->show();
}

// The desktop's words for the keys it assigned, as the program writes keys.
QMap<QString, QString> inOwnWords(QMap<QString, QString> triggers) {
  for (QString &text : triggers) text = desktopKeysText(text);
  return triggers;
}

}  // namespace

// Binding alone starts no build: a page missing so far appears at the next _build, which tries
// again as long as home_ is null.
void FramboAppState::bindMainShell(MainShellBinding binding) { mainShell() = std::move(binding); }

// The window is also the QObject parent, so it deletes this state with itself. The controller is
// built on the session, so captureSession_ must stay declared before controller_.
FramboAppState::FramboAppState(QWidget *window, Options options)
    : QObject(window),
      window_(window),
      options_(std::move(options)),
      captureSession_(createCaptureSession(AppSettings::instance())),
      controller_(std::make_unique<CaptureController>(*captureSession_)) {
  if (!options_.hotkeys) options_.hotkeys = PluginRegistry::get<HotkeyManager>();
  // Without a plug-in every registration fails loudly, as it should; only
  // a session that takes no shortcuts at all changes the pages.
  HotkeyStatus::sessionRegisters().setValue(!options_.hotkeys || options_.hotkeys->registersShortcuts());
  _followDesktopTriggers();
}

void FramboAppState::_followDesktopTriggers() {
  // Null without a plug-in or when the plug-in offers no desktop triggers; the mirror in
  // HotkeyStatus is then emptied and nothing is followed.
  const ValueNotifier<QMap<QString, QString>> *triggers =
      options_.hotkeys ? options_.hotkeys->desktopTriggers() : nullptr;
  HotkeyStatus::desktopTriggers().setValue(triggers ? inOwnWords(triggers->value()) : QMap<QString, QString>());
  if (!triggers) return;
  // The captured raw pointer is also the sender, so the slot cannot run after it is gone.
  connect(triggers, &ChangeNotifier::changed, this, [triggers] {
    // Read before the mirror is overwritten, since the second loop needs both states. A shortcut
    // going from no keys to "Ctrl+1" loses its unassigned conflict; one going from "Ctrl+1" to no
    // keys gains it.
    const QMap<QString, QString> before = HotkeyStatus::desktopTriggers().value();
    const QMap<QString, QString> now = inOwnWords(triggers->value());
    HotkeyStatus::desktopTriggers().setValue(now);
    // Keys the user assigned in the desktop's settings to a shortcut the
    // desktop first left without: it fires now. Keys taken from one there:
    // it no longer does.
    QMap<QString, HotkeyConflict> conflicts = HotkeyStatus::instance().value();
    bool changed = false;
    for (auto it = conflicts.begin(); it != conflicts.end();) {
      if (it.value() == HotkeyConflict::unassigned && !now.value(it.key()).isEmpty()) {
        // erase returns the next entry, so the iterator advances by itself only in the other
        // branch.
        it = conflicts.erase(it);
        changed = true;
      } else {
        ++it;
      }
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
      // A conflict already recorded for the shortcut is kept rather than overwritten with
      // unassigned.
      if (!it.value().isEmpty() && now.value(it.key()).isEmpty() && !conflicts.contains(it.key())) {
        conflicts.insert(it.key(), HotkeyConflict::unassigned);
        changed = true;
      }
    }
    // Written once after both loops and only on a change, so listeners don't react to each entry.
    if (changed) HotkeyStatus::instance().setValue(conflicts);
  });
}

FramboAppState::~FramboAppState() {
  HardwareKeyboard::instance().removeHandler(keyHandler_);
  // Another owner may have set its own click action since; that one stays.
  AppNotifications::clearOnClicked(offerClickToken_);
  AppNotifications::setOnSavedClicked({});
  // Cut before the disposals below, so a notification sent during them no longer reaches the slots
  // of an object being destroyed.
  for (const auto &connection : std::as_const(listeners_)) disconnect(connection);
  if (trayService_) detach(trayService_->dispose());
  // Deleted here rather than left to the window, because an overlay refers to the session and
  // controller, which end with this object.
  if (home_) delete home_.data();
  captureSession_->dispose();
}

void FramboAppState::initState() {
  AppSettings &settings = AppSettings::instance();
  // Keeps each connection in listeners_, from which the destructor disconnects them.
  const auto listen = [this](ChangeNotifier &notifier, auto slot) {
    listeners_ << connect(&notifier, &ChangeNotifier::changed, this, slot);
  };
  listen(settings.localeCode(), [this] { _onSettingsChanged(); });
  listen(settings.themeModeKey(), [this] { _onSettingsChanged(); });
  // The desktop switching between light and dark, for theme mode "system".
  listen(SystemColorScheme::instance().dark(), [this] { _onSettingsChanged(); });
  for (ValueNotifier<Hotkeys> *list :
       {&settings.hotkeys(), &settings.shareHotkeys(), &settings.windowHotkeys(), &settings.screenHotkeys()}) {
    // A changed list needs both: the keys registered anew, and a build that brings the pages and
    // tray up to date.
    listen(*list, [this] { detach(registerHotkeys()); });
    listen(*list, [this] { _onSettingsChanged(); });
  }
  // This is how a capture swaps the home page: the session notifies, and the next build looks at
  // its target.
  listen(*captureSession_, [this] { _onSettingsChanged(); });
  listen(ShelfStore::instance().items(), [this] { _onSettingsChanged(); });
  detach(ShelfStore::instance().load());
  listen(PermissionStatus::granted(), [this] { _onAttentionChanged(); });
  listen(UpdateCheck::available(), [this] { _onAttentionChanged(); });
  listen(HotkeyStatus::desktopTriggers(), [this] { _refreshTrayMenu(); });
  keyHandler_ = HardwareKeyboard::instance().addHandler([this](QKeyEvent *event) { return _onHardwareKey(event); });
  // The shell is looked up at the click, so one bound after initState still receives it. Without
  // one, the click just reveals the window.
  offerClickToken_ = AppNotifications::setOnClicked([] {
    if (mainShell().offerUpdate) {
      mainShell().offerUpdate();
    } else {
      detach(revealWindow());
    }
  });
  AppNotifications::setOnSavedClicked([](const QString &path) { detach(ScreenCapture::revealFile(path)); });
  detach(registerHotkeys());
  // The first build runs directly instead of through the timer, so the title and theme are set
  // when initState returns.
  _build();
}

void FramboAppState::_onSettingsChanged() {
  // A burst of changes (a capture start notifies several times) builds once.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before building, so a change that arrives during _build schedules another one.
    rebuildPending_ = false;
    _build();
  });
}

void FramboAppState::_build() {
  if (!window_) return;
  ++rebuilds_;
  // Null on the first build, which therefore skips the registration below; initState has already
  // started one.
  const AppLocalizations *before = localizations_;
  localizations_ = &installAppLocalizations(AppSettings::instance().localeCode().value());
  // A desktop that binds the set shows each shortcut's description in its
  // own settings: bound again, in the new language.
  if (before && before->localeName() != localizations_->localeName() && options_.hotkeys &&
      options_.hotkeys->bindsAsSet()) {
    detach(registerHotkeys());
  }
  window_->setWindowTitle(localizations_->appTitle());
  _applyTheme();

  const bool capturing = captureSession_->target().has_value();
  // The page is replaced only when its kind changes or none exists. A new language or theme alone
  // leaves the current page in place.
  if (capturing != homeIsOverlay_ || !home_) {
    if (home_) {
      // The session notifies from inside the overlay's own handlers; the
      // page goes once they have returned.
      home_->hide();
      home_->deleteLater();
      home_.clear();
    }
    homeIsOverlay_ = capturing;
    if (capturing) {
      auto *overlay = new CaptureOverlay(*captureSession_, *controller_, window_);
      fill(overlay, window_);
      overlay->setFocus();
      home_ = overlay;
    } else if (mainShell().create) {
      // The page holds on to this callback, so it captures a guarded pointer and does nothing once
      // the state is gone.
      QPointer<FramboAppState> self(this);
      home_ = mainShell().create(window_, [self](bool editing) -> QCoro::Task<> {
        if (self) co_await self->onHotkeyEditing(editing);
      });
      if (home_) fill(home_, window_);
    }
  }

  // After the coming frame: the tray comes up once the first page is on
  // screen, and later builds refresh its menu.
  QPointer<FramboAppState> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->options_.withTray) return;
    if (!self->trayService_) {
      detach(self->_initTray());
    } else {
      self->_refreshTrayMenu();
    }
  });
}

// Does nothing while the brightness stays the same, installs the first theme at once, and fades to
// each later one.
void FramboAppState::_applyTheme() {
  const bool dark = isDarkShown(AppSettings::instance().themeModeKey().value());
  // An empty darkShown_ equals neither true nor false, so the first call gets past this test.
  if (darkShown_ == dark) return;
  const ThemeData to = buildAppTheme(dark ? Brightness::dark : Brightness::light);
  if (!darkShown_) {
    darkShown_ = dark;
    ThemeScope::install(window_, to);
    return;
  }
  darkShown_ = dark;
  // Starts from the theme in place now, which may be a blend: switching back 100 ms into the 200
  // ms fade begins about halfway instead of jumping.
  const ThemeData from = ThemeScope::find(window_) ? ThemeScope::find(window_)->theme() : to;
  // Two running fades would install their themes in turn. The stopped one deletes itself, as it
  // was started with DeleteWhenStopped.
  if (themeAnimation_) themeAnimation_->stop();
  auto *animation = new QVariantAnimation(this);
  animation->setDuration(kThemeAnimationMs);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  QPointer<QWidget> window = window_;
  connect(animation, &QVariantAnimation::valueChanged, this, [window, from, to](const QVariant &t) {
    if (window) ThemeScope::install(window, ThemeData::lerp(from, to, t.toDouble()));
  });
  themeAnimation_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void FramboAppState::_popToFirst() {
  if (!window_) return;
  Navigator *navigator = Navigator::rootOf(window_);
  if (navigator == nullptr) return;
  const QList<Route *> routes = navigator->routes();
  // Pops from the last route down, walking a copy of the list so that popping cannot disturb the
  // loop.
  for (auto it = routes.crbegin(); it != routes.crend(); ++it) navigator->pop(*it);
}

bool FramboAppState::_onHardwareKey(QKeyEvent *event) {
  if (!isThemeToggleShortcut(*event)) return false;
  detach(toggleThemeBrightness());
  return true;
}

QCoro::Task<> FramboAppState::capture(CaptureIntent intent, CaptureMode mode) {
  _popToFirst();
  QPointer<FramboAppState> self(this);
  const CaptureStart result = co_await controller_->begin(intent, mode);
  // The state may have been deleted while the capture was starting, so no member is touched before
  // this check.
  if (!self) co_return;
  switch (result) {
    case CaptureStart::started:
      detach(UpdateCheck::onUsed());
      break;
    case CaptureStart::noPermission:
      detach(PermissionStatus::refresh());
      // The settings are requested before the window is revealed, so it comes up with them rather
      // than with another tab.
      if (mainShell().openSettings) mainShell().openSettings();
      co_await revealWindow();
      break;
    case CaptureStart::failed:
    case CaptureStart::busy:
      break;
  }
}

QCoro::Task<> FramboAppState::openShelfItem(QString id) {
  const auto item = ShelfStore::instance().byId(id);
  // An id the store doesn't know ends here, before open routes are popped.
  if (!item) co_return;
  _popToFirst();
  co_await controller_->reopen(*item);
}

QCoro::Task<> FramboAppState::openSettingsFromTray() {
  // The settings are requested only when the permission reads false; otherwise the window is just
  // revealed.
  if (PermissionStatus::granted().value() == false && mainShell().openSettings) mainShell().openSettings();
  co_await revealWindow();
}

// Shortcuts and tray go first, so neither can start a new action while the writes finish. The
// window goes last, after the flushes.
QCoro::Task<> FramboAppState::quitApp() {
  if (options_.hotkeys) co_await options_.hotkeys->unregisterAll();
  if (trayService_) co_await trayService_->dispose();
  // Nothing is lost at quit: preference writes still on their way and log
  // lines still buffered reach the disk before the window goes.
  if (auto store = std::dynamic_pointer_cast<JsonFilePreferences>(Preferences::instance())) store->waitForWrites();
  co_await appLogger().flush();
  auto window = PluginRegistry::get<WindowManager>();
  // Without the window plug-in the quit ends here, with shortcuts and tray already gone.
  if (!window) co_return;
  // Lifted before destroy, so the block on closing cannot hold the window back.
  co_await window->setPreventClose(false);
  co_await window->destroy();
}

}  // namespace frambo
