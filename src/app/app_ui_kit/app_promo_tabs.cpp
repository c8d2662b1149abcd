/*
 * Joins a settings row with a pile of the tabs' logos and opens the promotion sheet when tapped.
 * The tabs given at construction feed both the pile and the sheet.
 */
#include "app/app_ui_kit/app_promo_tabs.h"

#include "app/app_ui_kit/app_promo_section.h"
#include "app/app_ui_kit/settings.h"
#include "toolkit/core/async.h"

#include <QPointer>
#include <QVBoxLayout>

namespace frambo {

AppPromoLauncherRow::AppPromoLauncherRow(QString title, QList<AppPromoTab> tabs, QWidget *parent)
    : QWidget(parent), title_(std::move(title)), tabs_(std::move(tabs)) {
  QList<SisterApp> apps;
  // Reads tabs_, as the parameter has been moved from.
  for (const AppPromoTab &tab : tabs_) apps.append(tab.app);
  pile_ = new AppLogoPile(apps, 28);
  pile_->setObjectName(QStringLiteral("appLogoPile"));
  SettingsListRowOptions options;
  options.title = title_;
  options.icon = QStringLiteral("apps");
  options.trailing = pile_;
  options.showChevron = true;
  // A tap passes copies, so title_ and tabs_ stay for the next one; detach lets the sheet run
  // unawaited.
  options.onTap = [this] { detach(showAppPromoSheet(this, tabs_, title_)); };
  row_ = new SettingsListRow(std::move(options), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(row_);
}

QSize AppPromoLauncherRow::sizeHint() const { return row_->sizeHint(); }
int AppPromoLauncherRow::heightForWidth(int width) const { return row_->heightForWidth(width); }

}  // namespace frambo
