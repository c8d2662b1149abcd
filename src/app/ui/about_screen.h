#pragma once

#include "app/settings/settings_enums.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

namespace frambo {

class AppLocalizations;
class RebuildingColumn;

// The About tab's line on how the program is reached: through the tray, or
// (`trayMissing`) its window when started again; by a key it holds, or
// (`command`) by the capture command the user binds to one. `pill` stands
// where the key or the command is shown.
QString aboutAppHintText(const AppLocalizations &l, bool trayMissing, bool command, const QString &pill);

// The About tab: the product, how capturing starts (with the first
// capture-area shortcut as a pill that opens that shortcut list), how it
// works, what stays private, and the maker's other apps.
class AboutScreen : public QWidget {
  Q_OBJECT
 public:
  using EditHotkey = std::function<QCoro::Task<>(QWidget *context, HotkeySlot slot)>;

  explicit AboutScreen(EditHotkey onEditHotkey, QWidget *parent = nullptr);

  RebuildingColumn *column() const { return column_; }

  // The tray image drawn in a colour of the theme.
  static constexpr int kProductIconSize = 22;

 private:
  QList<QWidget *> _build(QWidget *context);
  QWidget *_appHint(QWidget *context);

  EditHotkey onEditHotkey_;
  RebuildingColumn *column_ = nullptr;
};

}  // namespace frambo
