#pragma once

#include "host/display.h"
#include "host/platform/wlroots/sway_window_list.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace frambo::testing {

// A test inside the headless sway that in_sway.sh starts: HEADLESS-1 is
// 640x480 at scale 1, HEADLESS-2 800x600 pixels at scale 2.
class SwaySession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("FRAMBO_TEST_SWAY") || QGuiApplication::platformName() != QLatin1String("wayland")) {
      GTEST_SKIP() << "runs inside tests/host_wayland/in_sway.sh";
    }
  }

  static QScreen *screenNamed(const QString &name) {
    for (QScreen *s : QGuiApplication::screens()) {
      if (s->name() == name) return s;
    }
    return nullptr;
  }

  static QJsonObject tree() {
    const auto reply = swayIpc(qgetenv("SWAYSOCK"), 4);
    return reply ? QJsonDocument::fromJson(*reply).object() : QJsonObject();
  }

  // The node of this process's window, if sway shows it.
  static QJsonObject ownNode(const QJsonObject &node) {
    if (node.value(QLatin1String("pid")).toInteger() == QCoreApplication::applicationPid()) return node;
    for (const char *children : {"nodes", "floating_nodes"}) {
      for (const QJsonValue &child : node.value(QLatin1String(children)).toArray()) {
        const QJsonObject found = ownNode(child.toObject());
        if (!found.isEmpty()) return found;
      }
    }
    return {};
  }

  // Runs a sway command (swaymsg's body) over the IPC.
  static bool swayCommand(const QByteArray &command) {
    const auto reply = swayIpc(qgetenv("SWAYSOCK"), 0, command);
    return reply && reply->contains("\"success\": true");
  }

  // grim's picture of an output, as ARGB32 (opaque).
  static QImage grim(const QString &output) {
    QProcess p;
    p.start(QStringLiteral("grim"), {QStringLiteral("-o"), output, QStringLiteral("-t"), QStringLiteral("ppm"),
                                     QStringLiteral("-")});
    if (!p.waitForFinished(10000) || p.exitCode() != 0) return {};
    QImage image;
    image.loadFromData(p.readAllStandardOutput(), "PPM");
    return image.convertToFormat(QImage::Format_ARGB32);
  }
};

// A window painted in four quadrants of colours whose channels all differ
// and none is 0 or 255, for orientation, channel order and exact values.
class QuadrantWindow : public QWidget {
 public:
  static constexpr QRgb kTopLeft = 0xff336699, kTopRight = 0xff99cc33, kBottomLeft = 0xffc04020,
                        kBottomRight = 0xff2080e0;

 protected:
  void paintEvent(QPaintEvent *) override;
};

}  // namespace frambo::testing
