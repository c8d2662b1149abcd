#pragma once

#include "plugins/hotkey/hotkey_manager.h"
#include "host/platform/portal/portal_shortcuts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <optional>

namespace frambo {

class PortalRequest;

// Global shortcuts through the desktop portal (org.freedesktop.portal.
// GlobalShortcuts), where a Wayland desktop offers them: one session under
// a token that stays the same from run to run (KDE names the desktop's
// component after it, and keeps the user's choices there), opened with the
// first registration and carrying the shortcuts, bound under the ids of
// portalShortcutId with their stored keys as preferred triggers (the
// portal of Plasma 5.27 binds only what CreateSession carries). Before a
// bind the session is asked what it holds: a set it already holds is not
// bound again, since a bind may show the user a dialog or the desktop's
// settings. The desktop decides the keys: a shortcut it leaves without a
// trigger is unassigned, not taken (its answer does not say why). Every
// bind replaces the session's whole set, so a run's shortcuts go in one
// bind (registerHotkeys), and registering one shortcut binds the others
// again with it. A session the desktop closes, or that goes with the
// portal, is opened again with the shortcuts.
class PortalHotkeyManager : public QObject, public HotkeyManager {
  Q_OBJECT
 public:
  // Given the xdg-activation token an activation carries (newer portals),
  // just before its key-down handler runs: the window the handler shows
  // may take keyboard focus with it.
  using ActivationSink = std::function<void(const QString &token)>;

  // Whether the desktop portal on `bus` offers global shortcuts (the
  // interface's version property), waiting at most `timeoutMs` for it.
  static bool offered(const QDBusConnection &bus, int timeoutMs);

  // `form`: how the triggers asked for spell Shift (portalShiftFormFor).
  explicit PortalHotkeyManager(QDBusConnection bus, ActivationSink activate = {},
                               PortalShiftForm form = PortalShiftForm::modifier);
  ~PortalHotkeyManager() override;

  QCoro::Task<> registerHotkey(Hotkey hotkey, Handler keyDown) override;
  // Binds the rest again, without it.
  QCoro::Task<> unregister(Hotkey hotkey) override;
  // Only forgets the handlers: the portal has no unbind, and a bind of no
  // shortcuts would make the desktop drop what the user assigned to them
  // in its settings, just before the next run binds them again.
  QCoro::Task<> unregisterAll() override;
  bool bindsAsSet() const override { return true; }
  QCoro::Task<HotkeySetOutcome> registerHotkeys(QList<HotkeyBinding> bindings) override;
  const ValueNotifier<QMap<QString, QString>> *desktopTriggers() const override { return &triggers_; }

  // The session's object path; empty while it opens or when there is none.
  const QString &sessionHandle() const { return session_; }

 Q_SIGNALS:
  void sessionSettled();

 private Q_SLOTS:
  void _onActivated(const QDBusMessage &message);
  void _onShortcutsChanged(const QDBusMessage &message);
  void _onSessionClosed();

 private:
  struct Entry {
    Hotkey hotkey;
    QString description;
    Handler keyDown;
  };
  enum class SessionState { opening, open, closed };

  // The session token: a valid object path element, the same every run.
  static const QString kSessionToken;

  QCoro::Task<> _open(PortalShortcuts shortcuts);
  // The session is gone (closed by the desktop, or with the portal).
  void _lose(const QString &why);
  // The shortcuts held, into a new session.
  QCoro::Task<> _rebind();
  // Waits for the session, opening one with `shortcuts` when there is
  // none; false when none opens.
  QCoro::Task<bool> _awaitSession(PortalShortcuts shortcuts);
  // What the session holds (ListShortcuts); none when it does not answer.
  QCoro::Task<std::optional<PortalShortcuts>> _list();
  // Binds every entry, unless the session holds them already; the ids the
  // desktop left without a trigger, each with the reason. Throws
  // HotkeyRegistrationError when nothing was bound.
  QCoro::Task<QMap<QString, QString>> _bind();
  // Triggers by id into desktopTriggers(): the whole set (a bind's
  // answer), or changes to it (an empty trigger removes one).
  void _publish(const QMap<QString, QString> &byId, bool whole);

  QDBusConnection bus_;
  ActivationSink activate_;
  PortalShiftForm form_;
  // A child: it goes after the members, and answers what is pending once
  // a QPointer to this reads null.
  PortalRequest *portal_;
  SessionState state_ = SessionState::closed;
  QString session_;
  // What the session was last given (by CreateSession or BindShortcuts).
  PortalShortcuts given_;
  QString closedWhy_;
  QMap<QString, Entry> entries_;  // by portal id
  // The last bind's ids to identifiers: the desktop may change a trigger
  // while a run has forgotten the handlers.
  QMap<QString, QString> ids_;
  ValueNotifier<QMap<QString, QString>> triggers_;
  quint64 binds_ = 0;
};

}  // namespace frambo
