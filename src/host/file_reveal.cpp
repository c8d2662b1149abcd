/*
 * Asks the desktop's file manager over D-Bus to show a file, without waiting for its answer. If
 * the session bus is not connected, or the call ends in an error, the folder that holds the file
 * is opened instead.
 */
#include "host/file_reveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace frambo {

void DBusFileReveal::reveal(const QString &path) {
  // The path only ever becomes a file URL; it never reaches a command line.
  const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  const QUrl parent = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    QDesktopServices::openUrl(parent);
    return;
  }
  // A call unanswered after 5000 ms finishes as an error, which opens the folder. The watcher has
  // no parent, so it frees itself, through deleteLater() because its own signal is still being
  // delivered.
  auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [parent](QDBusPendingCallWatcher *w) {
    if (w->isError()) QDesktopServices::openUrl(parent);
    w->deleteLater();
  });
}

}  // namespace frambo
