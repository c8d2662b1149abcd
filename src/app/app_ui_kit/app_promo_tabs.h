#pragma once

// The promotion's entries, made by the host application, and the settings
// row that shows their logos and opens the promotion sheet.

#include "app/app_ui_kit/app_promo.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

namespace frambo {

class AppLogoPile;
class SettingsListRow;

struct AppPromoTab {
  SisterApp app;
  QString title;     // the app's name
  QString subtitle;  // its one-line description
  std::function<void()> action;  // run when the entry is chosen
};

// A list row with the title, an apps icon, the tabs' logos and a chevron; a
// tap opens showAppPromoSheet over the tabs.
class AppPromoLauncherRow : public QWidget {
  Q_OBJECT
 public:
  AppPromoLauncherRow(QString title, QList<AppPromoTab> tabs, QWidget *parent = nullptr);

  const QString &title() const { return title_; }
  const QList<AppPromoTab> &tabs() const { return tabs_; }
  SettingsListRow *row() const { return row_; }
  AppLogoPile *logoPile() const { return pile_; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 private:
  QString title_;
  QList<AppPromoTab> tabs_;
  SettingsListRow *row_;
  AppLogoPile *pile_;
};

}  // namespace frambo
