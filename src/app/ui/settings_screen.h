#pragma once

#include "app/main.h"
#include "app/settings/settings_enums.h"
#include "plugins/window/window_manager.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

namespace frambo {

class AppLocalizations;
class RebuildingColumn;

// Why the Permission row says captures cannot be taken in this session;
// none where they can.
std::optional<QString> captureBlockedText(const AppLocalizations &l, CaptureBlock block);

// The Settings tab: the offered update, the screen-recording permission, the
// pages for shortcuts, interface and saving, launch at login and About.
class SettingsScreen : public QWidget, public WindowListener {
  Q_OBJECT
 public:
  using EditHotkey = std::function<QCoro::Task<>(QWidget *context, HotkeySlot slot)>;

  explicit SettingsScreen(EditHotkey onEditHotkey, QWidget *parent = nullptr);
  ~SettingsScreen() override;

  RebuildingColumn *column() const { return column_; }
  // The version text once the application information has arrived.
  const std::optional<QString> &version() const { return version_; }

  void onWindowFocus() override;

  // Asks for access; opens the system settings when no prompt came up.
  static QCoro::Task<> requestPermission();

 private:
  QList<QWidget *> _build(QWidget *context);
  QWidget *_permissionRow();
  QCoro::Task<> _loadPackageInfo();

  EditHotkey onEditHotkey_;
  RebuildingColumn *column_;
  std::optional<QString> version_;
};

}  // namespace frambo
