#pragma once

#include "plugins/hotkey/hotkey.h"
#include "plugins/tray/tray_icon.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace frambo {

class WindowManager;

struct TrayEntry {
  QString label;
  Hotkey hotkey;
  // Where the desktop, not the program, holds the keys: its words for them,
  // shown in place of the hotkey (empty: none shown).
  std::optional<QString> desktopKeys;
  bool operator==(const TrayEntry &) const = default;
};

struct TrayShelfItem {
  QString id;
  QString label;
  bool operator==(const TrayShelfItem &) const = default;
};

// Every text of the tray menu.
struct TrayLabels {
  TrayEntry captureArea;
  TrayEntry captureWindow;
  TrayEntry captureScreen;
  QString shelfTitle;
  QString shelfEmpty;
  QString shelfClear;
  QList<TrayShelfItem> shelfItems;
  QString settingsLabel;
  QString quitLabel;
  std::optional<QString> settingsNote;
  QString toolTip;  // the product name
  bool operator==(const TrayLabels &) const = default;
};

// The tray icon and its menu, and the settings window's close button, which
// hides the window to the tray.
class TrayService : public QObject {
  Q_OBJECT
 public:
  static constexpr const char *normalIcon = "assets/tray_icon_macos_36.png";
  static constexpr const char *attentionIcon = "assets/tray_icon_macos_attention_36.png";
  static constexpr int blinkMs = 1000;

  struct Actions {
    std::function<void()> onCaptureArea;
    std::function<void()> onCaptureWindow;
    std::function<void()> onCaptureScreen;
    std::function<void(const QString &id)> onOpenShelfItem;
    std::function<void()> onClearShelf;
    std::function<void()> onOpenSettings;
    std::function<void()> onQuit;
  };

  // Null plug-ins are looked up in the plug-in registry.
  explicit TrayService(Actions actions, std::shared_ptr<TrayIcon> tray = nullptr,
                       std::shared_ptr<WindowManager> window = nullptr);
  ~TrayService() override;

  QCoro::Task<> init(TrayLabels labels);
  QCoro::Task<> updateMenu(TrayLabels labels);
  QCoro::Task<> setAttention(bool attention, bool blinking);
  QCoro::Task<> dispose();
  QCoro::Task<> hideToTray();

  bool initialized() const { return initialized_; }
  bool attention() const { return attention_; }
  bool blinking() const { return blinking_; }
  bool flashOn() const { return flashOn_; }
  const std::optional<TrayLabels> &currentLabels() const { return currentLabels_; }
  // Menus set on the plug-in so far (a refresh that changes nothing sets none).
  int menuUpdates() const { return menuUpdates_; }

  // The entry's menu text: the label, four blanks and the keys
  // (describeHotkey, or the desktop's keys); the label alone when the
  // desktop's keys are none.
  static QString entryText(const TrayEntry &entry);
  static QList<TrayMenuItem> menuItems(const TrayLabels &labels);

 private:
  QCoro::Task<> _applyIcon();
  void _syncFlashTimer();
  void _onMenuClick(const QString &key);

  Actions actions_;
  std::shared_ptr<TrayIcon> tray_;
  std::shared_ptr<WindowManager> window_;
  bool initialized_ = false;
  std::optional<TrayLabels> currentLabels_;
  std::optional<TrayLabels> shownLabels_;
  bool attention_ = false;
  bool blinking_ = false;
  bool flashOn_ = true;
  QTimer *blinkTimer_ = nullptr;
  int menuUpdates_ = 0;
};

}  // namespace frambo
