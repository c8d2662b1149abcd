#pragma once

#include "app/app_ui_kit/update/store_ids.h"
#include "app/app_ui_kit/update/store_update.h"
#include "app/app_ui_kit/update/update_http.h"

#include <QUrl>
#include <functional>

namespace frambo {

// A store build's offers: the store's public lookup service tells the
// newest version, and updating means opening the product's store page.
class StoreUpdateApple : public StoreUpdateProvider {
 public:
  using LogFn = std::function<void(const QString &message)>;
  using NowMs = std::function<qint64()>;

  StoreUpdateApple(StoreIds ids, LogFn log, HttpLimits limits, NowMs nowMs);

  AppStoreKind kind() const override { return AppStoreKind::macAppStore; }
  QCoro::Task<qint64> currentBuild() override;
  QCoro::Task<UpdateInfoPtr> check(qint64 runningBuild) override;
  QCoro::Task<> startUpdate() override;

  // The offer a lookup reply makes; fails with FormatError when the reply
  // is not a JSON object.
  UpdateInfoPtr parseLookup(const QString &body, qint64 runningBuild, const QUrl &storePage) const;
  QUrl storePageUrl() const;
  QUrl storeWebUrl() const;
  QUrl lookupUrl(const QString &bundleId) const;

 private:
  StoreIds ids_;
  LogFn log_;
  HttpLimits limits_;
  NowMs nowMs_;
};

}  // namespace frambo
