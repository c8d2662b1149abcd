/*
 * Runs the update check from start-up to the offer shown to the user. start() needs configure()
 * first; it picks a store provider or the manifest as the source, restores the saved offer and
 * launches a forced check. Later, a return of the application to the foreground asks for another.
 * Automatic and manual checks share one attempt routine, which publishes the result through
 * available() and stores it. A single static state object holds the clock, timer, flags and the
 * attempt in flight, and outlives the coroutines that refer to it.
 */
#include "app/app_ui_kit/update/update_check.h"

#include "app/app_ui_kit/update/update_check_state.h"
#include "app/app_ui_kit/update/update_distribution.h"
#include "app/app_ui_kit/update/update_installer.h"
#include "app/app_ui_kit/update/update_manifest.h"
#include "plugins/package_info/package_info.h"
#include "toolkit/core/async.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/plugin_registry.h"
#include "toolkit/prefs/preferences.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>

namespace frambo {

namespace k = update_keys;
using namespace std::chrono_literals;

namespace {

// Minimum distance between the start of one attempt and the next unforced automatic one, whether
// or not the first succeeded.
constexpr auto kAttemptGap = 45s;
constexpr qint64 kSuccessGapMs = 86'400'000;
constexpr auto kRetryDelay = 45s;

QString _boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString _restoredText() {
  const UpdateInfoPtr &info = UpdateCheck::available().value();
  return info ? QString::number(info->build) : QStringLiteral("null");
}

QCoro::Task<UpdateInfoPtr> _fetchManifest() {
  UpdateCheckState &s = UpdateCheckState::get();
  const QString body = co_await httpGetText(s.config->manifestUrl, s.limits);
  // An error page or garbage served with 200 is a failed check, so the
  // previous offer survives and a retry is scheduled.
  if (!isManifestObject(body)) throw FormatError(QStringLiteral("manifest is not a JSON object"));
  // The beta choice is read after the download, so a switch made while the request was running
  // already applies to this reply.
  co_return UpdateCheck::parseManifest(body, UpdateCheck::currentBuild(), UpdateCheck::includeBeta().value());
}

QCoro::Task<UpdateInfoPtr> _fetchUpdate() {
  UpdateCheckState &s = UpdateCheckState::get();
  if (s.store) {
    // The local copy keeps the provider alive while the coroutine is suspended, even if the shared
    // state drops it.
    auto store = s.store;
    co_return co_await store->check(UpdateCheck::currentBuild());
  }
  co_return co_await _fetchManifest();
}

QCoro::Task<bool> _checkOnce() {
  try {
    UpdateInfoPtr info = co_await _fetchUpdate();
    if (!info) {
      updateLog(QStringLiteral("checked: up to date (current %1)").arg(UpdateCheck::currentBuild()));
    } else {
      // One arg call: a version holding "%1" must not take the build's place.
      updateLog(QStringLiteral("checked: update available %1 (%2)").arg(info->version, QString::number(info->build)) +
                (info->beta ? QStringLiteral(" beta") : QString()));
    }
    // A null result is a success too: it replaces an earlier offer, both on screen and in storage.
    // A failed fetch jumps past this line and leaves the earlier offer in place.
    UpdateCheck::available().setValue(info);
    co_await persistFoundOffer(info);
    co_return true;
  } catch (...) {
    updateLog(QStringLiteral("check failed"), std::current_exception());
    co_return false;
  }
}

// Runs one check and reports its end to everyone waiting on it. Callers must have seen checking as
// false; the flags are set before the first suspension, so a second caller finds the attempt
// already registered.
QCoro::Task<bool> _attempt(bool manual) {
  UpdateCheckState &s = UpdateCheckState::get();
  s.lastAttempt = s.clock->monotonic();
  s.checking = true;
  s.checkingManual = manual;
  auto done = std::make_shared<UpdateAttemptDone>();
  s.inFlight = done;
  const auto finish = [&s, done](bool ok) {
    s.checking = false;
    s.checkingManual = false;
    // Clears the slot only if it still holds this attempt; a reset may have emptied it, or a newer
    // attempt filled it, in the meantime. The state is cleared before the signal, so those who
    // wake up see the check as over.
    if (s.inFlight == done) s.inFlight.reset();
    Q_EMIT done->finished(ok);
  };
  bool ok = false;
  try {
    ok = co_await _checkOnce();
    if (ok) {
      auto prefs = Preferences::instance();
      // The wall time serves later runs of the program, the monotonic time serves this one.
      co_await prefs->setInt(k::lastSuccessMs, s.clock->wallMs());
      s.lastSuccess = s.clock->monotonic();
    }
  } catch (...) {
    // Without this, a failure to store the time would leave checking set, blocking later checks,
    // and waiters would not wake up.
    finish(false);
    throw;
  }
  finish(ok);
  co_return ok;
}

// Within a day of the last success. A stored time in the future means the
// clock was set back; it counts as no success, or checks would stop.
bool _succeededRecently() {
  UpdateCheckState &s = UpdateCheckState::get();
  // Within this run the monotonic time decides, so changes to the wall clock have no effect.
  if (s.lastSuccess) return s.clock->monotonic() - *s.lastSuccess < std::chrono::milliseconds(kSuccessGapMs);
  // With nothing stored the value is 0, and the distance from 1970 far exceeds a day, so a check
  // is due.
  const qint64 stored = Preferences::instance()->getInt(k::lastSuccessMs).value_or(0);
  const qint64 now = s.clock->wallMs();
  if (stored > now) return false;
  return now - stored < kSuccessGapMs;
}

// Shared end of both start paths. The saved offer is restored before the first check begins, so
// that it cannot overwrite a fresher result.
QCoro::Task<> _finishStart() {
  UpdateCheckState &s = UpdateCheckState::get();
  co_await restoreFoundOffer();
  const QString restored = _restoredText();
  if (s.store) {
    updateLog(QStringLiteral("start: store=%1 build=%2 restored=%3 dismissed=%4")
                  .arg(appStoreKindName(s.store->kind()))
                  .arg(UpdateCheck::currentBuild())
                  .arg(restored)
                  .arg(UpdateCheck::dismissedBuild().value()));
  } else {
    updateLog(QStringLiteral("start: build=%1 includeBeta=%2 restored=%3 dismissed=%4")
                  .arg(UpdateCheck::currentBuild())
                  .arg(_boolText(UpdateCheck::includeBeta().value()), restored)
                  .arg(UpdateCheck::dismissedBuild().value()));
  }
  if (!s.observer) s.observer = std::make_unique<UpdateUsageObserver>();
  // Forced, so every start checks even within a day of the last success; detached, so start() does
  // not wait for the network.
  detach(UpdateCheck::onUsed(true));
}

QCoro::Task<> _startStore() {
  UpdateCheckState &s = UpdateCheckState::get();
  std::shared_ptr<StoreUpdateProvider> store = co_await detectStoreUpdateProvider(
      s.config->storeIds, [](const QString &line) { updateLog(line); }, s.limits,
      [clock = s.clock] { return clock->wallMs(); });
  // Leaving active() false switches off automatic and manual checks alike. As started stays true,
  // a later start() does not try again.
  if (!store) {
    updateLog(QStringLiteral("start: store build, store not detected - проверка выключена"));
    co_return;
  }
  s.store = store;
  try {
    s.currentBuild = co_await store->currentBuild();
  } catch (...) {
    updateLog(QStringLiteral("store currentBuild failed"), std::current_exception());
    // Without a running build nothing can be compared, so the provider is dropped and
    // hasStoreProvider() turns false again.
    s.store.reset();
    co_return;
  }
  // Set only once the running build is known, because onUsed() and checkNow() are gated by this
  // flag and compare against that build.
  UpdateCheck::active().setValue(true);
  UpdateCheck::dismissedBuild().setValue(Preferences::instance()->getInt(k::dismissedBuild).value_or(0));
  co_await _finishStart();
}

UpdateInfoPtr _debugOffer() {
  UpdateCheckState &s = UpdateCheckState::get();
  auto info = std::make_shared<UpdateInfo>();
  info->version = QStringLiteral("test");
  // One above the running build, so the offer looks newer than the installed copy.
  info->build = UpdateCheck::currentBuild() + 1;
  info->page = s.config->downloadPage;
  info->notes = {QStringLiteral("Debug note one"), QStringLiteral("Debug note two")};
  info->date = QDateTime::fromMSecsSinceEpoch(s.clock->wallMs()).date().toString(Qt::ISODate).left(10);
  info->isDebugOffer = true;
  return info;
}

}  // namespace

UpdateCheckState &UpdateCheckState::get() {
  static UpdateCheckState state;
  return state;
}

UpdateUsageObserver::UpdateUsageObserver() {
  connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, &UpdateUsageObserver::onStateChanged);
}

