#include "host/platform/portal/portal_hotkey_manager.h"

#include "host/platform/portal/portal_request.h"
#include "toolkit/core/async.h"
#include "toolkit/core/debug_print.h"

#include <QCoro/QCoroSignal>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <algorithm>
#include <chrono>

namespace frambo {
namespace {

using namespace std::chrono_literals;

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
// A desktop may ask its user before it binds (GNOME shows the shortcuts
// for approval): a bind waits as long as a person might.
constexpr auto kSessionAnswer = 25s;
constexpr auto kBindAnswer = 5min;

// A signal's session argument: an object path, or a string from a backend
// that sends one.
QString pathOf(const QVariant &value) {
  if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
  return value.toString();
}

bool holdsEvery(const PortalShortcuts &held, const PortalShortcuts &wanted) {
  return std::all_of(wanted.cbegin(), wanted.cend(), [&held](const PortalShortcut &w) {
    return std::any_of(held.cbegin(), held.cend(), [&w](const PortalShortcut &h) { return h.id == w.id; });
  });
}

}  // namespace

const QString PortalHotkeyManager::kSessionToken = QStringLiteral("frambo");

bool PortalHotkeyManager::offered(const QDBusConnection &bus, int timeoutMs) {
  if (!bus.isConnected()) return false;
  QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << kInterface << QStringLiteral("version");
  const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  return reply.arguments().first().value<QDBusVariant>().variant().toUInt() >= 1;
}

PortalHotkeyManager::PortalHotkeyManager(QDBusConnection bus, ActivationSink activate, PortalShiftForm form)
    : bus_(std::move(bus)), activate_(std::move(activate)), form_(form), portal_(new PortalRequest(bus_, this)) {
  registerPortalShortcutTypes();
  // Before the session exists, so that nothing it says is missed.
  bus_.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this, SLOT(_onActivated(QDBusMessage)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ShortcutsChanged"), this,
               SLOT(_onShortcutsChanged(QDBusMessage)));
  // A portal that ends takes the session with it, without a word; the one
  // that comes back gets the shortcuts again.
  auto *owner = new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString &, const QString &oldOwner, const QString &newOwner) {
            if (!oldOwner.isEmpty()) _lose(QStringLiteral("the desktop portal left the bus"));
            if (!newOwner.isEmpty() && state_ == SessionState::closed && !entries_.isEmpty()) detach(_rebind());
          });
  // The session opens with the first registration, which it carries.
}

PortalHotkeyManager::~PortalHotkeyManager() {
  // The portal closes the session with the connection too; a manager made
  // again in the same run must not leave one behind.
  if (state_ == SessionState::open && bus_.isConnected()) {
    bus_.send(QDBusMessage::createMethodCall(kService, session_, kSession, QStringLiteral("Close")));
  }
}

QCoro::Task<> PortalHotkeyManager::_open(PortalShortcuts shortcuts) {
  state_ = SessionState::opening;
  QPointer<PortalHotkeyManager> self(this);
  const PortalResponse answer = co_await portal_->call(
      kInterface, QStringLiteral("CreateSession"), {},
      {{QStringLiteral("session_handle_token"), kSessionToken},
       {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}},
      kSessionAnswer);
  if (!self) co_return;
  QString why;
  if (!answer.succeeded()) {
    why = QStringLiteral("the desktop opened no shortcut session: ") + answer.describe();
  } else if (const auto handle = portalSessionHandleOf(answer.results)) {
    session_ = *handle;
  } else {
    why = QStringLiteral("the desktop's answer names no session");
  }
  if (why.isEmpty()) {
    state_ = SessionState::open;
    given_ = std::move(shortcuts);
    bus_.connect(kService, session_, kSession, QStringLiteral("Closed"), this, SLOT(_onSessionClosed()));
  } else {
    state_ = SessionState::closed;
    closedWhy_ = why;
    debugPrint(QStringLiteral("[hotkey] ") + why);
  }
  Q_EMIT sessionSettled();
}

void PortalHotkeyManager::_onSessionClosed() {
  _lose(QStringLiteral("the desktop closed the shortcut session"));
  // The portal is still there: the shortcuts go to a new session now.
  if (!entries_.isEmpty()) detach(_rebind());
}

void PortalHotkeyManager::_lose(const QString &why) {
  if (state_ != SessionState::open) return;
  bus_.disconnect(kService, session_, kSession, QStringLiteral("Closed"), this, SLOT(_onSessionClosed()));
  state_ = SessionState::closed;
  session_.clear();
  given_.clear();
  closedWhy_ = why;
  debugPrint(QStringLiteral("[hotkey] ") + why);
}

