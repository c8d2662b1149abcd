#pragma once

#include "app/capture/capture_controller.h"
#include "app/capture/capture_session.h"
#include "app/services/app_notifications.h"
#include "app/services/serial_gate.h"
#include "app/services/tray_service.h"
#include "app/settings/app_settings.h"
#include "toolkit/keys/hardware_keyboard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QVariantAnimation;

namespace frambo {

class AppLocalizations;
class HotkeyManager;
struct ShelfItem;

// What the settings window's main shell gives the root: its page, and the
// two requests that pick its tab.
struct MainShellBinding {
  std::function<QWidget *(QWidget *parent, std::function<QCoro::Task<>(bool editing)> onHotkeyEditing)> create;
  std::function<void()> openSettings;
  std::function<void()> offerUpdate;
};

// The application state: the run's one capture session and controller, the
// tray, and the home page of the one window (the main shell, or the capture
// overlay while a capture runs). Members are defined by job: main_app.cpp
// (life cycle, building, entry points), main_hotkeys.cpp, main_tray.cpp.
class FramboAppState : public QObject {
  Q_OBJECT
 public:
  struct Options {
    std::shared_ptr<HotkeyManager> hotkeys;  // null: the registered plug-in
    bool withTray = true;
  };

  FramboAppState(QWidget *window, Options options);
  explicit FramboAppState(QWidget *window) : FramboAppState(window, Options{}) {}
  ~FramboAppState() override;

  // The main shell, once the settings window's screens exist.
  static void bindMainShell(MainShellBinding binding);

  void initState();

  // While true, shortcut registration waits (appHoldShortcuts).
  static ValueNotifier<bool> &shortcutsHeld();

  CaptureSession &captureSession() { return *captureSession_; }
  CaptureController &controller() { return *controller_; }
  TrayService *trayService() const { return trayService_.get(); }
  const AppLocalizations *localizations() const { return localizations_; }
  QWidget *homePage() const { return home_; }
  int rebuilds() const { return rebuilds_; }

  // The entry points the shortcuts, the tray and notifications lead to.
  QCoro::Task<> capture(CaptureIntent intent = CaptureIntent::capture, CaptureMode mode = CaptureMode::region);
  QCoro::Task<> openShelfItem(QString id);
  QCoro::Task<> openSettingsFromTray();
  QCoro::Task<> quitApp();
  QCoro::Task<> registerHotkeys();
  QCoro::Task<> onHotkeyEditing(bool editing);
  TrayLabels trayLabels() const;

 private:
  void _onSettingsChanged();
  void _build();
  void _applyTheme();
  void _popToFirst();
  bool _onHardwareKey(QKeyEvent *event);
  QCoro::Task<> _register(Hotkey hotkey, std::function<void()> action);
  QCoro::Task<> _registerRun();
  // Mirrors the plug-in's desktop triggers into HotkeyStatus.
  void _followDesktopTriggers();
  QCoro::Task<> _initTray();
  void _onAttentionChanged();
  void _refreshTrayMenu();
  // The tray's words for a capture entry's keys in place of its hotkey;
  // none where the program registers the keys itself.
  std::optional<QString> _desktopKeys(const Hotkey &hotkey) const;
  bool _needsAttention() const;
  bool _flashAttention() const;
  std::optional<QString> _settingsNote() const;
  QString _shelfLabel(const ShelfItem &item) const;

  QPointer<QWidget> window_;
  Options options_;
  std::unique_ptr<CaptureSession> captureSession_;
  std::unique_ptr<CaptureController> controller_;
  std::unique_ptr<TrayService> trayService_;
  const AppLocalizations *localizations_ = nullptr;
  QPointer<QWidget> home_;
  bool homeIsOverlay_ = false;
  bool rebuildPending_ = false;
  int rebuilds_ = 0;
  std::optional<bool> darkShown_;
  QPointer<QVariantAnimation> themeAnimation_;
  HardwareKeyboard::HandlerId keyHandler_ = 0;
  AppNotifications::ActionToken offerClickToken_ = 0;
  SerialGate registrationGate_;
  QList<QMetaObject::Connection> listeners_;
};

}  // namespace frambo
