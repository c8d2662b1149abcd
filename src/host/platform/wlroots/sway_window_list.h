#pragma once

#include "host/window_list.h"

#include <QByteArray>
#include <QJsonObject>
#include <memory>

namespace frambo {

// Sway's window list from its IPC socket ($SWAYSOCK, `get_tree`), read
// afresh on every call: the visible application windows, the focused one
// first (sway keeps no stacking order beyond focus). Rectangles are the
// compositor's layout, which is Qt's global space on Wayland.
class SwayWindowList : public WindowListSource {
 public:
  // None without $SWAYSOCK.
  static std::unique_ptr<SwayWindowList> open();
  explicit SwayWindowList(QByteArray socketPath) : socketPath_(std::move(socketPath)) {}
  std::optional<QList<WindowRecord>> windows() override;
  std::optional<qint64> frontmostPid() override;

 private:
  std::optional<QJsonObject> tree();
  QByteArray socketPath_;
};

// The windows of a `get_tree` reply, focused first, and the focused one's
// process; none when it is not a tree.
std::optional<QList<WindowRecord>> swayWindowsOf(const QJsonObject &tree, std::optional<qint64> *focusedPid = nullptr);

// The output of sway's focused workspace (`get_workspaces`), or none.
std::optional<QString> swayFocusedOutput(const QByteArray &socketPath);

// One IPC exchange: sends `payload` as message `type` and returns the
// reply's payload, or none when the socket does not answer in time.
std::optional<QByteArray> swayIpc(const QByteArray &socketPath, quint32 type, const QByteArray &payload = {});

}  // namespace frambo
