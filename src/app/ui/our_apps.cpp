/*
 * Builds the row that promotes sister apps, pairing each app with a localized subtitle and a tap
 * that opens its site.
 */
#include "app/ui/our_apps.h"

#include "app/app_ui_kit/app_promo_texts.h"
#include "app/l10n/app_localizations.h"
#include "plugins/url_launcher/url_launcher.h"
#include "toolkit/core/async.h"
#include "toolkit/core/errors.h"
#include "toolkit/core/plugin_registry.h"

namespace frambo {

namespace {

// Whether the site opened is not ours to report: the answer is dropped.
QCoro::Task<> _openSite(QUrl url) {
  // Throws without a launcher plug-in, so a missing plug-in is not mistaken for a dropped answer.
  auto launcher = PluginRegistry::get<UrlLauncher>();
  if (!launcher) throw StateError(QStringLiteral("no URL launcher plug-in"));
  co_await launcher->launchUrl(url);
}

AppPromoTab _tab(SisterApp app, const char *name, const QString &languageCode) {
  // The URL is copied into the handler, which therefore does not depend on the app argument.
  return {app, QString::fromLatin1(name), SisterAppPromo::promoSubtitleFor(app, languageCode),
          [url = app.url()] { detach(_openSite(url)); }};
}

}  // namespace

QList<AppPromoTab> ourAppsTabs(const QString &languageCode) {
  return {_tab(SisterApp::tovrik, "Tovrik", languageCode), _tab(SisterApp::pelmo, "Pelmo", languageCode),
          _tab(SisterApp::skrivla, "Skrivla", languageCode)};
}

AppPromoLauncherRow *ourAppsRow(QWidget *parent) {
  // One language code serves title and subtitles, so both match.
  const QString code = AppLocalizations::of().localeName();
  return new AppPromoLauncherRow(ourAppsTitleFor(code), ourAppsTabs(code), parent);
}

}  // namespace frambo
