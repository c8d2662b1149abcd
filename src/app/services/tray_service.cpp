/*
 * Runs the tray icon and its menu, and hides the settings window instead of letting it close. init
 * connects the plug-ins and draws the icon before the first menu is built; until then updateMenu
 * only keeps the labels. Clicks come back as item keys, which _onMenuClick turns into the caller's
 * actions. Attention changes pass through _syncFlashTimer, which sets the blink phase, to
 * _applyIcon, which picks the picture.
 */
#include "app/services/tray_service.h"

#include "app/services/screen_capture.h"
#include "app/settings/hotkey_format.h"
#include "plugins/window/window_manager.h"
#include "toolkit/core/async.h"
#include "toolkit/core/plugin_registry.h"

#include <QPointer>
#include <QTimer>

namespace frambo {

// A tray plug-in is required, while the window manager may be null; code that uses window_ has to
// check it first.
TrayService::TrayService(Actions actions, std::shared_ptr<TrayIcon> tray, std::shared_ptr<WindowManager> window)
    : actions_(std::move(actions)),
      tray_(tray ? std::move(tray) : PluginRegistry::get<TrayIcon>()),
      window_(window ? std::move(window) : PluginRegistry::get<WindowManager>()) {
  if (!tray_) throw std::runtime_error("no tray-icon plug-in");
}

// The plug-ins are shared and may outlive this object, so the callbacks are taken back here.
TrayService::~TrayService() {
  if (tray_) tray_->setListener({});
  if (window_) window_->setCloseHandler({});
}

QString TrayService::entryText(const TrayEntry &entry) {
  // The keys go into the text, never to the menu as a key sequence: a
  // tray host would write those in its own words and order.
  const QString keys = entry.desktopKeys.value_or(describeHotkey(entry.hotkey));
  // Desktop keys that are present but empty do not fall back to the hotkey: the label then stands
  // alone. With the label "Area" and the keys "F9" the text is "Area", four blanks, "F9".
  return keys.isEmpty() ? entry.label : entry.label + QStringLiteral("    ") + keys;
}

// The keys given here are the ones _onMenuClick compares against, so a key must be changed in both
// places. "shelf_empty" has no branch there and triggers nothing.
QList<TrayMenuItem> TrayService::menuItems(const TrayLabels &labels) {
  using Kind = TrayMenuItem::Kind;
  const TrayMenuItem separator{Kind::separator, QStringLiteral("separator"), {}, true, {}};
  QList<TrayMenuItem> shelf;
  if (labels.shelfItems.isEmpty()) {
    shelf << TrayMenuItem{Kind::normal, QStringLiteral("shelf_empty"), labels.shelfEmpty, true, {}};
  } else {
    for (const TrayShelfItem &item : labels.shelfItems) {
      shelf << TrayMenuItem{Kind::normal, QStringLiteral("shelf:") + item.id, item.label, false, {}};
    }
    shelf << separator << TrayMenuItem{Kind::normal, QStringLiteral("shelf_clear"), labels.shelfClear, false, {}};
  }
  return {
      {Kind::normal, QStringLiteral("capture_area"), entryText(labels.captureArea), false, {}},
      {Kind::normal, QStringLiteral("capture_window"), entryText(labels.captureWindow), false, {}},
      {Kind::normal, QStringLiteral("capture_screen"), entryText(labels.captureScreen), false, {}},
      separator,
      {Kind::submenu, QStringLiteral("shelf"), labels.shelfTitle, false, shelf},
      separator,
      {Kind::normal, QStringLiteral("settings"), labels.settingsLabel, false, {}},
      separator,
      {Kind::normal, QStringLiteral("quit"), labels.quitLabel, false, {}},
  };
}

QCoro::Task<> TrayService::init(TrayLabels labels) {
  currentLabels_ = labels;
  QPointer<TrayService> self(this);
  if (window_) {
    // The handler outlives a single call, so it holds a QPointer and does nothing once the service
    // is gone.
    window_->setCloseHandler([self] {
      if (self) detach(self->hideToTray());
    });
    co_await window_->setPreventClose(true);
  }
  tray_->setListener({
      .onMouseDown = [self](TrayIcon::Button button) {
        if (!self) return;
        // Where no menu can open at the icon, a click opens the settings
        // window, the one thing the tray offers beyond its menu; a right
        // click (the panel asking for the menu) opens the menu where the
        // tray can show it at the pointer.
        const bool menu = button == TrayIcon::Button::right ? self->tray_->popsUpMenuOnRequest()
                                                            : self->tray_->popsUpMenus();
        if (menu) {
          detach(self->tray_->popUpContextMenu());
        } else {
          self->_onMenuClick(QStringLiteral("settings"));
        }
      },
      .onMenuItemClick = [self](const QString &key) {
        if (self) self->_onMenuClick(key);
      },
  });
  co_await _applyIcon();
  co_await tray_->setToolTip(labels.toolTip);
  initialized_ = true;
  // Uses currentLabels_ rather than the argument: an updateMenu call made during the waits above
  // has only stored its newer labels, and this call shows them.
  co_await updateMenu(*currentLabels_);
}

QCoro::Task<> TrayService::updateMenu(TrayLabels labels) {
  currentLabels_ = labels;
  if (!initialized_) co_return;
  // A burst of rebuilds asks with the same texts again and again; the host
  // and the menu already show them.
  if (shownLabels_ == labels) co_return;
  ChannelValue::Map badges;
  // The badge is filed under the visible label text, so it must be the same string that menuItems
  // gives the settings entry.
  if (labels.settingsNote) badges.insert(labels.settingsLabel, ChannelValue(*labels.settingsNote));
  QPointer<TrayService> self(this);
  co_await ScreenCapture::setTrayShortcuts({}, badges);
  if (!self) co_return;
  auto menu = tray_->setContextMenu(menuItems(labels));
  co_await std::move(menu);
  if (!self) co_return;
  // Recorded only after the menu was set, so an update that throws on the way is not mistaken for
  // one already shown and the same labels can be tried again.
  shownLabels_ = labels;
  ++menuUpdates_;
}

// Unknown keys and actions left empty are ignored.
void TrayService::_onMenuClick(const QString &key) {
  const auto run = [](const std::function<void()> &action) {
    if (action) action();
  };
  if (key == QStringLiteral("capture_area")) return run(actions_.onCaptureArea);
  if (key == QStringLiteral("capture_window")) return run(actions_.onCaptureWindow);
  if (key == QStringLiteral("capture_screen")) return run(actions_.onCaptureScreen);
  if (key == QStringLiteral("shelf_clear")) return run(actions_.onClearShelf);
  if (key == QStringLiteral("settings")) return run(actions_.onOpenSettings);
  if (key == QStringLiteral("quit")) return run(actions_.onQuit);
  // Cuts off the six characters of "shelf:", so "shelf:1700" opens item "1700". The colon keeps
  // "shelf_clear" and "shelf_empty" out of this branch.
  if (key.startsWith(QStringLiteral("shelf:")) && actions_.onOpenShelfItem) {
    actions_.onOpenShelfItem(key.mid(6));
  }
}

QCoro::Task<> TrayService::setAttention(bool attention, bool blinking) {
  if (attention == attention_ && blinking == blinking_) co_return;
  attention_ = attention;
  // Blinking needs attention: a request for (false, true) is stored as (false, false).
  blinking_ = attention && blinking;
  _syncFlashTimer();
  if (initialized_) co_await _applyIcon();
}

// The old timer is dropped on each change, so blinking starts with the attention icon for a full
// interval. At 1000 ms per phase, one on-and-off cycle takes two seconds.
void TrayService::_syncFlashTimer() {
  delete blinkTimer_;
  blinkTimer_ = nullptr;
  flashOn_ = true;
  if (!blinking_) return;
  blinkTimer_ = new QTimer(this);
  blinkTimer_->setInterval(blinkMs);
  connect(blinkTimer_, &QTimer::timeout, this, [this] {
    flashOn_ = !flashOn_;
    detach(_applyIcon());
  });
  blinkTimer_->start();
}

QCoro::Task<> TrayService::_applyIcon() {
  // Steady attention ignores the phase; blinking attention shows the normal icon while flashOn_ is
  // false.
  const bool show = attention_ && (!blinking_ || flashOn_);
  const QString asset = QString::fromLatin1(show ? attentionIcon : normalIcon);
  auto set = tray_->setIcon(asset, !show);
  co_await std::move(set);
}

QCoro::Task<> TrayService::hideToTray() {
  if (!window_) co_return;
  co_await window_->hide();
  co_await window_->setSkipTaskbar(true);
}

// The timer and the callbacks go first, so no blink or click reaches the service while the icon is
// being destroyed.
QCoro::Task<> TrayService::dispose() {
  delete blinkTimer_;
  blinkTimer_ = nullptr;
  tray_->setListener({});
  if (window_) window_->setCloseHandler({});
  try {
    co_await tray_->destroy();
  } catch (const std::exception &) {
    // The icon may already be gone with the tray host; nothing to undo.
  }
}

}  // namespace frambo
