/*
 * Finds updates through a store's lookup service and opens the store page to install them. A check
 * reads the package name, requests the lookup address and turns the JSON reply into an offer or
 * null. The running build and the store's version go through the same encoding, which is what
 * makes them comparable. Missing plug-ins and malformed replies are reported as exceptions, while
 * a well-formed reply without a usable version means no offer.
 */
#include "app/app_ui_kit/update/store_lookup.h"

#include "plugins/package_info/package_info.h"
#include "plugins/url_launcher/url_launcher.h"
#include "toolkit/core/plugin_registry.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

namespace frambo {

namespace {

using Json = nlohmann::json;

QCoro::Task<PackageInfo> _packageInfo() {
  auto source = PluginRegistry::get<PackageInfoSource>();
  if (!source) throw StateError(QStringLiteral("no application information plug-in"));
  co_return co_await source->read();
}

// The value must be a string, or get() throws; callers test is_string() first.
QString _text(const Json &value) { return QString::fromStdString(value.get<std::string>()); }

QStringList _noteLines(const Json &object) {
  auto it = object.find("releaseNotes");
  if (it == object.end() || !it->is_string()) return {};
  const QString notes = _text(*it).trimmed();
  QStringList out;
  static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
  for (const QString &line : notes.split(lineBreak)) {
    // Blank lines are dropped, but kept lines retain their own indentation: "A", an empty line and
    // "  B" give "A" and "  B".
    if (!line.trimmed().isEmpty()) out << line;
  }
  return out;
}

}  // namespace

StoreUpdateApple::StoreUpdateApple(StoreIds ids, LogFn log, HttpLimits limits, NowMs nowMs)
    : ids_(std::move(ids)), log_(std::move(log)), limits_(limits), nowMs_(std::move(nowMs)) {}

QCoro::Task<qint64> StoreUpdateApple::currentBuild() {
  const PackageInfo info = co_await _packageInfo();
  co_return encodeVersionNumber(info.version);
}

QUrl StoreUpdateApple::lookupUrl(const QString &bundleId) const {
  QUrl url = ids_.lookupService;
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("bundleId"), bundleId);
  query.addQueryItem(QStringLiteral("country"), QStringLiteral("us"));
  // The changing time makes the address differ between lookups, so a cache keyed by address does
  // not answer with an old reply.
  query.addQueryItem(QStringLiteral("t"), QString::number(nowMs_()));
  url.setQuery(query);
  return url;
}

QCoro::Task<UpdateInfoPtr> StoreUpdateApple::check(qint64 runningBuild) {
  PackageInfo info = co_await _packageInfo();
  const QUrl url = lookupUrl(info.packageName);
  const QString body = co_await httpGetText(url, limits_);
  co_return parseLookup(body, runningBuild, storePageUrl());
}

UpdateInfoPtr StoreUpdateApple::parseLookup(const QString &body, qint64 runningBuild, const QUrl &storePage) const {
  Json root;
  try {
    root = Json::parse(body.toStdString());
  } catch (const Json::exception &e) {
    throw FormatError(QStringLiteral("lookup: ") + QString::fromUtf8(e.what()));
  }
  if (!root.is_object()) throw FormatError(QStringLiteral("lookup: not an object"));
  auto results = root.find("results");
  // An empty result list is a valid answer for an unknown product, so it gives no offer instead of
  // an error. Only the first entry is read.
  if (results == root.end() || !results->is_array() || results->empty() || !(*results)[0].is_object()) {
    return nullptr;
  }
  const Json &first = (*results)[0];
  auto version = first.find("version");
  if (version == first.end() || !version->is_string() || version->get_ref<const std::string &>().empty()) {
    return nullptr;
  }
  const QString versionText = _text(*version);
  const qint64 encoded = encodeVersionNumber(versionText);
  // Text without leading digits, such as "beta", encodes to 0, as does "0.0"; neither can be
  // ranked against the running build.
  if (encoded == 0) {
    log_(QStringLiteral("App Store version \"") + versionText +
         QStringLiteral("\" is not numeric - cannot compare, no offer (fix the version field in App Store Connect)"));
    return nullptr;
  }
  // An equal version is no offer either, so the installed release is not announced again.
  if (encoded <= runningBuild) return nullptr;

  auto offer = std::make_shared<UpdateInfo>();
  offer->version = versionText;
  offer->build = encoded;
  offer->page = storePage;
  offer->notes = _noteLines(first);
  if (auto date = first.find("currentVersionReleaseDate");
      date != first.end() && date->is_string() && !date->get_ref<const std::string &>().empty()) {
    offer->date = _text(*date);
  }
  offer->store = AppStoreKind::macAppStore;
  return offer;
}

QUrl StoreUpdateApple::storePageUrl() const {
  QUrl url;
  url.setScheme(ids_.appScheme);
  url.setHost(ids_.webHost);
  url.setPath(QStringLiteral("/app/id") + ids_.desktopStore);
  url.setQuery(QStringLiteral("mt=12"));
  return url;
}

QUrl StoreUpdateApple::storeWebUrl() const {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(ids_.webHost);
  url.setPath(QStringLiteral("/app/id") + ids_.desktopStore);
  return url;
}

QCoro::Task<> StoreUpdateApple::startUpdate() {
  auto launcher = PluginRegistry::get<UrlLauncher>();
  if (!launcher) throw StateError(QStringLiteral("no URL launcher plug-in"));
  const QUrl app = storePageUrl();
  // The web page is the fallback for when the launcher reports that the store application's
  // address did not open.
  if (co_await launcher->launchUrl(app)) co_return;
  const QUrl web = storeWebUrl();
  co_await launcher->launchUrl(web);
}

}  // namespace frambo
