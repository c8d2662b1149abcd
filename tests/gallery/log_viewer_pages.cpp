// The log viewer over a store of a few hundred entries.
#include "app/app_log_kit/core/app_logger.h"
#include "app/app_log_kit/ui/app_log_screen.h"
#include "gallery.h"
#include "tests/app/app_log_kit/fake_preferences.h"

#include <QLineEdit>
#include <QTemporaryDir>

namespace frambo::gallery {
namespace {

// Builds the log viewer over invented entries and registers it twice, once plain and once filtered
// and searched. Each build makes a new SampleLog with its own folder, preferences and logger,
// fills the store, and hands the logger to a new screen hosted by pushedPage. Members are
// destroyed in reverse order, so the logger goes before the folder its file sink is pointed at.
struct SampleLog {
  QTemporaryDir dir;
  std::shared_ptr<testing::FakePreferences> prefs = std::make_shared<testing::FakePreferences>();
  std::unique_ptr<AppLogger> logger;
};

AppLogger &sampleLogger(const GalleryContext &c) {
  // Kept for the program's life: the pages outlive their build call.
  static std::vector<std::unique_ptr<SampleLog>> logs;
  // Held by pointer, so when the list grows only pointers move and the logger references given out
  // earlier stay valid.
  auto log = std::make_unique<SampleLog>();
  LogFileSink::Options options;
  options.directoryProvider = [path = log->dir.path()] { return path; };
  log->logger = std::make_unique<AppLogger>([](const LogEntry &) {}, std::make_shared<LogFileSink>(options),
                                            QHash<QString, std::shared_ptr<LogFileSink>>{},
                                            [p = log->prefs] { return p; });
  // Labels and messages are paired by index: both hold six items, and the loop below takes i % 6
  // from each.
  const char *const labels[] = {"capture", "overlay", "share", "update", "hotkey", "app"};
  const QString messages[] = {
      c.text("Captured the screen in 42 ms", "تم التقاط الشاشة في 42 مللي ثانية"),
      c.text("Overlay shown on display :0", "ظهرت الطبقة على الشاشة :0"),
      c.text("Shared a PNG to the mail program, which took a while to answer and then accepted it",
             "تمت مشاركة صورة PNG مع برنامج البريد الذي تأخر في الرد ثم قبلها"),
      c.text("Update check failed: connection refused", "فشل التحقق من التحديث: رُفض الاتصال"),
      c.text("Hotkey Ctrl+Shift+4 registered", "تم تسجيل الاختصار Ctrl+Shift+4"),
      c.text("Settings saved", "تم حفظ الإعدادات"),
  };
  LogEntries entries;
  const QDateTime start(QDate(2024, 3, 5), QTime(9, 0));
  for (int i = 0; i < 300; ++i) {
    // Entry 7 has the label overlay, level (21 + 7 / 6) % 4 = 2 and a time 679 seconds after nine,
    // 09:11:19. The i / 6 term moves the level on each round: the capture message gets levels 0,
    // 3, 2, 1 in turn, so every message appears at all four.
    entries.append(LogEntry(labels[i % 6], AppLogLevel((i * 3 + i / 6) % 4), messages[i % 6],
                            {.time = LogTime::fromDateTime(start.addSecs(i * 97), (i * 37) % 1000)}));
  }
  log->logger->store().addAll(entries);
  logs.push_back(std::move(log));
  return *logs.back()->logger;
}

AppLogTexts sampleTexts(const GalleryContext &c) {
  AppLogTexts t;
  t.title = c.text("App log", "سجل التطبيق");
  t.searchHint = c.text("Search in log", "البحث في السجل");
  t.allLabels = t.allLevels = c.text("All", "الكل");
  t.levelDebug = c.text("Debug", "تصحيح");
  t.levelInfo = c.text("Info", "معلومات");
  t.levelWarnings = c.text("Warnings", "تحذيرات");
  t.levelErrors = c.text("Errors", "أخطاء");
  t.empty = c.text("No entries", "لا توجد إدخالات");
  t.newestFirst = c.text("Newest first", "الأحدث أولاً");
  t.oldestFirst = c.text("Oldest first", "الأقدم أولاً");
  t.entriesTitle = c.text("Entries", "الإدخالات");
  t.loggingOff = c.text("Logging off", "التسجيل متوقف");
  t.share = c.text("Share", "مشاركة");
  return t;
}

AppLogScreen *sampleScreen(const GalleryContext &c) {
  AppLogger &logger = sampleLogger(c);
  // These preferences belong to the screen and are separate from the logger's. The lambda below
  // holds them, so they live as long as the services do.
  auto prefs = std::make_shared<testing::FakePreferences>();
  AppLogScreenServices services{.fileSelector = [] { return nullptr; },
                                .clipboard = [] { return nullptr; },
                                .preferences = [prefs] { return prefs; },
                                .now = [] { return QDateTime::currentDateTime(); }};
  return new AppLogScreen(logger, AppLogScreenDelegate{.fileStem = "frambo-log"}, sampleTexts(c),
                          QStringList{"app", "capture", "overlay", "share"}, services);
}

}  // namespace

FRAMBO_GALLERY_PAGES(log_viewer) {
  addGalleryPage({QStringLiteral("log_viewer"), 420, [](const GalleryContext &c) -> QWidget * {
                    return pushedPage(sampleScreen(c));
                  },
                  720});
  addGalleryPage({QStringLiteral("log_viewer_filtered"), 300, [](const GalleryContext &c) -> QWidget * {
                    AppLogScreen *screen = sampleScreen(c);
                    // Filter and search are set while building, so the screen already has them
                    // when it is pushed. Only the levels are named in the copy.
                    screen->setFilter(screen->filter().copyWith(
                        {.levels = QList<AppLogLevel>{AppLogLevel::warning, AppLogLevel::error}}));
                    screen->toggleSearch();
                    // PNG stands in both the English and the Arabic share message, so one search
                    // text serves both languages.
                    screen->searchField()->setText(QStringLiteral("PNG"));
                    return pushedPage(screen);
                  },
                  560});
}

}  // namespace frambo::gallery
