#pragma once

#include "app/app_ui_kit/update/store_update.h"
#include "app/app_ui_kit/update/update_check.h"
#include "toolkit/nav/app_lifecycle.h"

#include <QObject>
#include <optional>

namespace frambo {

// Announces the end of one attempt to a manual check waiting for it.
class UpdateAttemptDone : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void finished(bool succeeded);
};

// Resumes the check when the program comes back to the foreground.
class UpdateUsageObserver : public QObject {
 public:
  UpdateUsageObserver();
  void onStateChanged(LifecycleState state);
};

// The service's private state, shared by its source files.
struct UpdateCheckState {
  std::optional<UpdateCheckConfig> config;
  std::shared_ptr<StoreUpdateProvider> store;
  std::optional<qint64> currentBuild;
  bool started = false;
  bool checking = false;
  bool checkingManual = false;
  std::optional<std::chrono::microseconds> lastAttempt;
  // A success of this run, on the monotonic clock; the stored wall-clock
  // time stands in only until the first one.
  std::optional<std::chrono::microseconds> lastSuccess;
  std::unique_ptr<UpdateTimer> retryTimer;
  int timerRetriesLeft = 3;
  std::shared_ptr<UpdateClock> clock = std::make_shared<SystemUpdateClock>();
  HttpLimits limits;
  std::shared_ptr<UpdateAttemptDone> inFlight;
  std::unique_ptr<UpdateUsageObserver> observer;

  static UpdateCheckState &get();
};

namespace update_keys {
inline const QString lastSuccessMs = QStringLiteral("update_check_last_success_ms");
inline const QString dismissedBuild = QStringLiteral("update_check_offer_dismissed_build");
inline const QString notifyBeta = QStringLiteral("notify_beta_versions");
inline const QString version = QStringLiteral("update_check_found_version");
inline const QString build = QStringLiteral("update_check_found_build");
inline const QString beta = QStringLiteral("update_check_found_beta");
inline const QString page = QStringLiteral("update_check_found_page");
inline const QString notes = QStringLiteral("update_check_found_notes");
inline const QString notesByLocale = QStringLiteral("update_check_found_notes_by_locale");
inline const QString date = QStringLiteral("update_check_found_date");
inline const QString url = QStringLiteral("update_check_found_url");
inline const QString sha256 = QStringLiteral("update_check_found_sha256");
inline const QString store = QStringLiteral("update_check_found_store");
inline const QString size = QStringLiteral("update_check_found_size");
}  // namespace update_keys

void updateLog(const QString &message);
void updateLog(const QString &message, std::exception_ptr error);

// The stored offer (update_check_store.cpp).
QCoro::Task<> persistFoundOffer(UpdateInfoPtr info);
QCoro::Task<> clearFoundOffer();
QCoro::Task<> restoreFoundOffer();

}  // namespace frambo
