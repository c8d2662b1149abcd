// The stored copy of the current offer: written after every successful
// check, read back at start.
#include "app/app_ui_kit/update/remote_url.h"
#include "app/app_ui_kit/update/update_check_state.h"
#include "app/app_ui_kit/update/update_manifest.h"
#include "toolkit/prefs/preferences.h"

namespace frambo {

namespace k = update_keys;

namespace {

// An absent value removes the key, so a field of an earlier offer can't linger beside the newer
// one. The preferences, key and value are taken by value because this frame must keep them alive
// while a write is suspended.
template <typename T, typename Write>
QCoro::Task<> _writeOrRemove(std::shared_ptr<Preferences> prefs, QString key, std::optional<T> value, Write write) {
  if (value) {
    co_await write(*prefs, key, *value);
  } else {
    co_await prefs->remove(key);
  }
}

// Both helpers borrow their arguments by reference, which holds because _writeOrRemove() awaits
// them with everything in its own frame.
QCoro::Task<> _setString(Preferences &p, const QString &key, const QString &v) { co_await p.setString(key, v); }
QCoro::Task<> _setInt(Preferences &p, const QString &key, qint64 v) { co_await p.setInt(key, v); }

// The stored page of a store offer is in the store application's own
// scheme, which only this program makes.
std::optional<QUrl> _restoredPage(const QString &text, const std::optional<AppStoreKind> &store,
                                  const UpdateCheckConfig &config) {
  if (auto url = trustedRemoteUrl(text)) return url;
  const QUrl url(text, QUrl::StrictMode);
  // The store scheme counts only for an offer that names a store. The same text stored without one
  // gives nullopt, and restoreFoundOffer() then falls back to the configured download page.
  if (store && url.isValid() && url.scheme() == config.storeIds.appScheme) return url;
  return std::nullopt;
}

}  // namespace

// Forgets the dismissal along with the offer, in storage and in the notifier, but leaves
// available() to the caller.
QCoro::Task<> clearFoundOffer() {
  auto prefs = Preferences::instance();
  // Version and build go first: restoreFoundOffer() needs both, so a removal cut short later
  // leaves no partial offer to restore.
  static const QStringList order{k::version, k::build,  k::page, k::notes, k::notesByLocale, k::date,
                                 k::url,     k::size,   k::sha256, k::beta, k::store, k::dismissedBuild};
  for (const QString &key : order) {
    co_await prefs->remove(key);
  }
  UpdateCheck::dismissedBuild().setValue(0);
}

// A null offer clears the stored one. A real offer leaves the dismissed build alone, so finding
// the same version again keeps the user's dismissal. isDebugOffer isn't stored, so a restored
// offer has it false.
QCoro::Task<> persistFoundOffer(UpdateInfoPtr info) {
  if (!info) {
    co_await clearFoundOffer();
    co_return;
  }
  auto prefs = Preferences::instance();
  co_await prefs->setString(k::version, info->version);
  co_await prefs->setInt(k::build, info->build);
  co_await prefs->setBool(k::beta, info->beta);
  const QString page = info->page.toString(QUrl::FullyEncoded);
  co_await prefs->setString(k::page, page);
  co_await prefs->setStringList(k::notes, info->notes);
  if (info->notesByLocale.isEmpty()) {
    co_await prefs->remove(k::notesByLocale);
  } else {
    const QString notes = encodeNotesByLocale(info->notesByLocale);
    co_await prefs->setString(k::notesByLocale, notes);
  }
  co_await _writeOrRemove(prefs, k::date, info->date, _setString);
  co_await _writeOrRemove(prefs, k::url,
                          info->url ? std::optional(info->url->toString(QUrl::FullyEncoded)) : std::nullopt,
                          _setString);
  co_await _writeOrRemove(prefs, k::sha256, info->sha256, _setString);
  co_await _writeOrRemove(prefs, k::store,
                          info->store ? std::optional(appStoreKindName(*info->store)) : std::nullopt, _setString);
  co_await _writeOrRemove(prefs, k::size, info->size, _setInt);
}

// Needs the configuration set and the store detection finished, since it dereferences the one and
// compares against the other.
QCoro::Task<> restoreFoundOffer() {
  auto prefs = Preferences::instance();
  UpdateCheckState &s = UpdateCheckState::get();
  const std::optional<qint64> build = prefs->getInt(k::build);
  const std::optional<QString> version = prefs->getString(k::version);
  if (!build || !version) co_return;
  // An offer the running build has caught up with is spent: with build 35 running, a stored 35 is
  // cleared and a stored 36 goes on.
  if (*build <= UpdateCheck::currentBuild()) {
    co_await clearFoundOffer();
    co_return;
  }
  const bool beta = prefs->getBool(k::beta).value_or(false);
  // With betas switched off the offer stays stored but unpublished, so a later restore can still
  // bring it back.
  if (beta && !UpdateCheck::includeBeta().value()) co_return;
  const std::optional<QString> storeName = prefs->getString(k::store);
  const std::optional<AppStoreKind> store = storeName ? appStoreKindNamed(*storeName) : std::nullopt;
  // The stored offer must match the kind of the running build. One saved without a store is
  // dropped once a store provider exists, and the reverse.
  const std::optional<AppStoreKind> expected =
      s.store ? std::optional(AppStoreKind::macAppStore) : std::optional<AppStoreKind>();
  if (store != expected) {
    co_await clearFoundOffer();
    co_return;
  }

  auto info = std::make_shared<UpdateInfo>();
  info->version = *version;
  info->build = *build;
  info->page = _restoredPage(prefs->getString(k::page).value_or(QString()), store, *s.config)
                   .value_or(s.config->downloadPage);
  info->notes = prefs->getStringList(k::notes).value_or(QStringList());
  info->notesByLocale = decodeNotesByLocale(prefs->getString(k::notesByLocale));
  info->date = prefs->getString(k::date);
  if (auto size = prefs->getInt(k::size); size && *size >= 1) info->size = size;
  info->sha256 = prefs->getString(k::sha256);
  // A refused address leaves the offer without a download URL instead of discarding the offer.
  if (auto url = prefs->getString(k::url)) info->url = trustedRemoteUrl(*url);
  info->beta = beta;
  info->store = store;
  // Published last, so listeners never see a half-filled offer.
  UpdateCheck::available().setValue(info);
}

}  // namespace frambo
