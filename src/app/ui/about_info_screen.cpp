/*
 * Builds the page with version details, update controls, links and the diagnostics switch, and
 * runs the actions behind its rows. Rows are made from the current values each time the section's
 * builder runs, and the constructor watches the two values that its switches change. Taps start
 * detached coroutines, which can outlive the page; those that show something therefore hold it
 * through a QPointer and check it before use. A manual check hands its result to showCheckResult,
 * which picks the sheet or the update offer.
 */
#include "app/ui/about_info_screen.h"

#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/sheets.h"
#include "app/l10n/app_localizations.h"
#include "app/services/site_links.h"
#include "app/ui/app_log_screen.h"
#include "app/ui/update_offer_details.h"
#include "app/utils/app_logger.h"
#include "plugins/url_launcher/url_launcher.h"
#include "toolkit/core/async.h"
#include "toolkit/core/errors.h"
#include "toolkit/core/plugin_registry.h"

#include <QPointer>
#include <chrono>

namespace frambo {

namespace {

using namespace std::chrono_literals;

const AppLocalizations &texts() { return AppLocalizations::of(); }

// A link that cannot be opened shows nothing: the launcher's answer is ignored.
QCoro::Task<> _open(QUrl url) {
  // A missing plug-in is an error, unlike a link that fails to open. The URL is taken by value
  // because the caller's lambda may be gone before the launch finishes.
  const auto launcher = PluginRegistry::get<UrlLauncher>();
  if (!launcher) throw StateError(QStringLiteral("no URL launcher plug-in"));
  co_await launcher->launchUrl(url);
}

QCoro::Task<> _onCheckUpdates(QPointer<QWidget> page) {
  // Lives in the coroutine's frame, so it lasts through the check and until the result sheet or
  // offer has finished, not only while checkNow() runs.
  const ManualCheckScope running;
  const UpdateCheckResult result = co_await UpdateCheck::checkNow();
  // The check can take a while, and the user may have left the page meanwhile; its result is then
  // not shown.
  if (!page) co_return;
  co_await AboutInfoScreen::showCheckResult(page, result);
}

// The strings are taken by value: the task is detached, and references could dangle once it has
// suspended.
QCoro::Task<> _setSwitchWithExplainer(QPointer<QWidget> page, QString explanation, QString title, bool value) {
  co_await UpdateCheck::setIncludeBeta(value);
  // The choice is stored before this point, so it holds even when the page has closed. Only
  // switching on is explained; switching off ends here.
  if (!value || !page) co_return;
  co_await showInfoBottomSheet(page, texts().gotIt(), explanation,
                               {.icon = QStringLiteral("science"), .title = title});
}

void _setBeta(QPointer<QWidget> page, bool value) {
  const AppLocalizations &l = texts();
  detach(_setSwitchWithExplainer(page, l.notifyBetaSubtitle(), l.notifyBetaLabel(), value));
}

QWidget *versionSection(QWidget *context, const QString &version) {
  const AppLocalizations &l = texts();
  QPointer<QWidget> page(context);
  QList<QWidget *> rows{
      new SettingsListRow({.title = l.versionLabel(), .icon = QStringLiteral("tag"), .valueText = version}),
      new SettingsListRow(
          {.title = l.buildLabel(), .icon = QStringLiteral("build"), .valueText = AboutInfoScreen::kBuildNumber}),
      // The mark keeps date, time and zone in their order in right-to-left rows.
      new SettingsListRow({.title = l.buildDateLabel(), .icon = QStringLiteral("calendar_today"),
                           .valueText = QStringLiteral("\u200E") + AboutInfoScreen::kBuildTime}),
  };
  // Read at each build; the page does not follow the check's start.
  const bool active = UpdateCheck::active().value();
  // The beta switch needs both an active update check and no store provider, while the row for
  // checking by hand below needs only the active check.
  if (active && !UpdateCheck::hasStoreProvider()) {
    const bool beta = UpdateCheck::includeBeta().value();
    // The switch and its row lead to the same action by different means: the switch passes its new
    // state, the row inverts the value read at this build. The row would repeat the old choice if
    // it were not rebuilt after a change, which is why the constructor watches includeBeta().
    auto *toggle = new SettingsSwitch(beta, [page](bool on) { _setBeta(page, on); });
    rows << new SettingsListRow({.title = l.notifyBetaLabel(), .icon = QStringLiteral("science"), .trailing = toggle,
                                 .onTap = [page, beta] { _setBeta(page, !beta); }});
  }
  if (active) {
    rows << new SettingsListRow({.title = l.checkUpdatesLabel(), .icon = QStringLiteral("system_update"),
                                 .trailingIcon = QStringLiteral("refresh"),
                                 .onTap = [page] { detach(_onCheckUpdates(page)); }});
  }
  return plainSection(rows);
}

SettingsListRow *linkRow(const QString &title, const QString &icon, const QUrl &url) {
  // The lambda keeps its own copy of the URL, since the reference passed in need not live until
  // the tap.
  return new SettingsListRow(
      {.title = title, .icon = icon, .showChevron = true, .onTap = [url] { detach(_open(url)); }});
}

QWidget *diagnosticsSection(QWidget *context) {
  const AppLocalizations &l = texts();
  QPointer<QWidget> page(context);
  // Read once per build, as with the beta switch: a tap on the trailing area sets the opposite of
  // this value, so the section has to be rebuilt when logging is switched elsewhere.
  const bool enabled = appLogger().enabled().value();
  return settingsListSection(
      l.diagnosticsSection(),
      {new SettingsListRow({.title = l.appLog(), .icon = QStringLiteral("terminal"),
                            .trailing = new SettingsSwitch(enabled, [](bool on) { detach(appLogger().setEnabled(on)); }),
                            .splitTrailing = true,
                            .onTrailingTap = [enabled] { detach(appLogger().setEnabled(!enabled)); },
                            .onTap = [page] {
                              // The log screen is opened from this page, so nothing happens once
                              // the page is gone.
                              if (page) detach(pushSection(page, [] { return new LogScreen(); }));
                            }})});
}

}  // namespace

// Can be called with a result from elsewhere, so it checks the page itself. Each case waits until
// its sheet or offer has finished, and the returned task ends only then.
QCoro::Task<> AboutInfoScreen::showCheckResult(QPointer<QWidget> page, UpdateCheckResult result) {
  if (!page) co_return;
  const AppLocalizations &l = texts();
  const QString close = l.updateCheckClose();
  switch (result) {
    case UpdateCheckResult::failed: {
      co_await showInfoBottomSheet(page, close, l.updateCheckFailed());
      break;
    }
    case UpdateCheckResult::upToDate: {
      // This sheet is given an automatic close after ten seconds; the failure sheet above is not.
      co_await showInfoBottomSheet(page, close, l.updateUpToDate(), {.autoClose = 10s});
      break;
    }
    // The result says only that there is an update; its details come from available(). If that
    // holds none by now, nothing is shown.
    case UpdateCheckResult::found:
      // Offered again even when its build was dismissed before.
      if (const UpdateInfoPtr info = UpdateCheck::available().value()) co_await offerUpdate(page, info);
      break;
  }
}

// The base class is initialised before version_, so the builder has copied the version by the time
// the parameter is moved from. Title and rows are passed as functions, so their texts are looked
// up when they run and not fixed at construction.
AboutInfoScreen::AboutInfoScreen(QString version, QWidget *parent)
    : SectionScreen([] { return texts().sectionAbout(); },
                    [version](QWidget *context) -> QList<QWidget *> {
                      const AppLocalizations &l = texts();
                      return {versionSection(context, version),
                              settingsListSection(l.sectionAgreements(),
                                                  {linkRow(l.privacyPolicyLabel(), QStringLiteral("privacy_tip"),
                                                           SiteLinks::privacy()),
                                                   linkRow(l.termsOfUseLabel(), QStringLiteral("gavel"),
                                                           SiteLinks::terms())}),
                              settingsListSection(l.sectionInfo(),
                                                  {linkRow(l.aboutSiteLabel(), QStringLiteral("info_outline"),
                                                           SiteLinks::site()),
                                                   linkRow(l.supportLabel(), QStringLiteral("help_outline"),
                                                           SiteLinks::support())}),
                              diagnosticsSection(context)};
                    },
                    parent),
      version_(std::move(version)) {
  // These two values are captured by the row taps, which need fresh rows after each change.
  // UpdateCheck::active() is left out, so the update rows keep the state of the last build.
  watch(UpdateCheck::includeBeta());
  watch(appLogger().enabled());
}

}  // namespace frambo