void UpdateUsageObserver::onStateChanged(LifecycleState state) {
  // This call is not forced, so the 45-second and one-day limits apply to it.
  if (state == LifecycleState::resumed) detach(UpdateCheck::onUsed());
}

void updateLog(const QString &message) { debugPrint(QStringLiteral("[UpdateCheck] ") + message); }

// Needs a non-null exception: rethrowing a null one is undefined behaviour. The rethrow is how the
// error's type is recovered for its text.
void updateLog(const QString &message, std::exception_ptr error) {
  QString text;
  try {
    std::rethrow_exception(error);
  } catch (const HttpError &e) {
    text = e.message();
  } catch (...) {
    text = ToolkitErrors::describe(std::current_exception());
  }
  updateLog(message + QStringLiteral(": ") + text);
}

// Created on first use and never freed, like the service itself.
ValueNotifier<bool> &UpdateCheck::active() {
  static auto *value = new ValueNotifier<bool>(false);
  return *value;
}
// Null means that no offer is known.
ValueNotifier<UpdateInfoPtr> &UpdateCheck::available() {
  static auto *value = new ValueNotifier<UpdateInfoPtr>(nullptr);
  return *value;
}
// The highest-ranking build the user has turned down in effect: only builds above this number are
// offered, and 0 means none was dismissed.
ValueNotifier<qint64> &UpdateCheck::dismissedBuild() {
  static auto *value = new ValueNotifier<qint64>(0);
  return *value;
}
ValueNotifier<bool> &UpdateCheck::includeBeta() {
  static auto *value = new ValueNotifier<bool>(false);
  return *value;
}

