/*
 * Shows the Settings tab as a column that is rebuilt as a whole whenever the permission state, the
 * offered update or the launch-at-login setting changes, or once the version text arrives. The
 * constructor sets up the column and its watches first, then starts two detached coroutines, one
 * refreshing the permission and one reading the package information. Further pages come partly
 * from hooks in ShellPages, and a row whose page hook is unset stays visible but cannot be tapped.
 * Getting focus refreshes the permission again.
 */
#include "app/ui/settings_screen.h"

#include "app/app_ui_kit/attention_ping_icon.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/update/update_check.h"
#include "app/app_ui_kit/update_sheet.h"
#include "app/l10n/app_localizations.h"
#include "app/services/permission_status.h"
#include "app/services/screen_capture.h"
#include "app/services/session_desktop.h"
#include "app/settings/app_settings.h"
#include "app/ui/main_shell.h"
#include "app/ui/our_apps.h"
#include "app/ui/section_screen.h"
#include "app/ui/settings_pages.h"
#include "app/ui/window_height_sync.h"
#include "plugins/package_info/package_info.h"
#include "toolkit/channel/method_channel.h"
#include "toolkit/core/async.h"
#include "toolkit/core/plugin_registry.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QVBoxLayout>
#include <chrono>

namespace frambo {

namespace {

void push(QWidget *context, std::function<QWidget *()> builder) { detach(pushSection(context, std::move(builder))); }

}  // namespace

std::optional<QString> captureBlockedText(const AppLocalizations &l, CaptureBlock block) {
  switch (block) {
    case CaptureBlock::xwayland: return l.permissionUnavailableXWayland();
    case CaptureBlock::noService: return l.permissionUnavailableNoService();
    case CaptureBlock::none: break;
  }
  // An empty result is what tells _permissionRow to go on to the ordinary row with its switch.
  return std::nullopt;
}

SettingsScreen::SettingsScreen(EditHotkey onEditHotkey, QWidget *parent)
    : QWidget(parent), onEditHotkey_(std::move(onEditHotkey)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The column has to exist before _loadPackageInfo is started below, since that coroutine ends by
  // scheduling a rebuild on it. It gets no parent here because the scroll area takes it over
  // through setWidget.
  column_ = new RebuildingColumn([this](QWidget *context) { return _build(context); });
  layout->addWidget(new WindowHeightSyncScroll(column_, this));
  column_->watch(PermissionStatus::granted());
  column_->watch(PermissionStatus::unanswered());
  column_->watch(UpdateCheck::available());
  column_->watch(AppSettings::instance().launchAtStartup());
  if (const auto window = PluginRegistry::get<WindowManager>()) window->addListener(this);
  detach(PermissionStatus::refresh());
  detach(_loadPackageInfo());
}

SettingsScreen::~SettingsScreen() {
  // Pairs with addListener in the constructor, so that no focus event is delivered to a destroyed
  // page.
  if (const auto window = PluginRegistry::get<WindowManager>()) window->removeListener(this);
}

// Access may have been granted or withdrawn in the system settings while another window had the
// focus, so coming back is the moment to read it again.
void SettingsScreen::onWindowFocus() { detach(PermissionStatus::refresh()); }

QCoro::Task<> SettingsScreen::_loadPackageInfo() {
  const auto source = PluginRegistry::get<PackageInfoSource>();
  if (!source) co_return;
  // The page can be destroyed while the read is suspended. The weak pointer is taken before the
  // await and tested after it, before version_ or column_ is touched.
  QPointer<SettingsScreen> self(this);
  const PackageInfo info = co_await source->read();
  if (!self) co_return;
  version_ = info.version;
  column_->scheduleRebuild();
}

// Has three outcomes: granted, refused and unanswered. Each of them ends with a refresh, which
// brings the row in line with the system's state; any other platform error leaves by exception
// before that. Being static, it needs no page to survive its awaits.
QCoro::Task<> SettingsScreen::requestPermission() {
  bool granted = false;
  bool unanswered = false;
  try {
    granted = co_await ScreenCapture::requestPermission();
    // Reached only when the request returned, whether with yes or no; either one is an answer and
    // ends the unanswered state.
    PermissionStatus::setUnanswered(false);
  } catch (const PlatformException &e) {
    if (e.code != QLatin1String("no_answer")) throw;
    // Only a flag is set here because C++ does not allow co_await inside a catch handler; the
    // awaiting part follows after the block.
    unanswered = true;
  }
  if (unanswered) {
    // Nothing was decided: the row says so, and its switch asks again.
    PermissionStatus::tellUnanswered();
    co_await PermissionStatus::refresh();
    co_return;
  }
  if (!granted) {
    // A refusal can be reported while the system's own prompt is still coming up. After the pause
    // the settings are opened only if no prompt is visible, so the two do not compete for the
    // user.
    co_await QCoro::sleepFor(std::chrono::milliseconds(400));
    const bool prompt = co_await ScreenCapture::isPromptVisible();
    if (!prompt) co_await ScreenCapture::openSettings();
  }
  co_await PermissionStatus::refresh();
}

// Chooses among four looks: blocked by the session, granted, unanswered and denied. The blocked
// case comes first because no answer from the user could change it.
QWidget *SettingsScreen::_permissionRow() {
  const AppLocalizations &l = AppLocalizations::of();
  const QString icon = QStringLiteral("screenshot_monitor");
  // Nothing the user grants changes a session that cannot capture: the
  // row says why, and offers no switch.
  if (const std::optional<QString> why = captureBlockedText(l, SessionDesktop::current().captureBlocked)) {
    return new SettingsListRow({.title = l.permissionTitle(), .subtitle = *why, .subtitleMaxLines = std::nullopt,
                                .icon = icon, .danger = true});
  }
  // No answer yet counts as granted.
  const bool granted = PermissionStatus::granted().value().value_or(true);
  // Unanswered counts only beside a known refusal. While the permission is still unknown, granted
  // is already true by the default above, so this stays false.
  const bool unanswered = !granted && PermissionStatus::unanswered().value();
  // Switching on asks for access, while switching off only opens the system settings. A tap on the
  // row takes the same two routes, chosen by the state the row was built with.
  auto *toggle = new SettingsSwitch(granted, [](bool on) {
    if (on) detach(requestPermission()); else detach(ScreenCapture::openSettings());
  });
  SettingsListRowOptions options{.title = l.permissionTitle(),
                                 .subtitle = granted      ? l.permissionGranted()
                                             : unanswered ? l.permissionUnanswered()
                                                          : l.permissionDenied(),
                                 .subtitleMaxLines = std::nullopt,
                                 .trailing = toggle,
                                 .danger = !granted,
                                 .onTap = [granted] {
                                   if (granted) detach(ScreenCapture::openSettings()); else detach(requestPermission());
                                 }};
  // Only one of the two is set: a granted row has the plain icon, any other puts the pinging one
  // in the leading place to draw attention.
  if (granted) options.icon = icon; else options.leading = new AttentionPingIcon(icon);
  return new SettingsListRow(std::move(options));
}

QList<QWidget *> SettingsScreen::_build(QWidget *context) {
  const AppLocalizations &l = AppLocalizations::of();
  AppSettings &settings = AppSettings::instance();
  ShellPages &pages = ShellPages::instance();
  // The tap handlers below hold this weak pointer instead of the bare context, because a handler
  // may run after the context has been destroyed.
  QPointer<QWidget> page(context);
  QList<QWidget *> items;
  auto *top = new QWidget;
  top->setFixedHeight(12);
  items << top;

  if (const UpdateInfoPtr info = UpdateCheck::available().value()) {
    // Without a formatting hook the bare version from the offer is shown.
    const QString version = pages.versionText ? pages.versionText(info) : info->version;
    items << plainSection({new UpdateAvailableRow(l.updateAvailableLabel(), version, [page, info] {
      if (page && ShellPages::instance().offerUpdate) detach(ShellPages::instance().offerUpdate(page, info));
    })});
  }

  QList<QWidget *> rows{_permissionRow()};
  SettingsListRowOptions hotkeys{.title = l.sectionHotkeys(), .subtitle = l.sectionHotkeysSubtitle(),
                                 .icon = QStringLiteral("keyboard")};
  // The hook decides whether the row leads anywhere: unset, it has neither chevron nor tap
  // handler.
  if (pages.hotkeysScreen) {
    hotkeys.showChevron = true;
    // The callback is copied into the handler instead of being reached through this, so the pushed
    // page does not depend on the SettingsScreen still being there.
    hotkeys.onTap = [page, edit = onEditHotkey_] {
      if (page) push(page, [edit] { return ShellPages::instance().hotkeysScreen(edit); });
    };
  }
  rows << new SettingsListRow(std::move(hotkeys));
  rows << new SettingsListRow({.title = l.sectionInterface(), .subtitle = l.sectionInterfaceSubtitle(),
                               .icon = QStringLiteral("tune"), .showChevron = true, .onTap = [page] {
                                 if (page) push(page, [] { return new InterfaceScreen; });
                               }});
  rows << new SettingsListRow({.title = l.sectionSaving(), .subtitle = l.sectionSavingSubtitle(),
                               .icon = QStringLiteral("save_alt"), .showChevron = true, .onTap = [page] {
                                 if (page) push(page, [] { return new SavingScreen; });
                               }});
  auto *launch = new SettingsSwitch(settings.launchAtStartup().value(),
                                    [](bool on) { detach(AppSettings::instance().setLaunchAtStartup(on)); });
  // Where the session starts no login items, the switch's entry is never
  // run: the row says what starts the program there.
  std::optional<QString> launchNote;
  if (!SessionDesktop::current().loginItemsRun) launchNote = l.settingsLaunchAtStartupNoLoginItems();
  // The subtitle is limited to three lines only when there is a note. A row tap inverts the
  // setting as it stands at the tap, whereas the switch passes on its own new state.
  rows << new SettingsListRow({.title = l.settingsLaunchAtStartup(), .subtitle = launchNote,
                               .subtitleMaxLines = launchNote ? std::optional<int>(3) : std::nullopt,
                               .icon = QStringLiteral("power_settings_new"), .trailing = launch, .onTap = [] {
                                 AppSettings &s = AppSettings::instance();
                                 detach(s.setLaunchAtStartup(!s.launchAtStartup().value()));
                               }});
  // Taken now: a page pushed earlier keeps the version it got.
  const QString version = version_.value_or(QString());
  // Until the version arrives the row shows an ellipsis, while a page opened that early is given
  // an empty text instead.
  SettingsListRowOptions about{.title = l.sectionAbout(),
                               .subtitle = l.sectionAboutSubtitle(version_.value_or(QStringLiteral("\u2026"))),
                               .icon = QStringLiteral("info_outline")};
  if (pages.aboutInfoScreen) {
    about.showChevron = true;
    about.onTap = [page, version] {
      if (page) push(page, [version] { return ShellPages::instance().aboutInfoScreen(version); });
    };
  }
  rows << new SettingsListRow(std::move(about));
  items << plainSection(rows);
  items << plainSection({ourAppsRow()});

  auto *bottom = new QWidget;
  // The last section already leaves 6 pixels below itself; these 6 add up with them to the 12 of
  // the top spacer.
  bottom->setFixedHeight(6);
  items << bottom;
  return items;
}

}  // namespace frambo
