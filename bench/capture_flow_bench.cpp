// The capture as the tray program runs it: the real host (window, channel,
// MIT-SHM grab) and the real CaptureController in one process, on its own
// Xvfb of 5120x2880 at scale 2 whose root shows a generated photographic
// desktop. Budgets: capture-then-save <= 0.30 s, begin-to-frozen <= 60 ms,
// the first region overlay within 1.5x of later ones, resident memory after
// a capture <= idle + 20 MB. The first-capture benchmark must run first.
#include "app/capture/capture_controller.h"
#include "app/capture/overlay/capture_overlay.h"
#include "app/capture/save_target.h"
#include "app/capture/capture_session_factory.h"
#include "app/services/shelf_store.h"
#include "app/settings/app_settings.h"
#include "host/host_platform.h"
#include "host/main_window.h"
#include "host/plugin_registration.h"
#include "realistic_desktop.h"
#include "tests/e2e/overlay/overlay_page.h"
#include "tests/support/await.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/png/encode_png.h"
#include "toolkit/prefs/memory_preferences.h"
#include "xvfb_display.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <cstdio>

namespace frambo {
namespace {

// Resident memory in MB from /proc/self/status: "VmRSS", "RssAnon" or
// "RssShmem" (shared-memory segments such as the MIT-SHM buffers).
double residentMb(const char *field = "VmRSS") {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QByteArray key = QByteArray(field) + ':';
  for (const QByteArray &line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
  }
  return 0;
}

// Puts `image` on the root window as its background, from a connection of
// its own, so the desktop costs this process no memory afterwards.
bool showOnRoot(const QImage &image) {
  xcb_connection_t *c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return false;
  xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, uint16_t(image.width()), uint16_t(image.height()));
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pixmap, 0, nullptr);
  const int rowsPerRequest = std::max(1, int((xcb_get_maximum_request_length(c) * 4 - 64) / (image.width() * 4)));
  for (int y = 0; y < image.height(); y += rowsPerRequest) {
    const int rows = std::min(rowsPerRequest, image.height() - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(image.width()), uint16_t(rows), 0, int16_t(y), 0,
                  screen->root_depth, uint32_t(image.width() * 4 * rows), image.constScanLine(y));
  }
  xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
  xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
  xcb_free_pixmap(c, pixmap);
  xcb_free_gc(c, gc);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  // The root's background outlives the client only when it is kept.
  xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  xcb_disconnect(c);
  return true;
}

// The host and the application logic of the tray program, built once.
struct Flow {
  MainWindow *window = nullptr;
  std::unique_ptr<CaptureSession> session;
  std::unique_ptr<CaptureController> controller;
  std::unique_ptr<OverlayPage> page;
  QTemporaryDir folder;
  double idleMb = 0;

  // When the overlay last finished a paint, and one of the frozen screen.
  QElapsedTimer clock;
  qint64 paintedAt = -1;
  qint64 frozenPaintedAt = -1;
  // The last paint of any widget of the window (the overlay's panels too).
  qint64 anyPaintAt = -1;
  // Paints of the overlay so far.
  int overlayPaints = 0;
  // When the host last answered a capture with the frozen screen.
  qint64 answeredAt = -1;

  Flow() {
    QApplication::setQuitOnLastWindowClosed(false);
    HostPlatform &platform = HostPlatform::shared();
    window = new MainWindow(&platform.displays, platform.backends.grabber.get(), platform.backends.windowState.get());
    registerPlatformPlugins(window);
    FramboPlugin::registerWith(window);
    // FRAMBO_BENCH_LOG shows the program's own timing lines. The host logs
    // "[Capture]" as it answers with the frozen screen.
    const bool log = !qEnvironmentVariableIsEmpty("FRAMBO_BENCH_LOG");
    setDebugPrintHook([this, log](const QString &line) {
      if (line.startsWith(QLatin1String("[Capture] "))) answeredAt = clock.nsecsElapsed();
      if (log) std::fprintf(stderr, "%s\n", qPrintable(line));
    });
    testing::await(AppSettings::instance().load(std::make_shared<MemoryPreferences>()));
    testing::await(AppSettings::instance().setSaveMode(SaveMode::folder));
    testing::await(AppSettings::instance().setSaveFolder(folder.path(), std::nullopt));
    session = createCaptureSession(AppSettings::instance());
    controller = std::make_unique<CaptureController>(*session);
    page = std::make_unique<OverlayPage>(*session, *controller, window);
    clock.start();
    settle();
    idleMb = residentMb();
  }

