#pragma once

#include "host/host_services.h"
#include "host/window_list.h"

#include <QSet>

namespace frambo {

// Can this program read other applications' window titles? true: one
// shows a title; false: other windows exist and none shows one; none: no
// other application's ordinary window is on screen. Windows of this
// process and of the system's dock and window server never count.
std::optional<bool> windowNamesVisible(const std::optional<QList<WindowRecord>> &windows, qint64 ownPid);

// Whether any on-screen window, in any layer, belongs to one of the
// permission prompt's processes.
bool isPromptVisible(const QSet<qint64> &promptPids, const std::optional<QList<WindowRecord>> &windows);

}  // namespace frambo
