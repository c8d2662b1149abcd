#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>

namespace frambo {

struct TrayMenuItem {
  enum class Kind { normal, separator, submenu };
  Kind kind = Kind::normal;
  QString key;
  QString label;
  bool disabled = false;
  QList<TrayMenuItem> submenu;
  bool operator==(const TrayMenuItem &) const = default;
};

// The tray-icon plug-in: one icon in the desktop's tray with a menu.
class TrayIcon {
 public:
  enum class Button { left, right };
  struct Listener {
    std::function<void(Button)> onMouseDown;
    std::function<void(const QString &key)> onMenuItemClick;
  };
  virtual ~TrayIcon() = default;
  virtual void setListener(Listener listener) = 0;
  // `asset` is an application asset path ("assets/tray_icon_macos_36.png");
  // a template icon is a mask the tray may tint.
  virtual QCoro::Task<> setIcon(QString asset, bool isTemplate) = 0;
  virtual QCoro::Task<> setToolTip(QString text) = 0;
  virtual QCoro::Task<> setContextMenu(QList<TrayMenuItem> items) = 0;
  virtual QCoro::Task<> popUpContextMenu() = 0;
  // Whether popUpContextMenu() can place the menu at the icon. A Wayland
  // client cannot: a menu without a parent window would open as a window
  // of its own wherever the compositor puts it, and there the panel shows
  // the menu itself (right click).
  virtual bool popsUpMenus() const { return true; }
  // Whether popUpContextMenu() can open the menu at the pointer when the
  // panel asks the item for its menu (a right click on a panel that shows
  // no menus of its own).
  virtual bool popsUpMenuOnRequest() const { return popsUpMenus(); }
  virtual QCoro::Task<> destroy() = 0;
};

}  // namespace frambo
