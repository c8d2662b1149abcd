#pragma once

#include "toolkit/core/notifiers.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <optional>

namespace frambo {

// The desktop's light or dark preference, which theme mode "system" follows
// while the program runs: the freedesktop settings portal's
// org.freedesktop.appearance color-scheme (1 prefers dark, 2 light) and its
// SettingChanged signal; without a portal, or with "no preference" (0), the
// lightness of Qt's palette, looked at again whenever the palette changes.
class SystemColorScheme : public QObject {
  Q_OBJECT
 public:
  // The one the program uses, on the session bus; made on first use.
  static SystemColorScheme &instance();

  explicit SystemColorScheme(QDBusConnection bus, QObject *parent = nullptr);
  ~SystemColorScheme() override;

  // Whether the desktop prefers dark now; notifies on a switch.
  ValueNotifier<bool> &dark() { return dark_; }
  // The portal's last word, none until it has answered (or when it has none).
  std::optional<uint> portalScheme() const { return portal_; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private Q_SLOTS:
  void _onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

 private:
  void _read(bool oldMethod);
  void _setPortal(const QVariant &value);
  void _update();

  QDBusConnection bus_;
  std::optional<uint> portal_;
  ValueNotifier<bool> dark_{false};
};

}  // namespace frambo
