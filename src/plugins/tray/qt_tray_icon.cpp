#include "plugins/tray/qt_tray_icon.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QIcon>

namespace frambo {

QtTrayIcon::QtTrayIcon() {
  icon_ = new QSystemTrayIcon(this);
  menu_ = new TrayMenu;
  // Panels that speak the StatusNotifierItem protocol take the menu from
  // here; the XEmbed tray shows it on a right click by itself.
  icon_->setContextMenu(menu_);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (!listener_.onMouseDown) return;
    if (reason == QSystemTrayIcon::Trigger) listener_.onMouseDown(Button::left);
    if (reason == QSystemTrayIcon::Context) listener_.onMouseDown(Button::right);
  });
}

QtTrayIcon::~QtTrayIcon() {
  // Widgets cannot outlive the application object.
  if (QCoreApplication::instance() != nullptr) delete menu_.data();
}

void QtTrayIcon::setListener(Listener listener) { listener_ = std::move(listener); }

QCoro::Task<> QtTrayIcon::setIcon(QString asset, bool isTemplate) {
  const QString path = QStringLiteral(":/") + asset;
  if (!QFile::exists(path)) throw std::runtime_error("no tray image " + asset.toStdString());
  QIcon icon(path);
  icon.setIsMask(isTemplate);
  if (icon_) {
    icon_->setIcon(icon);
    icon_->show();
  }
  co_return;
}

QCoro::Task<> QtTrayIcon::setToolTip(QString text) {
  if (icon_) icon_->setToolTip(text);
  co_return;
}

QCoro::Task<> QtTrayIcon::setContextMenu(QList<TrayMenuItem> items) {
  if (!menu_) co_return;
  menu_->clear();
  for (QMenu *sub : menu_->findChildren<QMenu *>(Qt::FindDirectChildrenOnly)) delete sub;
  _fill(menu_, items);
  co_return;
}

void QtTrayIcon::_fill(QMenu *menu, const QList<TrayMenuItem> &items) {
  for (const TrayMenuItem &item : items) {
    switch (item.kind) {
      case TrayMenuItem::Kind::separator:
        menu->addSeparator();
        break;
      case TrayMenuItem::Kind::submenu: {
        auto *sub = new TrayMenu(item.label, menu);
        sub->setObjectName(item.key);
        _fill(sub, item.submenu);
        menu->addMenu(sub)->setEnabled(!item.disabled);
        break;
      }
      case TrayMenuItem::Kind::normal: {
        QAction *action = menu->addAction(item.label);
        action->setObjectName(item.key);
        action->setEnabled(!item.disabled);
        const QString key = item.key;
        connect(action, &QAction::triggered, this, [this, key] {
          if (listener_.onMenuItemClick) listener_.onMenuItemClick(key);
        });
        break;
      }
    }
  }
}

QCoro::Task<> QtTrayIcon::popUpContextMenu() {
  if (menu_ && !menu_->isVisible()) menu_->popup(QCursor::pos());
  co_return;
}

QCoro::Task<> QtTrayIcon::destroy() {
  if (menu_) menu_->hide();
  if (icon_) {
    icon_->hide();
    delete icon_.data();
  }
  co_return;
}

}  // namespace frambo
