// The log viewer with a full store of 3000 entries: opening it, typing a
// search letter and a new entry arriving, each including the repaint of the
// visible rows (budget: one 16 ms frame each).
#include "app/app_log_kit/core/app_logger.h"
#include "app/app_log_kit/ui/app_log_screen.h"
#include "app/app_log_kit/ui/log_list_model.h"
#include "tests/app/app_log_kit/fake_preferences.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

using namespace frambo;

const char *const kLabels[] = {"app", "capture", "overlay", "share", "hotkey", "update", "window"};
// Each message built from these words contains an "e", the letter that BM_TypeSearchLetter types;
// i = 7, for instance, gives "[app] window grabbed #7". Other words here can change what that
// benchmark measures.
const char *const kWords[] = {"frame", "grabbed", "display", "shelf", "saved", "error while", "retrying", "window"};

// Owns what a log screen works on. Members are destroyed in reverse order, so the logger goes
// before the temporary directory its file sink is pointed at. The benchmarks declare the fixture
// ahead of the screen, so the screen, which is built on the logger, goes first.
struct Fixture {
  QTemporaryDir dir;
  std::shared_ptr<frambo::testing::FakePreferences> prefs = std::make_shared<frambo::testing::FakePreferences>();
  std::unique_ptr<AppLogger> logger;

  Fixture() {
    LogFileSink::Options options;
    // The path is captured by value, so the provider doesn't depend on the local options or on the
    // fixture's address.
    options.directoryProvider = [path = dir.path()] { return path; };
    logger = std::make_unique<AppLogger>([](const LogEntry &) {}, std::make_shared<LogFileSink>(options),
                                         QHash<QString, std::shared_ptr<LogFileSink>>{}, [p = prefs] { return p; });
    LogEntries entries;
    const qint64 start = 1709640000000000;
    // Labels, words and levels cycle with i, so the entries are the same on every run. Entry 5
    // reads "[update] error while shelf #5" and, as a multiple of 5, also gets the long tail.
    for (int i = 0; i < 3000; ++i) {
      QString message = QStringLiteral("[%1] %2 %3 #%4")
                            .arg(kLabels[i % 7], kWords[i % 8], kWords[(i * 7) % 8])
                            .arg(i);
      if (i % 5 == 0) message += QStringLiteral(" with a longer tail of detail that wraps onto a second line");
      // Entries lie 1.5 s apart. The widening to qint64 is needed because the product exceeds a
      // 32-bit int from i = 1432 on.
      entries.append(LogEntry(kLabels[i % 7], AppLogLevel(i % 4), message,
                              {.time = LogTime::fromMicrosecondsSinceEpoch(start + qint64(i) * 1500000)}));
    }
    // Fills the store in one call instead of 3000 calls to logger->add, before any screen exists.
    logger->store().addAll(entries);
  }

  AppLogScreenServices services() const {
    // No file selector or clipboard is supplied, as the benchmarks neither export nor copy. The
    // preferences are the same object the logger was given.
    return {.fileSelector = [] { return nullptr; },
            .clipboard = [] { return nullptr; },
            .preferences = [p = prefs] { return p; },
            .now = [] { return QDateTime::currentDateTime(); }};
  }

  std::unique_ptr<AppLogScreen> open() {
    AppLogTexts texts;
    texts.title = "App log";
    texts.allLabels = texts.allLevels = "All";
    texts.entriesTitle = "Entries";
    texts.newestFirst = "Newest first";
    auto screen = std::make_unique<AppLogScreen>(*logger, AppLogScreenDelegate{.fileStem = "frambo-log"}, texts,
                                                 QStringList{"app", "capture"}, services());
    // This size matches the frame images of the benchmarks, so a paint covers the whole screen
    // widget; change them together.
    screen->resize(420, 760);
    return screen;
  }
};

// A frame as the event loop gives it: pending deletions and layout requests
// first, then the paint.
void paint(QWidget &widget, QImage &frame) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QPainter p(&frame);
  widget.render(&p);
}

void BM_OpenWith3000Entries(benchmark::State &state) {
  Fixture fixture;
  QImage frame(420, 760, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    auto screen = fixture.open();
    screen->show();
    paint(*screen, frame);
    benchmark::DoNotOptimize(frame.bits());
    // Tearing down the screen and handling the events it leaves behind are kept out of the time,
    // and finish before the next screen opens.
    state.PauseTiming();
    screen.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenWith3000Entries)->Unit(benchmark::kMillisecond);

void BM_TypeSearchLetter(benchmark::State &state) {
  Fixture fixture;
  auto screen = fixture.open();
  screen->show();
  screen->toggleSearch();
  QImage frame(420, 760, QImage::Format_ARGB32_Premultiplied);
  bool typed = false;
  for (auto _ : state) {
    // Alternates a letter and no text, so every iteration filters anew.
    screen->searchField()->setText(typed ? QString() : QStringLiteral("e"));
    // The field gets "e", then nothing, then "e" again, so the reported time is the mean of
    // applying the search and clearing it.
    typed = !typed;
    paint(*screen, frame);
    benchmark::DoNotOptimize(frame.bits());
  }
}
BENCHMARK(BM_TypeSearchLetter)->Unit(benchmark::kMillisecond);

void BM_NewEntryArrives(benchmark::State &state) {
  Fixture fixture;
  auto screen = fixture.open();
  screen->show();
  // The refresh that follows an entry, without its 250 ms wait.
  QTimer *refresh = screen->findChild<QTimer *>();
  // With an interval of 0 the timer fires as soon as events are processed. The timer is looked up
  // by type alone, so this relies on the refresh timer being the one findChild returns first.
  refresh->setInterval(0);
  bool reset = false;
  // The wait in the loop ends only on modelReset. A model that announced new entries by row
  // insertions would leave it waiting.
  QObject::connect(screen->model(), &QAbstractItemModel::modelReset, [&] { reset = true; });
  QImage frame(420, 760, QImage::Format_ARGB32_Premultiplied);
  int n = 0;
  for (auto _ : state) {
    // Cleared before the entry is added, so that a reset left from an earlier round can't end the
    // wait early.
    reset = false;
    fixture.logger->add(LogEntry("capture", AppLogLevel::info, QStringLiteral("new frame %1").arg(++n)));
    while (!reset) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    paint(*screen, frame);
    benchmark::DoNotOptimize(frame.bits());
  }
}
BENCHMARK(BM_NewEntryArrives)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  // The platform has to be chosen before QApplication is constructed, which reads it. The log
  // screen is a widget, so this program needs a QApplication and not just a QGuiApplication.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
