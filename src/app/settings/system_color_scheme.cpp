/*
 * Tracks whether the desktop prefers dark, from the settings portal and from Qt's palette. The
 * first portal value is read asynchronously and later ones arrive by signal; both pass through
 * _setPortal, which stores the number in portal_. Palette changes come in through the event
 * filter. Every path ends in _update, which derives dark_ anew, so the portal's preference wins
 * over the palette whatever order the events come in.
 */
#include "app/settings/system_color_scheme.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

namespace frambo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

constexpr uint kPrefersDark = 1;
constexpr uint kPrefersLight = 2;

bool paletteIsDark() {
  // Dark means a window background below half lightness. Without a GUI application there is no
  // palette to ask, and the answer is light.
  return qGuiApp != nullptr && QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

// Read wraps the value in one variant more than ReadOne does.
QVariant unwrap(QVariant v) {
  while (v.metaType() == QMetaType::fromType<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  return v;
}

}  // namespace

SystemColorScheme &SystemColorScheme::instance() {
  // The application owns the object and deletes it with itself. The QPointer then becomes null, so
  // a call under a later application makes a new one instead of returning a dangling reference.
  static QPointer<SystemColorScheme> scheme;
  if (!scheme) scheme = new SystemColorScheme(QDBusConnection::sessionBus(), QCoreApplication::instance());
  return *scheme;
}

SystemColorScheme::SystemColorScheme(QDBusConnection bus, QObject *parent) : QObject(parent), bus_(std::move(bus)) {
  if (qGuiApp != nullptr) qGuiApp->installEventFilter(this);
  if (bus_.isConnected()) {
    // Subscribed before the first read, so a switch in between is not lost.
    // QtDBus finds the slot's argument types by name, and knows this one by
    // name only once it is registered.
    qRegisterMetaType<QDBusVariant>();
    bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(_onSettingChanged(QString,QString,QDBusVariant)));
    _read(false);
  }
  // The portal's answer can only arrive later through the event loop, so the first value comes
  // from the palette and may switch once the answer is in.
  _update();
}

SystemColorScheme::~SystemColorScheme() {
  if (bus_.isConnected()) {
    bus_.disconnect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(_onSettingChanged(QString,QString,QDBusVariant)));
  }
}

void SystemColorScheme::_read(bool oldMethod) {
  // Portals before version 2 have only Read.
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                     oldMethod ? QStringLiteral("Read") : QStringLiteral("ReadOne"));
  call << kNamespace << kKey;
  auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  // The watcher is a child of this object and the connection has it as context, so the lambda does
  // not run after destruction.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, oldMethod] {
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    if (!reply.isError()) {
      // A SettingChanged that came first is newer than this answer.
      if (!portal_) _setPortal(reply.argumentAt<0>().variant());
    } else if (!oldMethod && reply.error().type() == QDBusError::UnknownMethod) {
      // Only an unknown method leads to a second try, and that call passes true, so there is no
      // third. After any other error portal_ stays empty and the palette decides.
      _read(true);
    }
  });
}

void SystemColorScheme::_onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value) {
  // The signal reports changes of all the portal's settings, so others are dropped here.
  if (ns == kNamespace && key == kKey) _setPortal(value.variant());
}

void SystemColorScheme::_setPortal(const QVariant &value) {
  const QVariant v = unwrap(value);
  bool ok = false;
  const uint scheme = v.toUInt(&ok);
  // A value that is no number leaves the last known preference in place.
  if (!ok) return;
  portal_ = scheme;
  _update();
}

bool SystemColorScheme::eventFilter(QObject *watched, QEvent *event) {
  // Matters only while the portal gives no preference; otherwise _update sets the same value
  // again. The event is passed on, not consumed.
  if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange) _update();
  return QObject::eventFilter(watched, event);
}

void SystemColorScheme::_update() {
  if (portal_ == kPrefersDark) {
    dark_.setValue(true);
  } else if (portal_ == kPrefersLight) {
    dark_.setValue(false);
  } else {
    // Covers no answer yet, 0 and any number other than 1 and 2.
    dark_.setValue(paletteIsDark());
  }
}

}  // namespace frambo
