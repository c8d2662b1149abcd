/*
 * Draws two conclusions from a window list the caller supplies: whether other programs' titles can
 * be read, and whether a permission prompt is up. Neither function keeps state or fetches the list
 * itself.
 */
#include "host/screen_permission.h"

#include <QCoreApplication>

namespace frambo {

std::optional<bool> windowNamesVisible(const std::optional<QList<WindowRecord>> &windows, qint64 ownPid) {
  if (!windows || windows->isEmpty()) return std::nullopt;
  static const QStringList systemOwners{QStringLiteral("Dock"), QStringLiteral("Window Server"),
                                        QStringLiteral("WindowServer")};
  int considered = 0;
  for (const WindowRecord &w : *windows) {
    if (!w.ownerPid || *w.ownerPid == ownPid) continue;
    if (w.layer != 0) continue;
    if (!w.ownerName || systemOwners.contains(*w.ownerName)) continue;
    // Counted before the title check, so that an untitled window still turns the final answer from
    // unknown into false.
    ++considered;
    if (w.name && !w.name->isEmpty()) return true;
  }
  if (considered == 0) return std::nullopt;
  return false;
}

bool isPromptVisible(const QSet<qint64> &promptPids, const std::optional<QList<WindowRecord>> &windows) {
  if (promptPids.isEmpty() || !windows) return false;
  for (const WindowRecord &w : *windows) {
    if (w.ownerPid && promptPids.contains(*w.ownerPid)) return true;
  }
  return false;
}

}  // namespace frambo
