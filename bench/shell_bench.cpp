// The real program on a 5120x2880 Xvfb showing a photographic desktop: a
// capture shortcut's key-down sent through XTest to the overlay's first
// frame on screen, seen as the first change of the overlay's pixels against
// the desktop's. Ctrl+Shift+4 (area; budget 100 ms) and Ctrl+Shift+3 (the
// whole screen, frozen; budget 120 ms), each with captures 3 s apart, as a
// user's are (the headline: nothing is left from the capture before but
// what the program keeps on purpose), and 300 ms apart. Also the program's
// resident memory idle (budget 50 MB + two 5K frames) and with the overlay
// up. And `frambo capture area` handed to the running copy, from exec to
// exit (budget 15 ms), as a key binding of a desktop without global
// shortcuts runs it. Starts its own Xvfb, session bus and home;
// FRAMBO_BENCH_PROGRAM names the program (default: the build's own).
#include "realistic_desktop.h"
#include "tests/support/private_session_bus.h"

#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>
#include <vector>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

constexpr xcb_keycode_t kControl = 37, kShift = 50, kDigit3 = 12, kDigit4 = 13, kEscape = 9, kS = 39;

struct Rig {
  QTemporaryDir home;
  QString programPath;
  QProcessEnvironment env;
  QProcess xvfb;
  QProcess program;
  std::unique_ptr<frambo::testing::PrivateSessionBus> bus;
  xcb_connection_t *c = nullptr;
  xcb_window_t root = 0;
  bool ok = false;
};
Rig *rig = nullptr;

bool waitUntil(const std::function<bool()> &ready, int ms) {
  QElapsedTimer t;
  t.start();
  while (!ready()) {
    if (t.elapsed() > ms) return false;
    QThread::usleep(200);
  }
  return true;
}

// The mapped top-level window that covers the whole display: the overlay.
xcb_window_t overlayWindow() {
  xcb_query_tree_reply_t *tree = xcb_query_tree_reply(rig->c, xcb_query_tree(rig->c, rig->root), nullptr);
  if (tree == nullptr) return XCB_NONE;
  xcb_window_t found = XCB_NONE;
  const xcb_window_t *children = xcb_query_tree_children(tree);
  for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && found == XCB_NONE; --i) {
    auto *attributes = xcb_get_window_attributes_reply(rig->c, xcb_get_window_attributes(rig->c, children[i]), nullptr);
    auto *geometry = xcb_get_geometry_reply(rig->c, xcb_get_geometry(rig->c, children[i]), nullptr);
    if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry->width == 5120 &&
        geometry->height == 2880) {
      found = children[i];
    }
    free(attributes);
    free(geometry);
  }
  free(tree);
  return found;
}

// A pixel of `window` (the root when none), as on screen.
quint32 pixelAt(int x, int y, xcb_window_t window = XCB_NONE) {
  xcb_generic_error_t *error = nullptr;
  xcb_get_image_reply_t *r = xcb_get_image_reply(
      rig->c, xcb_get_image(rig->c, XCB_IMAGE_FORMAT_Z_PIXMAP, window == XCB_NONE ? rig->root : window, x, y, 1, 1, ~0u),
      &error);
  if (r == nullptr) {
    if (error) std::fprintf(stderr, "get_image error %d\n", error->error_code);
    free(error);
    return 0;
  }
  quint32 value = 0;
  memcpy(&value, xcb_get_image_data(r), std::min<int>(4, xcb_get_image_data_length(r)));
  free(r);
  return value & 0xffffff;
}

void key(xcb_keycode_t code, bool down) {
  xcb_generic_error_t *e = xcb_request_check(
      rig->c, xcb_test_fake_input_checked(rig->c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                                          XCB_NONE, 0, 0, 0));
  if (e != nullptr) {
    std::fprintf(stderr, "XTest refused key %d: error %d\n", code, e->error_code);
    free(e);
  }
}

