#pragma once

#include "app/app_ui_kit/update/store_ids.h"
#include "app/app_ui_kit/update/update_clock.h"
#include "app/app_ui_kit/update/update_http.h"
#include "app/app_ui_kit/update/update_info.h"
#include "toolkit/core/notifiers.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <memory>

namespace frambo {

struct UpdateCheckConfig {
  QUrl manifestUrl;
  // The page of an offer whose manifest names none, and of the debug offer.
  QUrl downloadPage;
  // The running build when the application information cannot tell it.
  qint64 fallbackBuild = 34;
  StoreIds storeIds;
};

enum class UpdateCheckResult { found, upToDate, failed };

// The process-wide update check: learns whether a newer version exists and
// keeps one current offer, stored across restarts. Checks run when the
// program is used, at most one a day after a success, with three retries
// 45 s apart after failures. Network and format failures become one log
// line and a neutral result; nothing is thrown to the callers for them.
class UpdateCheck {
 public:
  static ValueNotifier<bool> &active();
  static ValueNotifier<UpdateInfoPtr> &available();
  static ValueNotifier<qint64> &dismissedBuild();
  static ValueNotifier<bool> &includeBeta();

  static void configure(UpdateCheckConfig config);
  static QCoro::Task<> start();
  static QCoro::Task<> onUsed(bool force = false);
  // Ignores the throttles. While an automatic check is in flight it waits
  // for that one's answer; while another manual one is, it fails.
  static QCoro::Task<UpdateCheckResult> checkNow();
  static bool shouldOffer(const UpdateInfo &info);
  static QCoro::Task<> dismissOffer(UpdateInfoPtr info);
  static QCoro::Task<> setIncludeBeta(bool value);
  static QCoro::Task<> openStoreUpdate(UpdateInfoPtr info);
  static QCoro::Task<> debugForceCheck();
  static qint64 currentBuild();
  // True once a store build has found its store: offers then come from the
  // store, and the beta switch has no meaning.
  static bool hasStoreProvider();
  static UpdateInfoPtr parseManifest(const QString &text, qint64 runningBuild, bool includeBeta);

  // Test seams: the clock and the fetch limits; a reset forgets the whole
  // state (not what is stored).
  static void setClock(std::shared_ptr<UpdateClock> clock);
  static void setHttpLimits(HttpLimits limits);
  static void resetForTesting();
};

}  // namespace frambo
