#include "toolkit/core/debug_print.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <mutex>

namespace frambo {
namespace {

std::mutex &hookMutex() {
  static std::mutex m;
  return m;
}

DebugPrintHook &hookSlot() {
  static DebugPrintHook hook = debugPrintToStderr;
  return hook;
}

// A hook that prints through Qt (or fails and makes Qt print) must not come
// back into the handler on the same thread.
thread_local bool inQtHandler = false;

QString qtLine(QtMsgType type, const QString &msg) {
  switch (type) {
    case QtDebugMsg: return QStringLiteral("[qt] ") + msg;
    case QtInfoMsg: return QStringLiteral("[qt] ") + msg;
    case QtWarningMsg: return QStringLiteral("[qt] warning: ") + msg;
    case QtCriticalMsg: return QStringLiteral("[qt] error: ") + msg;
    case QtFatalMsg: return QStringLiteral("[qt] fatal: ") + msg;
  }
  return msg;
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &msg) {
  const QString line = qtLine(type, msg);
  if (type == QtFatalMsg || inQtHandler) {
    debugPrintToStderr(line);
    if (type == QtFatalMsg) std::abort();
    return;
  }
  QCoreApplication *app = QCoreApplication::instance();
  // A warning or error may be Qt's last word: its event threads end the
  // process right after one (the display connection broke), before a line
  // queued for the UI thread would ever be printed. Those are printed at
  // once, from the thread they come from; the hooks may be called from any
  // thread.
  const bool atOnce = type == QtWarningMsg || type == QtCriticalMsg;
  if (!app || atOnce || QThread::currentThread() == app->thread()) {
    inQtHandler = true;
    debugPrint(line);
    inQtHandler = false;
    return;
  }
  QMetaObject::invokeMethod(app, [line] {
    inQtHandler = true;
    debugPrint(line);
    inQtHandler = false;
  }, Qt::QueuedConnection);
}

}  // namespace

void debugPrintToStderr(const QString &line) {
  const QByteArray bytes = line.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void debugPrint(const QString &line) {
  DebugPrintHook hook;
  {
    std::lock_guard lock(hookMutex());
    hook = hookSlot();
  }
  if (hook) hook(line);
}

DebugPrintHook setDebugPrintHook(DebugPrintHook hook) {
  std::lock_guard lock(hookMutex());
  DebugPrintHook previous = std::move(hookSlot());
  hookSlot() = std::move(hook);
  return previous;
}

void installQtMessageHandler() { qInstallMessageHandler(qtMessageHandler); }

}  // namespace frambo
