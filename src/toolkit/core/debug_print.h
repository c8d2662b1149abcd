#pragma once

#include <QString>
#include <functional>

namespace frambo {

// The toolkit's debug output. Every log line of the program goes through
// here; the logging kit replaces the hook to record the lines. Lines may
// come from any thread: a hook is safe to call from any.
using DebugPrintHook = std::function<void(const QString &line)>;

void debugPrint(const QString &line);

// Installs a new hook and returns the one it replaces, so callers can chain.
DebugPrintHook setDebugPrintHook(DebugPrintHook hook);

// The hook that writes to standard error; the initial hook.
void debugPrintToStderr(const QString &line);

// Routes Qt's own messages (qDebug, qWarning, ...) into debugPrint: debug
// and info lines on the UI thread, warnings and errors at once on the thread
// they come from (Qt may end the process right after one). Safe to call more
// than once.
void installQtMessageHandler();

}  // namespace frambo