QCoro::Task<> PortalHotkeyManager::_rebind() {
  try {
    const QMap<QString, QString> refused = co_await _bind();
    if (!refused.isEmpty()) {
      debugPrint(QStringLiteral("[hotkey] the new session assigned no keys to: ") + QStringList(refused.keys()).join(u' '));
    }
  } catch (const HotkeyRegistrationError &error) {
    debugPrint(QStringLiteral("[hotkey] binding again failed: ") + QString::fromUtf8(error.what()));
  }
}

QCoro::Task<bool> PortalHotkeyManager::_awaitSession(PortalShortcuts shortcuts) {
  QPointer<PortalHotkeyManager> self(this);
  // A session refused or lost is asked for again: the portal may have
  // been restarted since.
  if (state_ == SessionState::closed) detach(_open(std::move(shortcuts)));
  while (self && state_ == SessionState::opening) co_await qCoro(this, &PortalHotkeyManager::sessionSettled);
  co_return self && state_ == SessionState::open;
}

QCoro::Task<HotkeySetOutcome> PortalHotkeyManager::registerHotkeys(QList<HotkeyBinding> bindings) {
  HotkeySetOutcome outcome;
  QMap<QString, QString> added;  // id to identifier
  for (HotkeyBinding &binding : bindings) {
    const QString &identifier = binding.hotkey.identifier;
    const auto id = portalShortcutId(identifier);
    if (!id) {
      outcome.failed.insert(identifier, QStringLiteral("no desktop shortcut is named for \"%1\"").arg(identifier));
      continue;
    }
    if (!portalTriggerOf(binding.hotkey, form_)) {
      outcome.failed.insert(identifier, QStringLiteral("the desktop's shortcut form has no name for its key or a modifier"));
      continue;
    }
    entries_.insert(*id, Entry{binding.hotkey, binding.description, std::move(binding.keyDown)});
    added.insert(*id, identifier);
  }
  if (added.isEmpty()) co_return outcome;

  QPointer<PortalHotkeyManager> self(this);
  try {
    const QMap<QString, QString> unassigned = co_await _bind();
    for (auto it = unassigned.cbegin(); it != unassigned.cend(); ++it) {
      if (added.contains(it.key())) outcome.unassigned.insert(added.value(it.key()), it.value());
    }
  } catch (const HotkeyRegistrationError &error) {
    if (!self) co_return outcome;
    // Nothing of these stays: no bind took them.
    for (auto it = added.cbegin(); it != added.cend(); ++it) {
      entries_.remove(it.key());
      outcome.failed.insert(it.value(), QString::fromUtf8(error.what()));
    }
  }
  co_return outcome;
}

QCoro::Task<> PortalHotkeyManager::registerHotkey(Hotkey hotkey, Handler keyDown) {
  const QString identifier = hotkey.identifier;
  const HotkeySetOutcome outcome = co_await registerHotkeys({HotkeyBinding{std::move(hotkey), {}, std::move(keyDown)}});
  if (outcome.unassigned.contains(identifier)) {
    throw HotkeyRegistrationError(outcome.unassigned.value(identifier).toStdString());
  }
  if (outcome.failed.contains(identifier)) throw HotkeyRegistrationError(outcome.failed.value(identifier).toStdString());
}

QCoro::Task<> PortalHotkeyManager::unregister(Hotkey hotkey) {
  const QString id = portalShortcutId(hotkey.identifier).value_or(QString());
  if (!entries_.remove(id)) co_return;
  try {
    co_await _bind();
  } catch (const HotkeyRegistrationError &error) {
    // Its handler is gone already; an activation finds nothing to run.
    debugPrint(QStringLiteral("[hotkey] unbinding ") + id + QStringLiteral(" failed: ") + QString::fromUtf8(error.what()));
  }
}

QCoro::Task<> PortalHotkeyManager::unregisterAll() {
  entries_.clear();
  co_return;
}

QCoro::Task<std::optional<PortalShortcuts>> PortalHotkeyManager::_list() {
  QPointer<PortalHotkeyManager> self(this);
  const PortalResponse answer = co_await portal_->call(
      kInterface, QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(session_))}, {}, kSessionAnswer);
  if (!self || !answer.succeeded()) {
    if (self) debugPrint(QStringLiteral("[hotkey] the desktop did not say which shortcuts it holds: ") + answer.describe());
    co_return std::nullopt;
  }
  co_return portalShortcutsOf(answer.results.value(QStringLiteral("shortcuts")));
}

