/*
 * Drives the save dialog, the clipboard and the application launcher through the running Qt
 * application and GLib. Each plug-in call is started first, then the test plays the user or waits
 * for the outside effect, and only then checks the result. The share test leaves its script,
 * desktop entry and marker file under the temporary and data folders it reads from the
 * environment.
 */
#include "plugins/clipboard/qt_text_clipboard.h"
#include "plugins/file_selector/qt_file_selector.h"
#include "plugins/share/gio_share_sheet.h"
#include "tests/support/await.h"
#include "toolkit/core/errors.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QTest>
#include <glib.h>
#include <gtest/gtest.h>

namespace frambo {
namespace {

// Polls for about two seconds (200 rounds of 10 ms). The wait runs the event loop, which lets the
// dialog appear; a null return means it never did, so callers check before using it.
QFileDialog *openDialog() {
  for (int i = 0; i < 200; ++i) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
      if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) return d;
    }
    QTest::qWait(10);
  }
  return nullptr;
}

TEST(QtFileSelector, AppliesTheSuffixAndCancels) {
  const QString dir = QDir::temp().absolutePath();
  QtFileSelector selector;
  const QList<FileTypeGroup> types{{QStringLiteral("PNG"), {QStringLiteral("png")}}};
  // The task is held, not awaited: awaiting here would block on a dialog that nobody has answered
  // yet.
  auto chosen = selector.getSaveLocation(QStringLiteral("shot.png"), dir, types);
  QFileDialog *dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("png"));
  // Canonical paths are compared because the temporary folder may be reached through a symbolic
  // link.
  EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir).canonicalPath());
  dialog->selectFile(QDir(dir).filePath(QStringLiteral("typed")));
  // QFileDialog keeps accept() protected, so it is invoked by name. The typed name has no suffix,
  // which makes the dialog add its default one: "typed" becomes "typed.png".
  QMetaObject::invokeMethod(dialog, "accept");
  const auto path = testing::await(std::move(chosen));
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(QFileInfo(*path).fileName(), QStringLiteral("typed.png"));

  auto cancelled = selector.getSaveLocation(QStringLiteral("shot.png"), dir, types);
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  EXPECT_FALSE(testing::await(std::move(cancelled)).has_value());
}

TEST(QtTextClipboard, PutsPlainText) {
  QtTextClipboard clipboard;
  testing::await(clipboard.setText(QStringLiteral("/p/a.png")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/p/a.png"));
}

// A desktop entry in the test's own data folder, registered for a made-up
// type by its own MimeType= line, whose program records the file it was
// started with.
TEST(GioShareSheet, FindsAndStartsTheApplicationsOfAType) {
  const QString root = QDir::temp().absolutePath();
  const QString marker = root + QStringLiteral("/launched");
  const QString script = root + QStringLiteral("/record.sh");
  {
    // The block closes the file before the script is launched; the text must be flushed, and Linux
    // refuses to execute a file still open for writing.
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(marker).toUtf8());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  // GLib reads the data folders once per process; a repeated run would look
  // in an earlier test's folder.
  if (QString::fromUtf8(g_get_user_data_dir()) != dataHome) GTEST_SKIP() << "GLib already read another data folder";
  const QString apps = dataHome + QStringLiteral("/applications");
  QDir().mkpath(apps);
  {
    QFile f(apps + QStringLiteral("/frambo-test-viewer.desktop"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only %1 is filled in by arg(). %f stays in the entry as the field code that the launcher
    // replaces with the file.
    f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Test Viewer\nExec=%1 %f\n"
                           "MimeType=application/x-frambo-test;\n").arg(script).toUtf8());
  }
  // No type cache beside it (update-desktop-database never ran there): the
  // entry's own MimeType= line is enough.
  QFile::remove(apps + QStringLiteral("/mimeinfo.cache"));
  const QStringList ids = GioShareSheet::applicationsFor(QStringLiteral("application/x-frambo-test"));
  ASSERT_TRUE(ids.contains(QStringLiteral("frambo-test-viewer.desktop"))) << ids.join(QLatin1Char(',')).toStdString();

  const QString file = root + QStringLiteral("/shot.png");
  GioShareSheet::launch(QStringLiteral("frambo-test-viewer.desktop"), QStringLiteral("application/x-frambo-test"), file);
  // The script runs as its own process, so its marker is polled for up to five seconds.
  QElapsedTimer waited;
  waited.start();
  while (!QFile::exists(marker) && waited.elapsed() < 5000) QTest::qWait(20);
  QFile recorded(marker);
  ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(recorded.readAll()), file);

  EXPECT_THROW(GioShareSheet::launch(QStringLiteral("absent.desktop"), QStringLiteral("application/x-frambo-test"), file),
               StateError);
  // Here the failure arrives through the task, unlike launch() above, which throws directly.
  GioShareSheet sheet;
  EXPECT_TRUE(testing::failureOf(sheet.shareFile(file, QStringLiteral("application/x-nothing-opens-this"), Rect{})));
}

}  // namespace
}  // namespace frambo