void UpdateCheck::configure(UpdateCheckConfig config) { UpdateCheckState::get().config = std::move(config); }

// Uses the build read at start, then the configured fallback, then 0 when nothing is configured.
qint64 UpdateCheck::currentBuild() {
  const UpdateCheckState &s = UpdateCheckState::get();
  if (s.currentBuild) return *s.currentBuild;
  return s.config ? s.config->fallbackBuild : 0;
}

bool UpdateCheck::hasStoreProvider() { return UpdateCheckState::get().store != nullptr; }

UpdateInfoPtr UpdateCheck::parseManifest(const QString &text, qint64 runningBuild, bool wantBeta) {
  const UpdateCheckState &s = UpdateCheckState::get();
  return parseUpdateManifest(text, runningBuild, s.config ? s.config->downloadPage : QUrl(), wantBeta);
}

QCoro::Task<> UpdateCheck::start() {
  UpdateCheckState &s = UpdateCheckState::get();
  if (s.started) co_return;
  // Returns before started is set, so start() can be called again after configure().
  if (!s.config) {
    updateLog(QStringLiteral("start без configure - проверка выключена"));
    co_return;
  }
  // Set before the first suspension, so a second call made during start-up returns at once.
  s.started = true;
  if (!co_await isDirectDistribution()) {
    co_await _startStore();
    co_return;
  }
  try {
    auto source = PluginRegistry::get<PackageInfoSource>();
    if (!source) throw StateError(QStringLiteral("no application information plug-in"));
    const PackageInfo info = co_await source->read();
    bool ok = false;
    const qint64 build = info.buildNumber.toLongLong(&ok, 10);
    // A build number that is not a plain integer, such as "12a", gives the fallback. If reading
    // throws, currentBuild stays unset and the getter answers with the same fallback, so checks
    // still run.
    s.currentBuild = ok ? build : s.config->fallbackBuild;
  } catch (...) {
    updateLog(QStringLiteral("application information (package info) failed"), std::current_exception());
  }
  active().setValue(true);
  auto prefs = Preferences::instance();
  dismissedBuild().setValue(prefs->getInt(k::dismissedBuild).value_or(0));
  includeBeta().setValue(prefs->getBool(k::notifyBeta).value_or(false));
  detach(UpdateInstallerMacos::setBetaChannel(includeBeta().value()));
  co_await _finishStart();
}

// The automatic check. force skips the two time limits, but not the tests for an active service
// and a check already running.
QCoro::Task<> UpdateCheck::onUsed(bool force) {
  UpdateCheckState &s = UpdateCheckState::get();
  if (!active().value() || s.checking) co_return;
  if (!force) {
    if (s.lastAttempt && s.clock->monotonic() - *s.lastAttempt < kAttemptGap) co_return;
    if (_succeededRecently()) co_return;
  }
  // This attempt takes the place of a retry still waiting.
  s.retryTimer.reset();
  const bool ok = co_await _attempt(false);
  if (ok) {
    s.timerRetriesLeft = 3;
  } else if (s.timerRetriesLeft > 0) {
    // Starting from 3, a failed check is followed by up to three retries: the count falls to 2, 1
    // and 0, and the next failure sets no timer. An automatic success restores it.
    --s.timerRetriesLeft;
    // An unforced retry must also pass the 45-second gap, which counts from the start of the
    // failed attempt, while this delay counts from its end.
    s.retryTimer = s.clock->startTimer(kRetryDelay, [force] {
      UpdateCheckState::get().retryTimer.reset();
      detach(UpdateCheck::onUsed(force));
    });
  }
}

