#pragma once

#include "plugins/tray/tray_backdrop.h"
#include "plugins/tray/tray_glyph.h"
#include "plugins/tray/tray_icon.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>

namespace frambo {

// The tray's menu. The host decorates menus of this class name with key
// equivalents and badges (its tray-menu extras).
class TrayMenu : public QMenu {
  Q_OBJECT
 public:
  using QMenu::QMenu;
};

class QtTrayIcon : public QObject, public TrayIcon {
  Q_OBJECT
 public:
  // Reads the panel behind the icon (an X tray tells); null where the
  // session has no such thing, so the outlined icon stays.
  using BackdropReader = std::function<TrayBackdrop(WId)>;
  // Opens the menu at the pointer where the session lets no menu open
  // there by itself; null where none can.
  using MenuPresenter = std::function<void(QMenu *)>;
  // `menusAtIcon`: the session lets a menu open at the pointer (X11).
  QtTrayIcon(BackdropReader readBackdrop, bool menusAtIcon, MenuPresenter presentMenu = {});
  ~QtTrayIcon() override;

  void setListener(Listener listener) override;
  QCoro::Task<> setIcon(QString asset, bool isTemplate) override;
  QCoro::Task<> setToolTip(QString text) override;
  QCoro::Task<> setContextMenu(QList<TrayMenuItem> items) override;
  QCoro::Task<> popUpContextMenu() override;
  bool popsUpMenus() const override { return menusAtIcon_; }
  bool popsUpMenuOnRequest() const override { return menusAtIcon_ || presentMenu_ != nullptr; }
  QCoro::Task<> destroy() override;

  QSystemTrayIcon *icon() const { return icon_; }
  TrayMenu *menu() const { return menu_; }
  // The glyph a template image is shown as now.
  TrayGlyph glyph() const { return glyph_; }

 private:
  void _fill(QMenu *menu, const QList<TrayMenuItem> &items);
  void _show();
  // Reads the panel behind the embedded icon and shows the glyph that
  // stands out from it; retried until the tray has embedded the icon.
  void _probePanel();

  QPointer<QSystemTrayIcon> icon_;
  QPointer<TrayMenu> menu_;
  Listener listener_;
  QString asset_;
  bool isTemplate_ = false;
  // Outlined until a tray tells its panel: it reads on light and dark ones.
  TrayGlyph glyph_ = TrayGlyph::outlined;
  QTimer probe_;
  BackdropReader readBackdrop_;
  bool menusAtIcon_;
  MenuPresenter presentMenu_;
  int probesLeft_ = 0;
};

}  // namespace frambo
