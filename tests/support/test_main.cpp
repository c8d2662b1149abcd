// The main of every GoogleTest program: a QApplication on the offscreen
// platform, and fresh HOME, XDG and TMPDIR folders for each test, so that no
// test sees another's files or the real user's.
#include "tests/support/test_env.h"
#include "toolkit/core/application.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QTemporaryDir *rootDir = nullptr;
int testCounter = 0;

void pointEnvironmentAt(const QString &base) {
  const auto set = [&](const char *name, const QString &sub) {
    const QString path = base + QLatin1Char('/') + sub;
    QDir().mkpath(path);
    qputenv(name, QFile::encodeName(path));
  };
  set("HOME", QStringLiteral("home"));
  set("XDG_DATA_HOME", QStringLiteral("home/.local/share"));
  set("XDG_CONFIG_HOME", QStringLiteral("home/.config"));
  set("XDG_CACHE_HOME", QStringLiteral("home/.cache"));
  set("XDG_STATE_HOME", QStringLiteral("home/.local/state"));
  set("TMPDIR", QStringLiteral("tmp"));
  frambo::testing::currentTestRoot = base;
}

class FreshDirectories : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo &) override {
    pointEnvironmentAt(rootDir->path() + QStringLiteral("/t%1").arg(++testCounter));
  }
};

}  // namespace

namespace frambo::testing {
QString currentTestRoot;
}

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  rootDir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/frambo-test-XXXXXX"));
  pointEnvironmentAt(rootDir->path() + QStringLiteral("/t0"));
  frambo::Application app(argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDirectories);
  const int result = RUN_ALL_TESTS();
  delete rootDir;
  return result;
}
