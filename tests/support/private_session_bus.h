#pragma once

#include <QProcess>
#include <QString>

// Header only, for the benchmarks too; the including file is built with
// FRAMBO_TEST_DBUS_CONFIG, the path of tests/support/dbus-session.conf.
#ifndef FRAMBO_TEST_DBUS_CONFIG
#error "FRAMBO_TEST_DBUS_CONFIG names the test bus configuration"
#endif

namespace frambo::testing {

// A session bus of a test's own: dbus-daemon on a configuration with no
// service folder of the machine, so that a call to a name nobody in the
// test owns fails at once instead of starting an installed service. Its
// socket is in `folder`; the bus ends with the object.
class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const QString &folder) {
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=" FRAMBO_TEST_DBUS_CONFIG),
                   QStringLiteral("--address=unix:dir=") + folder, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (daemon_.waitForStarted() && daemon_.waitForReadyRead(10000)) {
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
  }
  ~PrivateSessionBus() {
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) {
      daemon_.kill();
      daemon_.waitForFinished();
    }
  }
  PrivateSessionBus(const PrivateSessionBus &) = delete;
  PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

  // Empty when the bus did not start.
  const QString &address() const { return address_; }

 private:
  QProcess daemon_;
  QString address_;
};

}  // namespace frambo::testing
