/*
 * Runs the two-tab settings window and decides how an available update is announced. Static
 * request flags let other code ask for the Settings tab or an update offer before a shell exists;
 * the shell clears each flag as it acts on it. Focus events, tab changes, update news and offer
 * requests lead to maybeOfferUpdate, which shows the offer in a visible window or else posts a
 * notification. Work that waits guards the shell with a QPointer, because the window can close
 * meanwhile. Pages from elsewhere come in through the ShellPages hooks.
 */
#include "app/ui/main_shell.h"

#include "app/app_ui_kit/pill_segmented_switcher.h"
#include "app/app_ui_kit/theme.h"
#include "app/app_ui_kit/update/update_check.h"
#include "app/l10n/app_localizations.h"
#include "app/services/app_notifications.h"
#include "app/services/permission_status.h"
#include "app/services/reveal_window.h"
#include "app/settings/app_settings.h"
#include "app/ui/settings_screen.h"
#include "toolkit/core/async.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/plugin_registry.h"

#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace frambo {

// Function-local statics exist from their first use, so a request can be made before any shell is
// built.
ValueNotifier<bool> &ShellTabRequest::settings() {
  static ValueNotifier<bool> value(false);
  return value;
}

ValueNotifier<bool> &ShellTabRequest::updateOffer() {
  static ValueNotifier<bool> value(false);
  return value;
}

bool ShellTabRequest::openSettings() {
  settings().setValue(true);
  return true;
}

bool ShellTabRequest::offerUpdate() {
  updateOffer().setValue(true);
  return true;
}

void ShellTabRequest::resetForTests() {
  settings().setValue(false);
  updateOffer().setValue(false);
}

ShellPages &ShellPages::instance() {
  static ShellPages pages;
  return pages;
}

namespace {

// Resets a flag on every way out of a coroutine, a failure too.
struct FlagGuard {
  // The flag is a member of the shell, so the reference dangles once the shell is gone; the
  // guarded pointer must be tested before writing.
  QPointer<MainShell> shell;
  bool &flag;
  ~FlagGuard() {
    if (shell) flag = false;
  }
};

// The info must not be null, as the fallback reads its version directly.
QString versionTextOf(const UpdateInfoPtr &info) {
  const ShellPages &pages = ShellPages::instance();
  return pages.versionText ? pages.versionText(info) : info->version;
}

}  // namespace

MainShell::MainShell(std::function<QCoro::Task<>(bool editing)> onHotkeyEditing, QWidget *parent)
    : QWidget(parent), onHotkeyEditing_(std::move(onHotkeyEditing)) {
  const AppLocalizations &l = AppLocalizations::of();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 12, 0, 0);
  layout->setSpacing(0);
  switcher_ = new PillSegmentedSwitcher({.labels = {l.tabAbout(), l.tabSettings()},
                                         .selectedIndex = tab_,
                                         .onChanged = [this](int index) { selectTab(index); }});
  layout->addWidget(switcher_, 0, Qt::AlignHCenter);
  stack_ = new QStackedWidget(this);
  const auto edit = [this](QWidget *context, HotkeySlot slot) { return editHotkey(context, slot); };
  // The About page comes from the about screens; an empty page holds its place until then.
  const ShellPages &pages = ShellPages::instance();
  // Page order must match the switcher's labels: index 0 is About, 1 is Settings. The hook is read
  // once, so an About page registered later does not replace the placeholder.
  stack_->addWidget(pages.aboutScreen ? pages.aboutScreen(edit) : new QWidget);
  settingsScreen_ = new SettingsScreen(edit);
  stack_->addWidget(settingsScreen_);
  layout->addWidget(stack_, 1);
  // Both pages stay built and laid out at the stack's size, so the hidden
  // one keeps reporting its height too (the stack sizes only its current page).
  for (int i = 0; i < stack_->count(); ++i) {
    stack_->widget(i)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  }
  stack_->installEventFilter(this);

  if (const auto window = PluginRegistry::get<WindowManager>()) window->addListener(this);
  PermissionStatus::granted().addListener(this, [this] { _updateBadge(); });
  UpdateCheck::available().addListener(this, [this] {
    _updateBadge();
    detach(maybeOfferUpdate(false));
  });
  ShellTabRequest::settings().addListener(this, [this] { _onTabRequest(); });
  ShellTabRequest::updateOffer().addListener(this, [this] { _onOfferRequest(); });
  AppSettings::instance().localeCode().addListener(this, [this] {
    // Deferred because the new language's texts are installed after the current event; reading
    // them at once would give the old labels.
    QTimer::singleShot(0, this, [this] {
      const AppLocalizations &texts = AppLocalizations::of();
      auto *old = switcher_;
      switcher_ = new PillSegmentedSwitcher({.labels = {texts.tabAbout(), texts.tabSettings()},
                                             .selectedIndex = tab_,
                                             .onChanged = [this](int index) { selectTab(index); }});
      static_cast<QVBoxLayout *>(this->layout())->replaceWidget(old, switcher_);
      old->hide();
      old->deleteLater();
      // The new switcher starts without a badge, so the current state is applied again.
      _updateBadge();
    });
  });
  _updateBadge();
  // Picks up a request made before this shell existed. It may change tab_, so it comes before the
  // stack's index is set.
  _onTabRequest();
  stack_->setCurrentIndex(tab_);

  // After the first frame.
  QTimer::singleShot(0, this, [this] {
    // The window may have gained focus before the listener was added, in which case no focus event
    // would report it.
    detach(_syncWindowActive());
    _onOfferRequest();
    detach(maybeOfferUpdate(false));
  });
}

