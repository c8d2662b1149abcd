#include "plugins/tray/qt_tray_icon.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QIcon>
#include <QWidget>

namespace frambo {

namespace {

// Looks at this spacing until the panel is known, then now and then, since
// a panel can change its colour or be replaced by another.
constexpr int kProbeSoonMs = 250;
constexpr int kProbeTries = 40;
constexpr int kProbeLaterMs = 2000;

// The window Qt embeds into an XEmbed tray; none when a StatusNotifier host
// draws the icon itself (or before Qt has created it).
WId xembedIconWindow() {
  for (QWidget *w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("QSystemTrayIconSys") && w->internalWinId() != 0) return w->internalWinId();
  }
  return 0;
}

}  // namespace

QtTrayIcon::QtTrayIcon(BackdropReader readBackdrop, bool menusAtIcon, MenuPresenter presentMenu)
    : readBackdrop_(std::move(readBackdrop)), menusAtIcon_(menusAtIcon), presentMenu_(std::move(presentMenu)) {
  probe_.setSingleShot(true);
  connect(&probe_, &QTimer::timeout, this, &QtTrayIcon::_probePanel);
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
  asset_ = asset;
  isTemplate_ = isTemplate;
  _show();
  if (isTemplate && readBackdrop_ && !probe_.isActive()) {
    probesLeft_ = kProbeTries;
    probe_.start(kProbeSoonMs);
  }
  co_return;
}

void QtTrayIcon::_show() {
  if (!icon_) return;
  QIcon icon(QStringLiteral(":/") + (isTemplate_ ? trayGlyphAsset(glyph_, asset_) : asset_));
  icon.setIsMask(isTemplate_);
  icon_->setIcon(icon);
  // Without a StatusNotifier host, Qt falls back to its X11 tray code,
  // which off X11 has nothing to embed into and only warns that the
  // platform lacks the X11 tray's signal.
  const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  if (x11 || QSystemTrayIcon::isSystemTrayAvailable()) icon_->show();
}

void QtTrayIcon::_probePanel() {
  if (!icon_ || !isTemplate_ || !readBackdrop_) return;
  const TrayBackdrop backdrop = readBackdrop_(xembedIconWindow());
  const TrayGlyph glyph = trayGlyphFor(backdrop.ink, backdrop.panel);
  // Nothing told (no tray yet, or something over the icon such as its own
  // menu): the glyph shown stays, and a known one is not given up.
  const bool known = glyph != TrayGlyph::outlined;
  probe_.start(!known && glyph_ == TrayGlyph::outlined && --probesLeft_ > 0 ? kProbeSoonMs : kProbeLaterMs);
  if (!known || glyph == glyph_) return;
  glyph_ = glyph;
  _show();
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
  if (!menu_ || menu_->isVisible()) co_return;
  if (!menusAtIcon_ && presentMenu_) {
    presentMenu_(menu_);
  } else {
    menu_->popup(QCursor::pos());
  }
  co_return;
}

QCoro::Task<> QtTrayIcon::destroy() {
  probe_.stop();
  if (menu_) menu_->hide();
  if (icon_) {
    icon_->hide();
    delete icon_.data();
  }
  co_return;
}

}  // namespace frambo
