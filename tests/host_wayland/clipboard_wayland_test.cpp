// The image clipboard on a Wayland session: set while a window of the
// program has keyboard focus, served after that window has gone.
#include "host/image_clipboard.h"
#include "tests/host_wayland/sway_fixture.h"

#include <QBuffer>
#include <QStandardPaths>
#include <QImage>

namespace frambo::testing {
namespace {

class WaylandClipboard : public SwaySession {
 protected:
  static bool seatHasKeyboard() {
    constexpr quint32 kGetSeats = 101;
    const auto reply = swayIpc(qgetenv("SWAYSOCK"), kGetSeats);
    if (!reply) return false;
    for (const QJsonValue &seat : QJsonDocument::fromJson(*reply).array()) {
      for (const QJsonValue &device : seat.toObject().value(QLatin1String("devices")).toArray()) {
        if (device.toObject().value(QLatin1String("type")).toString() == QLatin1String("keyboard")) return true;
      }
    }
    return false;
  }
};

TEST_F(WaylandClipboard, PngSetWhileFocusedIsServedAfterTheWindowCloses) {
  if (QStandardPaths::findExecutable(QStringLiteral("wl-paste")).isEmpty()) GTEST_SKIP() << "needs wl-paste";
  // A compositor takes a selection only with the serial of a key or button
  // event; a headless seat without a (virtual) keyboard sends none.
  if (!seatHasKeyboard()) GTEST_SKIP() << "the seat has no keyboard (the end-to-end walk plugs in a virtual one)";
  QImage image(24, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(10, 120, 230));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));

  auto window = std::make_unique<QWidget>();
  window->resize(100, 100);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 5000));
  QtImageClipboard clipboard;
  clipboard.setImage(png);
  QTest::qWait(100);
  window->hide();
  window.reset();

  QByteArray pasted;
  // wl-paste asks this process, whose event loop must run to answer.
  QProcess p;
  p.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline"), QStringLiteral("-t"), QStringLiteral("image/png")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 5000));
  pasted = p.readAllStandardOutput();
  EXPECT_EQ(pasted, png) << "exit " << p.exitCode() << ": " << p.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace frambo::testing
