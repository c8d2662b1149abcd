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
namespace FramboPlugin {
namespace {

// From now on the capture path's frame-sized buffers stay made between
// captures, for as long as the system can watch for memory pressure.
void keepCaptureBuffersWarm() {
  QString why;
  CaptureMemory &memory = CaptureHandler::shared().memory();
  auto watch = MemoryPressureWatch::openSystem([&memory] { memory.onMemoryPressure(); }, &why);
  if (watch) {
    debugPrint(QStringLiteral("[memory] capture buffers kept; pressure trigger \"%1\"").arg(watch->trigger()));
  } else {
    debugPrint(QStringLiteral("[memory] no pressure trigger (%1): capture buffers go a second after each capture").arg(why));
  }
  memory.keepBuffersWarm(std::move(watch));
}

}  // namespace

void registerWith(MainWindow *window) {
  keepLargeBuffersOutOfTheHeap();
  CaptureHandler &handler = CaptureHandler::shared();
  handler.setWindow(window);
  // The buffers are kept warm from the application's first tray set-up on,
  // late in its start-up: their page faults (two frame-sized buffers, a
  // second later still) come after start-up's own work, not during it.
  handler.afterTraySetUp(keepCaptureBuffersWarm);
  MethodChannel(kCaptureChannel, ChannelSide::Host)
      .setMethodCallHandler([&handler](const MethodCall &call, const MethodResult &result) {
        handler.handle(call.method, call.arguments, [result](const HostReply &reply) { answerWith(result, reply); });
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
