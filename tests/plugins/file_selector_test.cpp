#include "plugins/file_selector/qt_file_selector.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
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

}  // namespace
}  // namespace frambo