// Whether another client holds Ctrl+Shift+4: the program has registered it.
bool shortcutHeld() {
  xcb_generic_error_t *e = xcb_request_check(
      rig->c, xcb_grab_key_checked(rig->c, 1, rig->root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, kDigit4,
                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  if (e == nullptr) {
    xcb_ungrab_key(rig->c, kDigit4, rig->root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
    xcb_flush(rig->c);
    return false;
  }
  free(e);
  return true;
}

// Page faults the program has taken so far, all its threads.
qint64 faultsOf(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray stat = f.readAll();
  // Fields after the command's closing parenthesis: state is the 3rd field,
  // minor faults the 10th.
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  return fields.value(7).toLongLong();
}
qint64 programFaults() { return faultsOf(rig->program.processId()); }
// The X server's: it writes the grabs and reads the flushed frames.
qint64 serverFaults() { return faultsOf(rig->xvfb.processId()); }

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

qint64 rssKiB() {
  QFile f(QStringLiteral("/proc/%1/status").arg(rig->program.processId()));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : f.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return -1;
}

bool setUp() {
  rig = new Rig;
  // Through a shell: the display number arrives in a file once the server
  // takes connections.
  const QString displayFile = rig->home.filePath(QStringLiteral("display"));
  rig->xvfb.start(QStringLiteral("bash"),
                  {QStringLiteral("-c"), QStringLiteral("exec Xvfb -displayfd 3 -screen 0 5120x2880x24 -nolisten tcp 3>'") +
                                             displayFile + QStringLiteral("'")});
  QByteArray number;
  waitUntil([&] {
    QFile f(displayFile);
    if (f.open(QIODevice::ReadOnly)) number = f.readAll().trimmed();
    return !number.isEmpty();
  }, 20000);
  if (number.isEmpty()) return false;
  const QString display = QStringLiteral(":") + QString::fromLatin1(number);
  qputenv("DISPLAY", display.toLatin1());
  const bool reachable = waitUntil([&] {
    xcb_connection_t *probe = xcb_connect(display.toLatin1().constData(), nullptr);
    const bool up = xcb_connection_has_error(probe) == 0;
    xcb_disconnect(probe);
    return up;
  }, 20000);
  if (!reachable) {
    std::fprintf(stderr, "Xvfb on %s not reachable: %s\n", qPrintable(display), rig->xvfb.readAllStandardError().constData());
    return false;
  }

  const QString home = rig->home.path();
  rig->bus = std::make_unique<frambo::testing::PrivateSessionBus>(home);
  if (rig->bus->address().isEmpty()) return false;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), rig->bus->address());
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
  env.insert(QStringLiteral("TMPDIR"), home);
  // The socket a command reaches the running copy through.
  QDir(home).mkpath(QStringLiteral("run"));
  QFile::setPermissions(home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
  env.insert(QStringLiteral("FR_MANIFEST_URL"), QStringLiteral("http://127.0.0.1:9/frambo-version.json"));
  env.insert(QStringLiteral("APP_SANDBOX_CONTAINER_ID"), QStringLiteral("frambo-bench"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  // Ctrl+S saves straight into a folder of the bench's own.
  QDir(home).mkpath(QStringLiteral("data/Frambo"));
  QDir(home).mkpath(QStringLiteral("saved"));
  {
    QFile prefs(home + QStringLiteral("/data/Frambo/preferences.json"));
    if (!prefs.open(QIODevice::WriteOnly)) return false;
    prefs.write(QStringLiteral(R"({"save_mode": "folder", "save_folder": "%1/saved"})").arg(home).toUtf8());
  }
  QString program = qEnvironmentVariable("FRAMBO_BENCH_PROGRAM");
  if (program.isEmpty()) program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/host/frambo");
  rig->programPath = program;
  rig->env = env;
  rig->program.setProcessEnvironment(env);
  rig->program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  rig->program.setStandardOutputFile(home + QStringLiteral("/out.log"));
  rig->program.start(program, {QStringLiteral("--autostart")});
  if (!rig->program.waitForStarted(10000)) return false;

  rig->c = xcb_connect(display.toLatin1().constData(), nullptr);
  if (xcb_connection_has_error(rig->c)) return false;
  rig->root = xcb_setup_roots_iterator(xcb_get_setup(rig->c)).data->root;
  // The photographic desktop as the root's background, sent in strips.
  {
    const QImage desktop = frambo::bench::makeRealisticDesktop(5120, 2880);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(rig->c)).data;
    const xcb_pixmap_t pixmap = xcb_generate_id(rig->c);
    xcb_create_pixmap(rig->c, screen->root_depth, pixmap, rig->root, 5120, 2880);
    const xcb_gcontext_t gc = xcb_generate_id(rig->c);
    xcb_create_gc(rig->c, gc, pixmap, 0, nullptr);
    constexpr int kRows = 40;
    for (int y = 0; y < 2880; y += kRows) {
      xcb_put_image(rig->c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, 5120, kRows, 0, int16_t(y), 0, screen->root_depth,
                    5120 * 4 * kRows, desktop.constScanLine(y));
    }
    xcb_change_window_attributes(rig->c, rig->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(rig->c, 0, rig->root, 0, 0, 0, 0);
    xcb_free_gc(rig->c, gc);
    xcb_free_pixmap(rig->c, pixmap);
    free(xcb_get_input_focus_reply(rig->c, xcb_get_input_focus(rig->c), nullptr));
  }
  // Gently: each look grabs the key for a moment, and a look that lands
  // on the program's own trial grab makes it report the key taken.
  rig->ok = waitUntil([] {
    QThread::msleep(100);
    return shortcutHeld();
  }, 30000);
  if (!rig->ok) QProcess::execute(QStringLiteral("cat"), {home + QStringLiteral("/out.log")});
  // Let the start-up's own work (update check, first permission poll) pass.
  QThread::msleep(1500);
  return rig->ok;
}

void tearDown() {
  if (rig == nullptr) return;
  rig->program.terminate();
  rig->program.waitForFinished(5000);
  // The program's own log, for a look at where a slow capture went.
  if (qEnvironmentVariableIsSet("FRAMBO_BENCH_LOG")) QProcess::execute(QStringLiteral("cat"), {rig->home.filePath(QStringLiteral("out.log"))});
  if (rig->c) xcb_disconnect(rig->c);
  rig->bus.reset();
  rig->xvfb.terminate();
  rig->xvfb.waitForFinished(5000);
}

// The pixels the overlay is told apart by: around the middle of the screen,
// where Xvfb's pointer rests and the area overlay labels its position, and a
// band along the top edge, where the frozen whole-screen overlay draws its
// crop frame.
QByteArray watchedPixels(xcb_window_t window = XCB_NONE) {
  QByteArray out;
  const xcb_window_t w = window == XCB_NONE ? rig->root : window;
  for (const QRect r : {QRect(2540, 1420, 200, 100), QRect(0, 0, 5120, 8)}) {
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        rig->c, xcb_get_image(rig->c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, r.x(), r.y(), r.width(), r.height(), ~0u), nullptr);
    if (reply == nullptr) return {};
    out.append(reinterpret_cast<const char *>(xcb_get_image_data(reply)), xcb_get_image_data_length(reply));
    free(reply);
  }
  return out;
}

// Args: the digit's key code, then the pause between captures in ms.
void BM_ShortcutToOverlayFrame(benchmark::State &state) {
  if (!rig->ok) {
    state.SkipWithError("the program did not come up");
    return;
  }
  const auto digit = xcb_keycode_t(state.range(0));
  const int pause = int(state.range(1));
  QThread::msleep(pause);
  const QByteArray desktop = watchedPixels();
  qint64 up = 0;
  double first = -1;
  std::vector<double> times, faults, server;
  for (auto _ : state) {
    const qint64 faultsBefore = programFaults(), serverBefore = serverFaults();
    key(kControl, true);
    key(kShift, true);
    QElapsedTimer t;
    t.start();
    key(digit, true);
    const bool shown = waitUntil([&] {
      const xcb_window_t overlay = overlayWindow();
      if (overlay == XCB_NONE) return false;
      const QByteArray now = watchedPixels(overlay);
      return !now.isEmpty() && now != desktop;
    }, 10000);
    const double seconds = t.nsecsElapsed() / 1e9;
    key(digit, false);
    key(kShift, false);
    key(kControl, false);
    if (!shown) {
      const xcb_window_t overlay = overlayWindow();
      std::fprintf(stderr, "overlay window %u, watched %lld bytes, desktop %lld bytes, same %d\n", overlay,
                   (long long)watchedPixels(overlay).size(), (long long)desktop.size(),
                   int(overlay != XCB_NONE && watchedPixels(overlay) == desktop));
      if (const char *dump = getenv("FRAMBO_BENCH_DUMP")) {
        QImage shot(5120, 2880, QImage::Format_RGB32);
        for (int y = 0; y < 2880; y += 40) {
          xcb_get_image_reply_t *r = xcb_get_image_reply(
              rig->c, xcb_get_image(rig->c, XCB_IMAGE_FORMAT_Z_PIXMAP, overlay, 0, int16_t(y), 5120, 40, ~0u), nullptr);
          if (r) memcpy(shot.scanLine(y), xcb_get_image_data(r), 5120 * 4 * 40);
          free(r);
        }
        shot.scaled(1280, 720).save(QString::fromLocal8Bit(dump));
      }
      QProcess::execute(QStringLiteral("cat"), {rig->home.filePath(QStringLiteral("out.log"))});
      state.SkipWithError("the overlay never appeared");
      return;
    }
    state.SetIterationTime(seconds);
    faults.push_back(double(programFaults() - faultsBefore));
    server.push_back(double(serverFaults() - serverBefore));
    times.push_back(seconds * 1000);
    if (first < 0) first = seconds * 1000;
    QThread::msleep(200);
    up = std::max(up, rssKiB());
    key(kEscape, true);
    key(kEscape, false);
    if (!waitUntil([&] { return overlayWindow() == XCB_NONE; }, 10000)) {
      state.SkipWithError("Esc did not close the overlay");
      return;
    }
    QThread::msleep(pause);
  }
  // Idle as between a user's captures: what the program keeps for the next.
  QThread::msleep(1500);
  const qint64 idle = rssKiB();
  state.counters["median_ms"] = median(times);
  state.counters["max_ms"] = times.empty() ? -1 : *std::max_element(times.begin(), times.end());
  state.counters["first_ms"] = first;
  state.counters["faults"] = median(faults);
  state.counters["first_faults"] = faults.empty() ? -1 : faults.front();
  state.counters["server_faults"] = median(server);
  state.counters["idle_rss_MiB"] = idle / 1024.0;
  state.counters["overlay_rss_MiB"] = up / 1024.0;
}
// Ctrl+Shift+3, and Ctrl+S once the frozen overlay shows, to the PNG file
// in the save folder (written beside it and renamed into place once closed).
void BM_ScreenToSavedPng(benchmark::State &state) {
  if (!rig->ok) {
    state.SkipWithError("the program did not come up");
    return;
  }
  const int pause = int(state.range(0));
  QDir saved(rig->home.filePath(QStringLiteral("saved")));
  const QStringList pngs{QStringLiteral("*.png")};
  QThread::msleep(pause);
  const QByteArray desktop = watchedPixels();
  std::vector<double> times;
  for (auto _ : state) {
    key(kControl, true);
    key(kShift, true);
    QElapsedTimer t;
    t.start();
    key(kDigit3, true);
    const bool frozen = waitUntil([&] {
      const xcb_window_t overlay = overlayWindow();
      if (overlay == XCB_NONE) return false;
      const QByteArray now = watchedPixels(overlay);
      return !now.isEmpty() && now != desktop;
    }, 10000);
    key(kDigit3, false);
    key(kShift, false);
    if (!frozen) {
      key(kControl, false);
      state.SkipWithError("the frozen overlay never appeared");
      return;
    }
    key(kS, true);
    key(kS, false);
    key(kControl, false);
    const bool written = waitUntil([&] { return !saved.entryList(pngs, QDir::Files).isEmpty(); }, 10000);
    const double seconds = t.nsecsElapsed() / 1e9;
    if (!written) {
      QProcess::execute(QStringLiteral("cat"), {rig->home.filePath(QStringLiteral("out.log"))});
      state.SkipWithError("no PNG file was saved");
      return;
    }
    state.SetIterationTime(seconds);
    times.push_back(seconds * 1000);
    if (!waitUntil([&] { return overlayWindow() == XCB_NONE; }, 10000)) {
      state.SkipWithError("the overlay stayed after the save");
      return;
    }
    for (const QString &name : saved.entryList(pngs, QDir::Files)) saved.remove(name);
    QThread::msleep(pause);
  }
  state.counters["median_ms"] = median(times);
  state.counters["max_ms"] = times.empty() ? -1 : *std::max_element(times.begin(), times.end());
}

// `frambo capture area` with the copy running, exec to exit: what a key
// binding costs before the copy even hears of it. Spawned straight (no
// QProcess), timed to its reaping; the overlay it asks for is closed between
// runs.
void BM_ForwardedCommand(benchmark::State &state) {
  if (!rig->ok) {
    state.SkipWithError("the program did not come up");
    return;
  }
  const QByteArray program = QFile::encodeName(rig->programPath);
  std::vector<QByteArray> environment;
  for (const QString &entry : rig->env.toStringList()) environment.push_back(entry.toLocal8Bit());
  std::vector<char *> envp;
  for (QByteArray &entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char capture[] = "capture", area[] = "area";
  char *argv[] = {const_cast<char *>(program.constData()), capture, area, nullptr};
  std::vector<double> times;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    pid_t child = 0;
    if (posix_spawn(&child, program.constData(), nullptr, nullptr, argv, envp.data()) != 0) {
      state.SkipWithError("cannot start the program");
      return;
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = t.nsecsElapsed() / 1e9;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the command did not end with status 0");
      return;
    }
    state.SetIterationTime(seconds);
    times.push_back(seconds * 1000);
    if (!waitUntil([] { return overlayWindow() != XCB_NONE; }, 10000)) {
      state.SkipWithError("the running copy mapped no overlay");
      return;
    }
    QThread::msleep(300);
    key(kEscape, true);
    key(kEscape, false);
    if (!waitUntil([] { return overlayWindow() == XCB_NONE; }, 10000)) {
      state.SkipWithError("Esc did not close the overlay");
      return;
    }
    QThread::msleep(500);
  }
  state.counters["median_ms"] = median(times);
  state.counters["max_ms"] = times.empty() ? -1 : *std::max_element(times.begin(), times.end());
}

// 3 s apart first: the program's first capture since start is among them.
BENCHMARK(BM_ShortcutToOverlayFrame)
    ->Name("area_3s_apart")->Args({kDigit4, 3000})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ShortcutToOverlayFrame)
    ->Name("frozen_screen_3s_apart")->Args({kDigit3, 3000})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ScreenToSavedPng)->Name("screen_saved_3s_apart")->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ShortcutToOverlayFrame)
    ->Name("frozen_screen_300ms_apart")->Args({kDigit3, 300})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ShortcutToOverlayFrame)
    ->Name("area_300ms_apart")->Args({kDigit4, 300})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ForwardedCommand)->Name("command_capture_area_forwarded")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char **argv) {
  // The desktop image is drawn offscreen; the program gets the real display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  setUp();
  benchmark::RunSpecifiedBenchmarks();
  tearDown();
  benchmark::Shutdown();
  return 0;
}
