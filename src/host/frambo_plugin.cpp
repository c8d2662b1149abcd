#include "host/channel_answer.h"
#include "host/host_platform.h"
#include "host/login_item.h"
#include "host/mouse_cursors.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/channel/method_channel.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/png/parallel_jobs.h"

#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace frambo {

HostPlatform &HostPlatform::shared() {
  // Never freed: channel handlers may still run while statics are torn down.
  static auto *platform = new HostPlatform;
  return *platform;
}

CaptureHandler &CaptureHandler::shared() {
  static auto *handler = new CaptureHandler(HostPlatform::shared().services());
  return *handler;
}

namespace FramboPlugin {
namespace {

void keepCaptureBuffersWarm() {
  QString why;
  CaptureHandler &handler = CaptureHandler::shared();
  auto watch = MemoryPressureWatch::openSystem([&handler] { handler.onMemoryPressure(); }, &why);
  if (watch) {
    debugPrint(QStringLiteral("[memory] capture buffers kept; pressure trigger \"%1\"").arg(watch->trigger()));
  } else {
    debugPrint(QStringLiteral("[memory] no pressure trigger (%1): capture buffers go a second after each capture").arg(why));
  }
  handler.keepBuffersWarm(std::move(watch));
}

}  // namespace

void registerWith(MainWindow *window) {
  keepLargeBuffersOutOfTheHeap();
  CaptureHandler::shared().setWindow(window);
  MethodChannel(kCaptureChannel, ChannelSide::Host)
      .setMethodCallHandler([](const MethodCall &call, const MethodResult &result) {
        CaptureHandler::shared().handle(call.method, call.arguments, [result](const HostReply &reply) { answerWith(result, reply); });
        // The tray is up: from now on the capture buffers are kept warm.
        static bool warm = false;
        if (!warm && call.method == capture_method::setTrayShortcuts) {
          warm = true;
          keepCaptureBuffersWarm();
        }
      });
  registerAutostart();
  MouseCursors::install();
  // A capture maps, copies and encodes on the kept threads, and builds its
  // mosaics on Qt's pool: threads started by a capture (Qt's pool lets
  // its threads go after 30 s idle) would map their stacks while the
  // capture's buffers are being mapped, and wait behind them.
  QTimer::singleShot(0, [] {
    png::prepareParallelWorkers(QThread::idealThreadCount());
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    QThreadPool::globalInstance()->start([] {});
  });
}

}  // namespace FramboPlugin
}  // namespace frambo
