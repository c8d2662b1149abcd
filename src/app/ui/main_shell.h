#pragma once

#include "app/app_ui_kit/update/update_info.h"
#include "app/settings/settings_enums.h"
#include "plugins/window/window_manager.h"
#include "toolkit/core/notifiers.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class QStackedWidget;

namespace frambo {

class PillSegmentedSwitcher;
class SettingsScreen;

// One-shot requests for the main shell, kept until a shell consumes them.
class ShellTabRequest {
 public:
  static ValueNotifier<bool> &settings();
  static ValueNotifier<bool> &updateOffer();
  static bool openSettings();
  static bool offerUpdate();
  static void resetForTests();
};

// What the settings window's other pages (shortcut lists, about pages, the
// update offer flow) give the shell. Each is optional until that page exists.
struct ShellPages {
  // The shortcut list of one slot; completes when it closes.
  std::function<QCoro::Task<>(QWidget *context, HotkeySlot slot, std::function<QCoro::Task<>(bool)> onHotkeyEditing)>
      openHotkeyList;
  // The shortcuts page, given the callback that opens one slot's list.
  std::function<QWidget *(std::function<QCoro::Task<>(QWidget *, HotkeySlot)> onEditHotkey)> hotkeysScreen;
  // The About tab's page.
  std::function<QWidget *(std::function<QCoro::Task<>(QWidget *, HotkeySlot)> onEditHotkey)> aboutScreen;
  // The pushed about page for a version text ("" before it is known).
  std::function<QWidget *(QString version)> aboutInfoScreen;
  // The offer sheet and what follows it; completes when it is answered.
  std::function<QCoro::Task<>(QWidget *context, UpdateInfoPtr info)> offerUpdate;
  std::function<QString(UpdateInfoPtr info)> versionText;
  // True while the about page's manual check shows its own result.
  std::function<bool()> manualCheckRunning;

  static ShellPages &instance();
};

// The settings window's page while no capture runs: the About and Settings
// tabs under a pill switcher, the update-offer policy and the window focus.
class MainShell : public QWidget, public WindowListener {
  Q_OBJECT
 public:
  explicit MainShell(std::function<QCoro::Task<>(bool editing)> onHotkeyEditing, QWidget *parent = nullptr);
  ~MainShell() override;

  int tab() const { return tab_; }
  bool windowActive() const { return windowActive_; }
  bool offering() const { return offering_; }
  PillSegmentedSwitcher *switcher() const { return switcher_; }
  SettingsScreen *settingsScreen() const { return settingsScreen_; }

  void selectTab(int index);
  QCoro::Task<> maybeOfferUpdate(bool direct = false);
  QCoro::Task<> editHotkey(QWidget *context, HotkeySlot slot);

  void onWindowFocus() override;
  void onWindowBlur() override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _updateBadge();
  void _onTabRequest();
  void _onOfferRequest();
  QCoro::Task<> _revealAndOffer();
  QCoro::Task<> _syncWindowActive();

  std::function<QCoro::Task<>(bool)> onHotkeyEditing_;
  int tab_ = 0;
  bool offering_ = false;
  bool windowActive_ = false;
  PillSegmentedSwitcher *switcher_ = nullptr;
  QStackedWidget *stack_ = nullptr;
  SettingsScreen *settingsScreen_ = nullptr;
};

}  // namespace frambo
