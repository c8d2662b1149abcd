#pragma once

#include "app/app_ui_kit/update/update_info.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace frambo {

// The store's label, as the offer names it ("Mac App Store").
QString appStoreKindLabel(AppStoreKind kind);
// The value name the stored offer keeps ("macAppStore").
QString appStoreKindName(AppStoreKind kind);
std::optional<AppStoreKind> appStoreKindNamed(const QString &name);

// A dotted version as one comparable number: four parts of at most 9999
// each, "1.2.3" -> 1000200030000; parts past the fourth are ignored.
qint64 encodeVersionNumber(const QString &version);

// Where a store build learns of new versions and sends the user to update.
class StoreUpdateProvider {
 public:
  virtual ~StoreUpdateProvider() = default;
  virtual AppStoreKind kind() const = 0;
  // The running copy's build in the store's numbering.
  virtual QCoro::Task<qint64> currentBuild() = 0;
  // An offer newer than `runningBuild`, or none.
  virtual QCoro::Task<UpdateInfoPtr> check(qint64 runningBuild) = 0;
  virtual QCoro::Task<> startUpdate() = 0;
};

}  // namespace frambo