  // Lets queued work (deferred deletes, late replies, idle preparation) run.
  static void settle() {
    QTest::qWait(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Begins a capture and waits until the overlay has painted what the user
  // sees next: the frozen screen for a screen capture, the live overlay
  // for a region capture.
  // `answeredMs`: from the host's answer with the frozen screen (the grab
  // done) to the frozen overlay.
  bool begin(CaptureMode mode, double *frozenMs, double *paintedMs, double *answeredMs = nullptr) {
    const qint64 start = clock.nsecsElapsed();
    if (testing::await(controller->begin(CaptureIntent::capture, mode)) != CaptureStart::started) return false;
    const bool frozen = mode == CaptureMode::screen;
    if (frozen && !session->screen()) return false;
    if (frozenMs) *frozenMs = double(clock.nsecsElapsed() - start) / 1e6;
    if (answeredMs) *answeredMs = answeredAt > start ? double(clock.nsecsElapsed() - answeredAt) / 1e6 : 0;
    const qint64 &at = frozen ? frozenPaintedAt : paintedAt;
    if (!QTest::qWaitFor([&] { return at > start; }, 10000)) return false;
    if (paintedMs) *paintedMs = double(at - start) / 1e6;
    return true;
  }

  // Every capture starts as a user's would, long after the last one: the
  // host has given back what it keeps for a capture that follows at once.
  void end() {
    if (session->target()) testing::await(controller->cancel());
    QTest::qWait(CaptureMemory::kReleaseAfterMs);
    settle();
  }

  // Waits until the window has painted nothing for a while: the state in
  // which a user, having looked at the frozen screen, presses Save.
  bool quiet() {
    constexpr qint64 kQuietNs = 250'000'000;
    return QTest::qWaitFor([&] { return clock.nsecsElapsed() - std::max(anyPaintAt, qint64(0)) > kQuietNs; }, 10000);
  }

  // Saves as a user does, by Ctrl+S on the overlay; done once the file is
  // in the folder.
  bool save(double *ms) {
    const QDir dir(folder.path());
    QElapsedTimer t;
    t.start();
    QTest::keyClick(page->overlay(), Qt::Key_S, Qt::ControlModifier);
    QStringList files;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      files = dir.entryList({QStringLiteral("*.png")}, QDir::Files);
      if (!files.isEmpty() || t.elapsed() > 10000) loop.quit();
    });
    poll.start(1);
    loop.exec();
    *ms = double(t.nsecsElapsed()) / 1e6;
    if (files.isEmpty()) return false;
    pngBytes = QFileInfo(dir.filePath(files.first())).size();
    QFile::remove(dir.filePath(files.first()));
    return true;
  }

  qint64 pngBytes = 0;
};

Flow *flow = nullptr;

// A paint of the overlay counts once it has been handled and flushed: the
// zero timer runs after the window's update request has finished.
class PaintWatch : public QObject {
 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint) flow->anyPaintAt = flow->clock.nsecsElapsed();
    if (event->type() == QEvent::Paint && qobject_cast<CaptureOverlay *>(watched) != nullptr) {
      ++flow->overlayPaints;
      QTimer::singleShot(0, [] {
        flow->paintedAt = flow->clock.nsecsElapsed();
        if (flow->session->screen() && flow->window->overlayFrozen()) flow->frozenPaintedAt = flow->paintedAt;
      });
    }
    return false;
  }
};

void reportMemory(benchmark::State &state, double duringMb) {
  state.counters["idle_MB"] = flow->idleMb;
  state.counters["during_MB"] = duringMb;
  state.counters["after_MB"] = residentMb();
  state.counters["after_shm_MB"] = residentMb("RssShmem");
}