MainShell::~MainShell() {
  // The window manager was given this object as a listener and must not call it after destruction.
  if (const auto window = PluginRegistry::get<WindowManager>()) window->removeListener(this);
}

void MainShell::_updateBadge() {
  const std::optional<bool> granted = PermissionStatus::granted().value();
  // An empty optional does not equal false, so an unknown permission state shows no warning.
  const bool denied = granted == false;
  const bool offer = UpdateCheck::available().value() != nullptr;
  if (!denied && !offer) {
    switcher_->setBadge(std::nullopt, QColor(), false);
    return;
  }
  // Missing permission wins, and its badge stays still.
  const QColor color = denied ? QColor::fromRgba(0xFFDE3B3B) : QColor::fromRgba(0xFF326AFB);
  switcher_->setBadge(1, color, !denied);
}

void MainShell::selectTab(int index) {
  tab_ = index;
  switcher_->setSelectedIndex(index);
  stack_->setCurrentIndex(index);
  // Choosing Settings counts as direct use, so the offer may appear even if no focus event has
  // marked the window active.
  if (index == 1) detach(maybeOfferUpdate(true));
}

void MainShell::_onTabRequest() {
  if (!ShellTabRequest::settings().value()) return;
  // Cleared before acting, so one request switches tabs once; if the change calls this listener
  // again, it stops at the check above.
  ShellTabRequest::settings().setValue(false);
  if (tab_ != 1) {
    tab_ = 1;
    switcher_->setSelectedIndex(1);
    stack_->setCurrentIndex(1);
  }
}

void MainShell::_onOfferRequest() {
  if (!ShellTabRequest::updateOffer().value()) return;
  ShellTabRequest::updateOffer().setValue(false);
  detach(_revealAndOffer());
}

// The window is revealed first because maybeOfferUpdate opens the offer in a visible window and
// otherwise falls back to a notification.
QCoro::Task<> MainShell::_revealAndOffer() {
  QPointer<MainShell> self(this);
  co_await revealWindow();
  if (self) co_await self->maybeOfferUpdate(true);
}

QCoro::Task<> MainShell::_syncWindowActive() {
  const auto window = PluginRegistry::get<WindowManager>();
  if (!window) co_return;
  QPointer<MainShell> self(this);
  const bool focused = co_await window->isFocused();
  // Sets the flag but never clears it, so a focus event that arrives during the wait is not undone
  // by an older answer.
  if (self && focused) windowActive_ = true;
}

void MainShell::onWindowFocus() {
  windowActive_ = true;
  detach(UpdateCheck::onUsed());
  detach(maybeOfferUpdate(true));
}

void MainShell::onWindowBlur() { windowActive_ = false; }

// With direct set, or the window active, the offer is tried in the window first; a hidden window
// leads on to the notification path.
QCoro::Task<> MainShell::maybeOfferUpdate(bool direct) {
  const UpdateInfoPtr info = UpdateCheck::available().value();
  const ShellPages &pages = ShellPages::instance();
  if (!info || offering_ || (pages.manualCheckRunning && pages.manualCheckRunning())) co_return;
  QPointer<MainShell> self(this);
  // Set before the first wait, so a focus event and a tab change close together cannot start two
  // offers. The guard is created right after, which also covers the early return below.
  offering_ = true;
  FlagGuard guard{self, offering_};
  if (!UpdateCheck::shouldOffer(*info)) co_return;

  if (direct || windowActive_) {
    const auto window = PluginRegistry::get<WindowManager>();
    bool visible = false;
    if (window) visible = co_await window->isVisible();
    if (!self) co_return;
    if (visible) {
      if (pages.offerUpdate) co_await pages.offerUpdate(self, info);
      co_return;
    }
    // A window that is not visible cannot be in use, so the stale flag is dropped and the
    // notification is tried.
    windowActive_ = false;
  }
  if (!self) co_return;
  AppSettings &settings = AppSettings::instance();
  // One notification per build: with build 120 stored, an offer of 120 stays silent and 121 is
  // posted. Debug offers skip this check and are not stored either.
  if (!info->isDebugOffer && settings.notifiedUpdateBuild().value() >= info->build) co_return;
  const AppLocalizations &l = AppLocalizations::of();
  const QString body = l.updateNotificationBody(versionTextOf(info));
  const bool posted = co_await AppNotifications::show(body, l.updateAvailableLabel());
  debugPrint(QStringLiteral("[Update] notify ") + info->version + QStringLiteral(" (") +
             QString::number(info->build) + QStringLiteral(") -> ") +
             (posted ? QStringLiteral("true") : QStringLiteral("false")));
  // Stored after a successful post only, so a failed notification can be tried again.
  if (posted && !info->isDebugOffer) co_await settings.setNotifiedUpdateBuild(info->build);
}

QCoro::Task<> MainShell::editHotkey(QWidget *context, HotkeySlot slot) {
  const ShellPages &pages = ShellPages::instance();
  if (!pages.openHotkeyList) co_return;
  co_await pages.openHotkeyList(context, slot, onHotkeyEditing_);
}

bool MainShell::eventFilter(QObject *watched, QEvent *event) {
  // The filter sees the resize before the stack does, but its rect already has the new size.
  // Sizing every page here keeps the hidden one's layout current; the event then goes on as usual.
  if (watched == stack_ && event->type() == QEvent::Resize) {
    for (int i = 0; i < stack_->count(); ++i) stack_->widget(i)->setGeometry(stack_->rect());
  }
  return QWidget::eventFilter(watched, event);
}

void MainShell::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(AppKitTheme::of(this).listBackground));
}

}  // namespace frambo
