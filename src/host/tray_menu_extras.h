#pragma once

#include "host/host_services.h"

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

namespace frambo {

// Key equivalents and red badges for the tray menu's items, by item title.
// Items are decorated as the tray menu gains them; menus of other classes
// are left alone.
class TrayMenuExtras : public QObject, public TrayShortcuts {
  Q_OBJECT
 public:
  // The class whose menus are decorated (unqualified name).
  static constexpr const char *kTrayMenuClass = "TrayMenu";

  // Modifier bits as the application logic names them.
  enum Modifier : quint64 { Shift = 0x20000, Control = 0x40000, Alt = 0x80000, Meta = 0x100000 };
  struct Shortcut {
    QString key;
    quint64 mask = 0;
  };

  explicit TrayMenuExtras(QObject *parent = nullptr) : QObject(parent) {}

  // The process's one instance, made on first use and never freed.
  static TrayMenuExtras &shared();

  void update(const ChannelValue::List &items, const QMap<QString, QString> &badges) override;

  const QHash<QString, Shortcut> &byLabel() const { return byLabel_; }
  const QMap<QString, QString> &badges() const { return badges_; }

  // The key sequence of a key equivalent: one character, letters in lower
  // case, control and function-key characters for special keys.
  static QKeySequence keySequence(const Shortcut &shortcut);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void didAddItem(QMenu *menu, QAction *action);

  QHash<QString, Shortcut> byLabel_;
  QMap<QString, QString> badges_;
  bool watching_ = false;
};

}  // namespace frambo
