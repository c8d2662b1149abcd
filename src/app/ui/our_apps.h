#pragma once

#include "app/app_ui_kit/app_promo_tabs.h"

namespace frambo {

// The row that promotes the maker's other apps (About and Settings tabs):
// titled and described in the current language, each entry opening the
// app's site with the URL launcher plug-in.
AppPromoLauncherRow *ourAppsRow(QWidget *parent = nullptr);

// The three other apps in the row's order.
QList<AppPromoTab> ourAppsTabs(const QString &languageCode);

}  // namespace frambo
