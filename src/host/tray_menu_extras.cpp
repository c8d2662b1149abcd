#include "host/tray_menu_extras.h"

#include "host/badged_menu_item_view.h"

#include <QActionEvent>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWidgetAction>

namespace frambo {

namespace {

// Marks the items this file made, so their own addition is not decorated.
constexpr const char *kDecorated = "frambo_tray_badge";
// Set on a replaced item while it is taken out of the menu.
constexpr const char *kUnseen = "frambo_tray_unseen";

quint64 modifierBit(const QString &name) {
  if (name == QLatin1String("shift")) return TrayMenuExtras::Shift;
  if (name == QLatin1String("control")) return TrayMenuExtras::Control;
  if (name == QLatin1String("alt")) return TrayMenuExtras::Alt;
  if (name == QLatin1String("meta")) return TrayMenuExtras::Meta;
  return 0;
}

// Special keys arrive as the function-key characters of the private use
// area and as ASCII control characters.
int qtKey(char16_t c) {
  if (c >= 0xF704 && c <= 0xF726) return Qt::Key_F1 + (c - 0xF704);
  switch (c) {
    case 0xF700: return Qt::Key_Up;
    case 0xF701: return Qt::Key_Down;
    case 0xF702: return Qt::Key_Left;
    case 0xF703: return Qt::Key_Right;
    case 0xF727: return Qt::Key_Insert;
    case 0xF728: return Qt::Key_Delete;
    case 0xF729: return Qt::Key_Home;
    case 0xF72B: return Qt::Key_End;
    case 0xF72C: return Qt::Key_PageUp;
    case 0xF72D: return Qt::Key_PageDown;
    case 0x08:
    case 0x7F: return Qt::Key_Backspace;
    case 0x09: return Qt::Key_Tab;
    case 0x0D:
    case 0x03: return Qt::Key_Return;
    case 0x1B: return Qt::Key_Escape;
    case 0x20: return Qt::Key_Space;
    default: break;
  }
  if (c < 0x20) return 0;
  // Qt names printable keys by their upper-case code.
  return QChar(c).toUpper().unicode();
}

}  // namespace

TrayMenuExtras &TrayMenuExtras::shared() {
  static auto *extras = new TrayMenuExtras;
  return *extras;
}

QKeySequence TrayMenuExtras::keySequence(const Shortcut &shortcut) {
  if (shortcut.key.size() != 1) return {};
  const int key = qtKey(shortcut.key.at(0).unicode());
  if (!key) return {};
  Qt::KeyboardModifiers mods;
  if (shortcut.mask & Shift) mods |= Qt::ShiftModifier;
  if (shortcut.mask & Control) mods |= Qt::ControlModifier;
  if (shortcut.mask & Alt) mods |= Qt::AltModifier;
  if (shortcut.mask & Meta) mods |= Qt::MetaModifier;  // Command is the Super key here
  return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key)));
}

void TrayMenuExtras::update(const ChannelValue::List &items, const QMap<QString, QString> &badges) {
  badges_ = badges;
  QHash<QString, Shortcut> byLabel;
  for (const ChannelValue &item : items) {
    const std::optional<QString> label = item.value(QStringLiteral("label")).asString();
    const std::optional<QString> key = item.value(QStringLiteral("key")).asString();
    if (!label || !key || key->isEmpty()) continue;
    quint64 mask = 0;
    if (const ChannelValue::List *names = item.value(QStringLiteral("modifiers")).asList()) {
      quint64 bits = 0;
      bool allStrings = true;
      for (const ChannelValue &name : *names) {
        const std::optional<QString> s = name.asString();
        if (!s) allStrings = false;
        else bits |= modifierBit(*s);
      }
      if (allStrings) mask = bits;
    }
    byLabel.insert(*label, Shortcut{*key, mask});
  }
  byLabel_ = std::move(byLabel);
  if (!watching_) {
    watching_ = true;
    qApp->installEventFilter(this);
  }
}

bool TrayMenuExtras::eventFilter(QObject *watched, QEvent *event) {
  // The menu never saw the replaced item's addition, so it must not see
  // its removal either: a platform menu (the StatusNotifierItem's) has no
  // entry for it, and Qt 6.4 removes the missing entry through a null
  // pointer.
  if (event->type() == QEvent::ActionRemoved) {
    const QAction *action = static_cast<QActionEvent *>(event)->action();
    return action != nullptr && action->property(kUnseen).toBool();
  }
  if (event->type() != QEvent::ActionAdded) return false;
  auto *menu = qobject_cast<QMenu *>(watched);
  if (!menu) return false;
  QByteArray className = menu->metaObject()->className();
  if (const int colon = className.lastIndexOf(':'); colon >= 0) className = className.mid(colon + 1);
  if (className != kTrayMenuClass) return false;
  QAction *action = static_cast<QActionEvent *>(event)->action();
  if (!action || action->property(kDecorated).toBool() || !menu->actions().contains(action)) return false;
  const bool replaced = badges_.contains(action->text());
  didAddItem(menu, action);
  // A replaced item is no longer in the menu; the menu must not take it up.
  return replaced;
}

void TrayMenuExtras::didAddItem(QMenu *menu, QAction *action) {
  const QString title = action->text();
  if (const auto found = byLabel_.constFind(title); found != byLabel_.cend()) {
    action->setShortcut(keySequence(*found));
    // Shown in the menu only; the program's global shortcuts stay with the hotkey service.
    action->setShortcutContext(Qt::WidgetShortcut);
  }
  const auto badge = badges_.constFind(title);
  if (badge == badges_.cend()) return;
  auto *view = new QWidgetAction(menu);
  view->setProperty(kDecorated, true);
  view->setText(title);
  view->setEnabled(action->isEnabled());
  auto *widget = new BadgedMenuItemView(action, *badge);
  widget->setMenuAction(view);
  view->setDefaultWidget(widget);
  QObject::connect(action, &QAction::changed, view, [view, action] { view->setEnabled(action->isEnabled()); });
  // Chosen from the keyboard, the menu triggers its own entry (the view)
  // after closing; the item's action runs from there, after the event.
  QPointer<QAction> item = action;
  QObject::connect(view, &QAction::triggered, action, [item] {
    QTimer::singleShot(0, item, [item] {
      if (item && item->isEnabled()) item->trigger();
    });
  });
  // Arrow keys move the menu's active entry without any enter or leave.
  QObject::connect(menu, &QMenu::hovered, widget, [widget] { widget->update(); });
  menu->insertAction(action, view);
  action->setProperty(kUnseen, true);
  menu->removeAction(action);
  action->setProperty(kUnseen, QVariant());
}

}  // namespace frambo
