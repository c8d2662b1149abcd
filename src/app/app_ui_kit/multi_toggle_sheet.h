#pragma once

#include "app/app_ui_kit/sheets.h"

#include <QList>
#include <QWidget>
#include <memory>

namespace frambo {

class SettingsListRow;
class SettingsSwitch;
class SheetTitleBar;

// A title bar with a confirm check, an "all" row and one switch row per
// option, over a working set that only the confirm hands back.
class _MultiToggleSheet : public QWidget {
  Q_OBJECT
 public:
  _MultiToggleSheet(const QString &allLabel, const QStringList &titles, std::shared_ptr<MultiToggleModel> model,
                    const QString &title, QWidget *parent = nullptr);
  SheetTitleBar *titleBar() const { return titleBar_; }
  SettingsSwitch *allSwitch() const { return allSwitch_; }
  SettingsListRow *allRow() const { return allRow_; }
  const QList<SettingsSwitch *> &switches() const { return switches_; }
  const QList<SettingsListRow *> &rows() const { return rows_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 private:
  void _refresh();
  std::shared_ptr<MultiToggleModel> model_;
  SheetTitleBar *titleBar_;
  SettingsListRow *allRow_;
  SettingsSwitch *allSwitch_;
  QWidget *list_;
  QList<SettingsSwitch *> switches_;
  QList<SettingsListRow *> rows_;
};

}  // namespace frambo
