#include "plugins/file_selector/dialog_start_folder.h"
#include "plugins/file_selector/portal_file_chooser.h"
#include "plugins/file_selector/qt_file_selector.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

QFileDialog *shownDialog() {
  for (QWidget *w : QApplication::topLevelWidgets()) {
    if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) return d;
  }
  return nullptr;
}

// Runs the events as the application's own loop does, deferred deletions
// included, until the task is done, or gives up after a while: an answer
// that never comes is the fault looked for here.
template <typename T>
std::optional<T> settle(QCoro::Task<T> &task) {
  QElapsedTimer clock;
  clock.start();
  while (!task.isReady() && clock.elapsed() < 3000) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  if (!task.isReady()) return std::nullopt;
  return QCoro::waitFor(std::move(task));
}

// The dialog answers each call as the user left it, and every call opens
// one, however the one before it was left: by the name field's Enter, by
// accept, or by Cancel.
TEST(QtFileSelector, AnswersEveryDialogAndOpensTheNextOne) {
  const QString dir = testing::currentTestRoot + QStringLiteral("/Logs");
  ASSERT_TRUE(QDir().mkpath(dir));
  QtFileSelector selector;
  const QList<FileTypeGroup> types{{QStringLiteral("Log"), {QStringLiteral("log")}}};
  struct Case {
    const char *leave;
    std::optional<QString> answer;
  };
  const Case cases[] = {
      {"enter", dir + QStringLiteral("/app.log")},
      {"accept", dir + QStringLiteral("/app.log")},
      {"cancel", std::nullopt},
      {"enter", dir + QStringLiteral("/app.log")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.leave);
    auto task = selector.getSaveLocation(QStringLiteral("app"), dir, types);
    QFileDialog *dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    if (QByteArray(c.leave) == "enter") {
      auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name->text(), QStringLiteral("app"));
      QTest::keyClick(name, Qt::Key_Return);
    } else if (QByteArray(c.leave) == "accept") {
      static_cast<QDialog *>(dialog)->accept();
    } else {
      dialog->reject();
    }
    const auto answer = settle(task);
    ASSERT_TRUE(answer.has_value()) << "the dialog left by " << c.leave << " gave no answer";
    EXPECT_EQ(*answer, c.answer);
    EXPECT_EQ(shownDialog(), nullptr);
  }
}

// The folder a dialog opens in: the last one saved to while it is a
// folder, else Pictures where it exists, else home; never the working
// folder, whatever the caller gives.
TEST(DialogStartFolder, LastFolderElsePicturesElseHome) {
  const QString root = testing::currentTestRoot + QStringLiteral("/start");
  const QString last = root + QStringLiteral("/Saved here");
  const QString pictures = root + QStringLiteral("/Pictures");
  const QString home = root + QStringLiteral("/home");
  const QString file = root + QStringLiteral("/a file");
  for (const QString &dir : {last, pictures, home}) ASSERT_TRUE(QDir().mkpath(dir));
  QFile plain(file);
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  struct Case {
    const char *what;
    std::optional<QString> preferred;
    QString pictures;
    QString expected;
  };
  const Case cases[] = {
      {"the last folder", last, pictures, last},
      {"the last folder, written untidily", root + QStringLiteral("//Saved here/"), pictures, last},
      {"no last folder", std::nullopt, pictures, pictures},
      {"the last folder gone", root + QStringLiteral("/gone"), pictures, pictures},
      {"the last folder a file now", file, pictures, pictures},
      {"a relative last folder", QStringLiteral("."), pictures, pictures},
      {"an empty last folder", QString(), pictures, pictures},
      {"no Pictures folder", std::nullopt, root + QStringLiteral("/No pictures"), home},
      {"Pictures a file", std::nullopt, file, home},
      {"no Pictures named", std::nullopt, QString(), home},
      {"a relative Pictures", std::nullopt, QStringLiteral("start/Pictures"), home},
      {"nothing but home", root + QStringLiteral("/gone"), QString(), home},
  };
  // A relative path would resolve against this folder.
  const QString working = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(testing::currentTestRoot));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dialogStartFolder(c.preferred, c.pictures, home), c.expected);
  }
  QDir::setCurrent(working);
}

// Qt's dialog without a folder from the caller opens in the session's
// Pictures folder, and in home without one, not where the program was
// started.
TEST(QtFileSelector, OpensInPicturesElseHomeNotTheWorkingFolder) {
  const QString home = QDir::homePath();
  const QString pictures = home + QStringLiteral("/Bilder");
  ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.config")));
  QFile dirs(home + QStringLiteral("/.config/user-dirs.dirs"));
  ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
  dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  dirs.close();
  const QString working = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QStringLiteral("/")));
  QtFileSelector selector;
  const QList<FileTypeGroup> types{{QStringLiteral("PNG"), {QStringLiteral("png")}}};
  for (const bool withPictures : {true, false}) {
    SCOPED_TRACE(withPictures ? "with Pictures" : "without Pictures");
    if (withPictures) {
      ASSERT_TRUE(QDir().mkpath(pictures));
    } else {
      ASSERT_TRUE(QDir(pictures).removeRecursively());
    }
    auto task = selector.getSaveLocation(QStringLiteral("shot.png"), std::nullopt, types);
    QFileDialog *dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), withPictures ? pictures : home);
    dialog->reject();
    const auto answer = settle(task);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);
  }
  QDir::setCurrent(working);
}

TEST(PortalParentWindow, X11WindowIsItsIdInHexadecimal) {
  const struct {
    quint64 id;
    const char *name;
  } cases[] = {{0x1, "x11:1"}, {0x3a00007, "x11:3a00007"}, {0xffffffffULL, "x11:ffffffff"}};
  for (const auto &c : cases) EXPECT_EQ(x11PortalParent(c.id), QLatin1String(c.name)) << c.id;
}

// What the exporter was asked, and how long its export was held.
class RecordingExporter : public WaylandWindowExporter {
 public:
  PortalParentWindow exportWindow(QWindow *window) override {
    asked.append(window);
    return PortalParentWindow(QStringLiteral("wayland:handle-%1").arg(asked.size()), exported);
  }
  QList<QWindow *> asked;
  std::shared_ptr<int> exported = std::make_shared<int>();
};

// A dialog belongs to a window that is up, exported for as long as the
// dialog holds the name; a hidden window (the overlay just closed, which
// Qt still reports as focused) and no window give none, and nothing is
// exported for them.
TEST(PortalParentWindow, ShownWindowIsExportedWhileTheNameIsHeld) {
  PortalFileChooser chooser(QDBusConnection(QStringLiteral("unconnected")), DialogBackend::qt);
  QWindow window;
  EXPECT_EQ(chooser.parentFor(&window).name(), QString()) << "without an exporter";
  auto exporter = std::make_shared<RecordingExporter>();
  chooser.setWaylandExporter(exporter);
  EXPECT_EQ(chooser.parentFor(nullptr).name(), QString());
  EXPECT_EQ(chooser.parentFor(&window).name(), QString()) << "a hidden window";
  EXPECT_TRUE(exporter->asked.isEmpty());

  window.show();
  {
    const PortalParentWindow parent = chooser.parentFor(&window);
    EXPECT_EQ(parent.name(), QStringLiteral("wayland:handle-1"));
    EXPECT_EQ(exporter->asked, QList<QWindow *>{&window});
    EXPECT_EQ(exporter->exported.use_count(), 2) << "the export is held with the name";
  }
  EXPECT_EQ(exporter->exported.use_count(), 1) << "the export outlived the name";
}

}  // namespace
}  // namespace frambo