// The check the user asks for. It ignores the time limits, and it reports a dismissed build as
// found, since dismissal matters only to shouldOffer().
QCoro::Task<UpdateCheckResult> UpdateCheck::checkNow() {
  UpdateCheckState &s = UpdateCheckState::get();
  if (!active().value()) co_return UpdateCheckResult::failed;
  bool ok = false;
  if (s.checking) {
    // A second manual request does not join the first; it fails at once.
    if (s.checkingManual || !s.inFlight) co_return UpdateCheckResult::failed;
    // Answer with the automatic check already on its way rather than a
    // second request or an early failure.
    std::shared_ptr<UpdateAttemptDone> running = s.inFlight;
    // The local shared pointer keeps the signal's sender alive until the wait ends, although the
    // attempt clears its slot before emitting.
    ok = co_await qCoro(running.get(), &UpdateAttemptDone::finished);
  } else {
    ok = co_await _attempt(true);
  }
  if (!ok) co_return UpdateCheckResult::failed;
  co_return available().value() ? UpdateCheckResult::found : UpdateCheckResult::upToDate;
}

bool UpdateCheck::shouldOffer(const UpdateInfo &info) {
  if (info.isDebugOffer) return true;
  // After build 5 is dismissed, 5 and below stay hidden and 6 is offered.
  return dismissedBuild().value() < info.build;
}

QCoro::Task<> UpdateCheck::dismissOffer(UpdateInfoPtr info) {
  // A debug offer carries the running build plus one; storing that would hide a real release with
  // the same number.
  if (!info || info->isDebugOffer) co_return;
  dismissedBuild().setValue(info->build);
  auto prefs = Preferences::instance();
  co_await prefs->setInt(k::dismissedBuild, info->build);
}

QCoro::Task<> UpdateCheck::setIncludeBeta(bool value) {
  UpdateCheckState &s = UpdateCheckState::get();
  if (value == includeBeta().value()) co_return;
  includeBeta().setValue(value);
  auto prefs = Preferences::instance();
  co_await prefs->setBool(k::notifyBeta, value);
  // The choice is saved before this test, so one made while the service is inactive is read at the
  // next direct start. Store checks do not use it.
  if (!active().value() || s.store) co_return;
  detach(UpdateInstallerMacos::setBetaChannel(value));
  // Withdraws a beta offer right away, in storage too, so it is gone even if the check below
  // fails.
  if (!value && available().value() && available().value()->beta) {
    available().setValue(nullptr);
    const UpdateInfoPtr none;
    co_await persistFoundOffer(none);
  }
  s.lastAttempt.reset();
  co_await checkNow();
}

QCoro::Task<> UpdateCheck::openStoreUpdate(UpdateInfoPtr info) {
  UpdateCheckState &s = UpdateCheckState::get();
  if (!s.store || !info) co_return;
  auto store = s.store;
  updateLog(QStringLiteral("open store update: ") + appStoreKindName(store->kind()) + QLatin1Char(' ') +
            info->displayVersion());
  co_await store->startUpdate();
}

// Forgets the last success and the dismissal, then checks. When no offer is known afterwards,
// through failure or being up to date, a made-up one is shown; it is not written to storage.
QCoro::Task<> UpdateCheck::debugForceCheck() {
  UpdateCheckState &s = UpdateCheckState::get();
  if (!active().value()) co_return;
  updateLog(QStringLiteral("debug force check"));
  auto prefs = Preferences::instance();
  co_await prefs->remove(k::lastSuccessMs);
  co_await prefs->remove(k::dismissedBuild);
  dismissedBuild().setValue(0);
  s.lastAttempt.reset();
  s.lastSuccess.reset();
  co_await checkNow();
  if (!available().value()) {
    updateLog(QStringLiteral("no real update - injecting debug fake"));
    available().setValue(_debugOffer());
  }
}

void UpdateCheck::setClock(std::shared_ptr<UpdateClock> clock) {
  // Null restores the system clock, so the state keeps a usable clock.
  UpdateCheckState::get().clock = clock ? std::move(clock) : std::make_shared<SystemUpdateClock>();
}

void UpdateCheck::setHttpLimits(HttpLimits limits) { UpdateCheckState::get().limits = limits; }

void UpdateCheck::resetForTesting() {
  UpdateCheckState &s = UpdateCheckState::get();
  // The timer and observer go first, so neither can start a check on half-cleared state. The
  // notifiers below get new values rather than being replaced, so existing listeners stay
  // connected.
  s.retryTimer.reset();
  s.observer.reset();
  s.config.reset();
  s.store.reset();
  s.currentBuild.reset();
  s.started = s.checking = s.checkingManual = false;
  s.lastAttempt.reset();
  s.lastSuccess.reset();
  s.timerRetriesLeft = 3;
  s.clock = std::make_shared<SystemUpdateClock>();
  s.limits = HttpLimits{};
  s.inFlight.reset();
  active().setValue(false);
  available().setValue(nullptr);
  dismissedBuild().setValue(0);
  includeBeta().setValue(false);
}

}  // namespace frambo