// Begins a capture and, when `settled`, waits for the overlay to stop
// painting; false, with the benchmark marked failed, when it did not come.
bool beginCapture(benchmark::State &state, CaptureMode mode, bool settled = true) {
  if (flow->begin(mode, nullptr, nullptr) && (!settled || flow->quiet())) return true;
  state.SkipWithError(mode == CaptureMode::region ? "the region overlay did not appear"
                                                  : "the screen capture did not freeze");
  return false;
}

void runRegion(benchmark::State &state) {
  double during = 0;
  for (auto _ : state) {
    double ms = 0;
    if (!flow->begin(CaptureMode::region, nullptr, &ms)) {
      state.SkipWithError("the region overlay did not appear");
      return;
    }
    state.SetIterationTime(ms / 1000);
    during = residentMb();
    flow->end();
  }
  reportMemory(state, during);
}

// Request to overlay painted, right after start.
void BM_FirstRegionOverlay(benchmark::State &state) { runRegion(state); }
BENCHMARK(BM_FirstRegionOverlay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LaterRegionOverlay(benchmark::State &state) { runRegion(state); }
BENCHMARK(BM_LaterRegionOverlay)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// A region capture's freeze once the user has dragged out an area: from
// the freeze to the frozen screen attached and the overlay told.
void BM_RegionFreezeAfterDrag(benchmark::State &state) {
  for (auto _ : state) {
    if (!beginCapture(state, CaptureMode::region)) return;
    flow->session->setSelection(Rect{100, 100, 900, 600});
    QElapsedTimer t;
    t.start();
    testing::await(flow->controller->freeze());
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    if (!flow->session->screen()) {
      state.SkipWithError("the capture did not freeze");
      return;
    }
    flow->end();
  }
  reportMemory(state, 0);
}
BENCHMARK(BM_RegionFreezeAfterDrag)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

// A screen capture from begin to the frozen overlay, and to its first
// paint; and the part after the host's answer, once the display is grabbed.
void BM_ScreenBeginToFrozen(benchmark::State &state) {
  double during = 0, painted = 0, answered = 0;
  for (auto _ : state) {
    double frozen = 0, paintedMs = 0, answeredMs = 0;
    if (!flow->begin(CaptureMode::screen, &frozen, &paintedMs, &answeredMs)) {
      state.SkipWithError("the screen capture did not freeze");
      return;
    }
    state.SetIterationTime(frozen / 1000);
    painted += paintedMs;
    answered += answeredMs;
    during = residentMb();
    flow->end();
  }
  state.counters["to_painted_ms"] = painted / double(state.iterations());
  state.counters["answer_to_frozen_ms"] = answered / double(state.iterations());
  reportMemory(state, during);
}
BENCHMARK(BM_ScreenBeginToFrozen)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// Saves of the whole frozen display into the save folder: render, encode,
// write and flush; pressed at once, or once the overlay has settled. The
// overlay's paints while the save runs are counted: each is a full-display
// paint on the UI thread and a flush the X server copies.
void runSave(benchmark::State &state, bool settled) {
  int paints = 0;
  for (auto _ : state) {
    if (!beginCapture(state, CaptureMode::screen, settled)) return;
    const int paintsBefore = flow->overlayPaints;
    double ms = 0;
    if (!flow->save(&ms)) {
      state.SkipWithError("nothing was saved");
      return;
    }
    paints += flow->overlayPaints - paintsBefore;
    state.SetIterationTime(ms / 1000);
    flow->end();
  }
  state.counters["png_MB"] = double(flow->pngBytes) / 1e6;
  state.counters["paints"] = double(paints) / double(state.iterations());
  reportMemory(state, 0);
}

// The save pressed right after the freeze.
void BM_SaveWholeScreen(benchmark::State &state) { runSave(state, false); }
BENCHMARK(BM_SaveWholeScreen)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same, with the overlay's intro (the flash and the frame that shrinks
// onto the crop after the freeze) switched off as reduced motion does: the
// difference to the save above is what the intro's paints cost it.
void BM_SaveWholeScreenWithoutIntro(benchmark::State &state) {
  const QByteArray before = qgetenv("FRAMBO_REDUCE_MOTION");
  qputenv("FRAMBO_REDUCE_MOTION", "1");
  runSave(state, false);
  if (before.isNull()) qunsetenv("FRAMBO_REDUCE_MOTION");
  else qputenv("FRAMBO_REDUCE_MOTION", before);
}
BENCHMARK(BM_SaveWholeScreenWithoutIntro)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same save pressed once the overlay has finished painting, as a user
// presses it: nothing else competes for the UI thread or the X server.
void BM_SaveSettledScreen(benchmark::State &state) { runSave(state, true); }
BENCHMARK(BM_SaveSettledScreen)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

// The stages of a settled save one by one: the encoder alone on the frozen
// screen (the reference), the session's render (crop, encode, the hop to a
// worker and back), closing the overlay, and the write into the folder.
// The iteration's time is what the save adds up to.
void BM_SaveStages(benchmark::State &state) {
  double encode = 0, render = 0, close = 0, write = 0;
  for (auto _ : state) {
    if (!beginCapture(state, CaptureMode::screen)) return;
    QElapsedTimer t;
    t.start();
    benchmark::DoNotOptimize(encodePng(flow->session->screen()->image()).size());
    const double encodeMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    const QByteArray png = testing::await(flow->session->renderPng());
    const double renderMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    testing::await(flow->controller->cancel());
    const double closeMs = double(t.nsecsElapsed()) / 1e6;
    const QString path = flow->folder.path() + QStringLiteral("/stages.png");
    t.restart();
    writeFileWhole(path, png);
    const double writeMs = double(t.nsecsElapsed()) / 1e6;
    QFile::remove(path);
    encode += encodeMs;
    render += renderMs;
    close += closeMs;
    write += writeMs;
    state.SetIterationTime((renderMs + closeMs + writeMs) / 1000);
    flow->end();
  }
  const double n = double(state.iterations());
  state.counters["encode_ms"] = encode / n;
  state.counters["render_ms"] = render / n;
  state.counters["close_ms"] = close / n;
  state.counters["write_ms"] = write / n;
  reportMemory(state, 0);
}
BENCHMARK(BM_SaveStages)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

// Copy of the whole frozen display to the clipboard, pressed on a settled
// overlay; the clipboard keeps what it was given, so its memory counts in
// the figure after.
void BM_CopyWholeScreen(benchmark::State &state) {
  for (auto _ : state) {
    if (!beginCapture(state, CaptureMode::screen)) return;
    QElapsedTimer t;
    t.start();
    testing::await(flow->controller->copy());
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    if (flow->session->target()) {
      state.SkipWithError("the capture did not end with the copy");
      return;
    }
    flow->end();
  }
  reportMemory(state, 0);
}
BENCHMARK(BM_CopyWholeScreen)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the user waits for from the shortcut to the file in the folder.
void BM_CaptureThenSave(benchmark::State &state) {
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    double saveMs = 0;
    if (!flow->begin(CaptureMode::screen, nullptr, nullptr) || !flow->save(&saveMs)) {
      state.SkipWithError("capture or save failed");
      return;
    }
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    flow->end();
  }
  reportMemory(state, 0);
}
BENCHMARK(BM_CaptureThenSave)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace frambo

int main(int argc, char **argv) {
  frambo::bench::XvfbDisplay xvfb;
  if (qEnvironmentVariableIsEmpty("FRAMBO_BENCH_USE_DISPLAY") && !xvfb.start(5120, 2880)) {
    std::fprintf(stderr, "capture_flow_bench: cannot start Xvfb\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  // Made and dropped before the idle figure is taken.
  if (!frambo::showOnRoot(frambo::bench::makeRealisticDesktop(5120, 2880))) {
    std::fprintf(stderr, "capture_flow_bench: cannot paint the root window\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  frambo::Flow flow;
  frambo::flow = &flow;
  frambo::PaintWatch watch;
  app.installEventFilter(&watch);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  app.removeEventFilter(&watch);
  frambo::flow = nullptr;
  return 0;
}
