#pragma once

#include "app/app_ui_kit/update/update_check.h"
#include "app/ui/section_screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <QString>

namespace frambo {

// The About page pushed from the Settings tab: version, build and build
// date, the beta and update-check rows, the product site's links and the
// diagnostics row that leads to the log page.
class AboutInfoScreen : public SectionScreen {
  Q_OBJECT
 public:
  // The texts of this release; not derived from the application information.
  static inline const QString kBuildNumber = QStringLiteral("34");
  static inline const QString kBuildTime = QStringLiteral("2026-11-05 11:41 UTC");

  // `version`: the running program's version text, "" while unknown.
  explicit AboutInfoScreen(QString version, QWidget *parent = nullptr);

  const QString &version() const { return version_; }

  // What a manual check ends with over `page`: the failure sheet, the
  // up-to-date sheet that closes by itself after 10 s, or the found offer.
  static QCoro::Task<> showCheckResult(QPointer<QWidget> page, UpdateCheckResult result);

 private:
  QString version_;
};

}  // namespace frambo
