#pragma once

// The promotion sheet and its rows: one row per app, a tap closes the sheet
// and then runs the app's action.

#include "app/app_ui_kit/app_promo_tabs.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

namespace frambo {

class SettingsListRow;

class AppPromoRow : public QWidget {
  Q_OBJECT
 public:
  AppPromoRow(SisterApp app, QString title, QString subtitle, std::function<void()> onTap,
              int subtitleMaxLines = 3, QWidget *parent = nullptr);

  SisterApp app() const { return app_; }
  SettingsListRow *row() const { return row_; }
  // What a tap does: pops the top route of the row's navigator (the sheet),
  // then runs the action without waiting for it.
  void activate();

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 private:
  SisterApp app_;
  std::function<void()> onTap_;
  SettingsListRow *row_;
};

// The sheet's content: the card header with the title and its close button,
// then the tabs' rows with dividers between them.
QWidget *buildAppPromoSheet(const QList<AppPromoTab> &tabs, const QString &title);

// Completes when the sheet closes.
QCoro::Task<> showAppPromoSheet(QWidget *context, QList<AppPromoTab> tabs, QString title);

}  // namespace frambo
