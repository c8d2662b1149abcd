/*
 * Decides whether the program runs as a store build and, if so, creates the store's update
 * provider. The answer comes from one replaceable recogniser, which by default looks for a receipt
 * folder near the executable.
 */
#include "app/app_ui_kit/update/update_distribution.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace frambo {

namespace {

bool _runningFromStore() {
  const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
  // An unresolvable path comes back empty and counts as a direct build.
  return !executable.isEmpty() && isMacAppStoreBundle(executable);
}

StoreBuildRecogniser &_recogniser() {
  static StoreBuildRecogniser recogniser = _runningFromStore;
  return recogniser;
}

}  // namespace

bool isMacAppStoreBundle(const QString &executablePath) {
  // For X.app/Contents/MacOS/X this starts in MacOS, steps up to Contents and looks for
  // Contents/_MASReceipt.
  QDir contents = QFileInfo(executablePath).dir();
  if (!contents.cdUp()) return false;
  return QFileInfo(contents.filePath(QStringLiteral("_MASReceipt"))).isDir();
}

void setStoreBuildRecogniser(StoreBuildRecogniser recogniser) {
  // An empty function restores the default, as calling an empty one would throw.
  _recogniser() = recogniser ? std::move(recogniser) : StoreBuildRecogniser(_runningFromStore);
}

QCoro::Task<bool> isDirectDistribution() { co_return !_recogniser()(); }

QCoro::Task<std::shared_ptr<StoreUpdateProvider>> detectStoreUpdateProvider(
    StoreIds ids, StoreUpdateApple::LogFn log, HttpLimits limits, StoreUpdateApple::NowMs nowMs) {
  if (co_await isDirectDistribution()) co_return std::shared_ptr<StoreUpdateProvider>();
  co_return std::make_shared<StoreUpdateApple>(std::move(ids), std::move(log), limits, std::move(nowMs));
}

}  // namespace frambo