QCoro::Task<QMap<QString, QString>> PortalHotkeyManager::_bind() {
  QPointer<PortalHotkeyManager> self(this);
  PortalShortcuts shortcuts;
  QMap<QString, QString> identifiers;
  for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
    QVariantMap options{{QStringLiteral("description"), it->description}};
    if (const auto trigger = portalTriggerOf(it->hotkey, form_)) options.insert(QStringLiteral("preferred_trigger"), *trigger);
    shortcuts.append(PortalShortcut{it.key(), options});
    identifiers.insert(it.key(), it->hotkey.identifier);
  }
  const quint64 bind = ++binds_;
  if (!co_await _awaitSession(shortcuts)) {
    if (!self) throw HotkeyRegistrationError("the shortcut plug-in is gone");
    throw HotkeyRegistrationError(closedWhy_.toStdString());
  }
  // A bind may open a dialog or the desktop's settings; a session that
  // holds every shortcut it was last given, and was given these, needs
  // none. The shortcuts CreateSession carried count as given: where the
  // desktop took them (Plasma 5.27), or keeps them from an earlier run
  // under the same token, it holds them; where it ignores them, it does not.
  std::optional<PortalShortcuts> held = co_await _list();
  if (!self) throw HotkeyRegistrationError("the shortcut plug-in is gone");
  // Lost while it answered: the next session gets them (_rebind).
  if (state_ != SessionState::open) throw HotkeyRegistrationError(closedWhy_.toStdString());
  if (!held || given_ != shortcuts || !holdsEvery(*held, shortcuts)) {
    const PortalResponse answer = co_await portal_->call(
        kInterface, QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString()}, {}, kBindAnswer);
    if (!self) throw HotkeyRegistrationError("the shortcut plug-in is gone");
    if (!answer.code) {
      throw HotkeyRegistrationError((QStringLiteral("the desktop bound nothing: ") + answer.describe()).toStdString());
    }
    if (!answer.succeeded()) {
      // The desktop, or its user asked to approve them, said no.
      const QString why = QStringLiteral("the desktop declined the shortcuts: ") + answer.describe();
      QMap<QString, QString> declined;
      for (const PortalShortcut &s : std::as_const(shortcuts)) declined.insert(s.id, why);
      co_return declined;
    }
    if (state_ == SessionState::open) given_ = shortcuts;
    held = portalShortcutsOf(answer.results.value(QStringLiteral("shortcuts")));
    // An answer without shortcuts says nothing about them (Plasma 5.27
    // answers so, having bound them at CreateSession): the session does.
    if (held->isEmpty() && !shortcuts.isEmpty() && state_ == SessionState::open) {
      held = co_await _list();
      if (!self) throw HotkeyRegistrationError("the shortcut plug-in is gone");
    }
  }
  QMap<QString, QString> triggers;
  for (const PortalShortcut &s : held.value_or(PortalShortcuts())) {
    const QString trigger = s.options.value(QStringLiteral("trigger_description")).toString();
    if (identifiers.contains(s.id) && !trigger.isEmpty()) triggers.insert(s.id, trigger);
  }
  QMap<QString, QString> unassigned;
  for (const PortalShortcut &s : std::as_const(shortcuts)) {
    if (!triggers.contains(s.id)) unassigned.insert(s.id, QStringLiteral("its answer gives it no trigger"));
  }
  // Binds may overlap: the last one asked for says what the session holds.
  if (bind == binds_) {
    ids_ = identifiers;
    _publish(triggers, true);
  }
  co_return unassigned;
}

void PortalHotkeyManager::_publish(const QMap<QString, QString> &byId, bool whole) {
  QMap<QString, QString> next = whole ? QMap<QString, QString>() : triggers_.value();
  for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
    const QString identifier = ids_.value(it.key());
    if (identifier.isEmpty()) continue;
    if (it.value().isEmpty()) {
      next.remove(identifier);
    } else {
      next.insert(identifier, it.value());
    }
  }
  if (next != triggers_.value()) triggers_.setValue(std::move(next));
}

void PortalHotkeyManager::_onActivated(const QDBusMessage &message) {
  const QVariantList args = message.arguments();
  if (args.size() < 4 || state_ != SessionState::open || pathOf(args.at(0)) != session_) return;
  const auto it = entries_.constFind(args.at(1).toString());
  if (it == entries_.cend() || !it->keyDown) return;
  // A copy: the handler may change the registrations.
  const Entry entry = *it;
  const QString token = qdbus_cast<QVariantMap>(args.at(3)).value(QStringLiteral("activation_token")).toString();
  if (!token.isEmpty() && activate_) activate_(token);
  entry.keyDown(entry.hotkey);
}

void PortalHotkeyManager::_onShortcutsChanged(const QDBusMessage &message) {
  const QVariantList args = message.arguments();
  if (args.size() < 2 || state_ != SessionState::open || pathOf(args.at(0)) != session_) return;
  QMap<QString, QString> byId;
  for (const PortalShortcut &s : portalShortcutsOf(args.at(1))) {
    byId.insert(s.id, s.options.value(QStringLiteral("trigger_description")).toString());
  }
  _publish(byId, false);
}

}  // namespace frambo
