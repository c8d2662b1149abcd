/*
 * Queries sway over its IPC socket and turns the JSON replies into window records, the focused
 * window's process id and the focused workspace's output. Each query opens its own connection in
 * swayIpc, sends one framed message and reads one framed reply, so only the socket path is kept
 * between calls. The window list and the frontmost process both come from a fresh tree, which
 * collect walks and swayWindowsOf puts in order. A failed exchange ends as an empty optional,
 * which is distinct from an empty window list.
 */
#include "host/platform/wlroots/sway_window_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace frambo {
namespace {

constexpr quint32 kGetTree = 4;
constexpr char kMagic[] = "i3-ipc";
constexpr size_t kMagicLength = 6;
// The magic is followed by the payload length and the message type, 4 bytes each in host byte
// order: 6 + 8 = 14 bytes.
constexpr size_t kHeader = kMagicLength + 8;
// The compositor answers at once; a stuck one must not hold a capture.
constexpr int kTimeoutMs = 300;

// A stream socket may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
// into an error here instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// The timeout starts anew for each chunk, so it bounds the compositor's silence, not the whole
// reply. A peer that closes early makes recv return 0, which fails; a size of 0 succeeds without
// touching the socket.
bool readAll(int fd, char *data, size_t size) {
  while (size > 0) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kTimeoutMs) <= 0) return false;
    const ssize_t n = recv(fd, data, size, 0);
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Depth first, like sway's own order; floating windows after tiled ones.
void collect(const QJsonObject &node, QList<WindowRecord> &out, std::optional<WindowRecord> &focused) {
  const QString type = node.value(QLatin1String("type")).toString();
  if ((type == QLatin1String("con") || type == QLatin1String("floating_con")) && node.contains(QLatin1String("pid")) &&
      node.value(QLatin1String("visible")).toBool()) {
    const QJsonObject rect = node.value(QLatin1String("rect")).toObject();
    WindowRecord w;
    w.layer = 0;
    w.ownerPid = node.value(QLatin1String("pid")).toInteger();
    w.x = rect.value(QLatin1String("x")).toDouble();
    w.y = rect.value(QLatin1String("y")).toDouble();
    w.width = rect.value(QLatin1String("width")).toDouble();
    w.height = rect.value(QLatin1String("height")).toDouble();
    w.name = node.value(QLatin1String("name")).toString();
    const QString appId = node.value(QLatin1String("app_id")).toString();
    // A missing or null app_id reads as an empty string, and ownerName then keeps its default.
    if (!appId.isEmpty()) w.ownerName = appId;
    // Held apart from the list, so that swayWindowsOf can put it in front without listing it
    // twice.
    if (node.value(QLatin1String("focused")).toBool()) {
      focused = w;
    } else {
      out.append(w);
    }
  }
  for (const char *children : {"nodes", "floating_nodes"}) {
    for (const QJsonValue &child : node.value(QLatin1String(children)).toArray()) collect(child.toObject(), out, focused);
  }
}

}  // namespace

std::optional<QByteArray> swayIpc(const QByteArray &socketPath, quint32 type, const QByteArray &payload) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must be shorter than sun_path, not equal to it: the zeroed address then still holds
  // the terminating NUL after the copy.
  if (socketPath.isEmpty() || size_t(socketPath.size()) >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  // Closes the socket on every return below, failed or not.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) return std::nullopt;
  QByteArray message(kMagic, kMagicLength);
  const quint32 length = quint32(payload.size());
  message.append(reinterpret_cast<const char *>(&length), 4);
  message.append(reinterpret_cast<const char *>(&type), 4);
  message.append(payload);
  if (!sendAll(fd, message.constData(), size_t(message.size()))) return std::nullopt;
  char header[kHeader];
  if (!readAll(fd, header, kHeader) || std::memcmp(header, kMagic, kMagicLength) != 0) return std::nullopt;
  quint32 replyLength = 0;
  std::memcpy(&replyLength, header + kMagicLength, 4);
  // A tree of a few hundred windows is some hundreds of kilobytes.
  if (replyLength > (64u << 20)) return std::nullopt;
  // Left uninitialized because readAll either fills every byte or the reply is dropped.
  QByteArray reply(qsizetype(replyLength), Qt::Uninitialized);
  if (!readAll(fd, reply.data(), replyLength)) return std::nullopt;
  return reply;
}

std::optional<QList<WindowRecord>> swayWindowsOf(const QJsonObject &tree, std::optional<qint64> *focusedPid) {
  if (tree.value(QLatin1String("type")).toString() != QLatin1String("root")) return std::nullopt;
  QList<WindowRecord> rest;
  std::optional<WindowRecord> focused;
  collect(tree, rest, focused);
  // Reset to none when no visible window has the focus, so a caller's old value does not survive.
  if (focusedPid != nullptr) *focusedPid = focused ? focused->ownerPid : std::nullopt;
  if (focused) rest.prepend(*focused);
  return rest;
}

std::optional<QString> swayFocusedOutput(const QByteArray &socketPath) {
  constexpr quint32 kGetWorkspaces = 1;
  const std::optional<QByteArray> reply = swayIpc(socketPath, kGetWorkspaces);
  if (!reply) return std::nullopt;
  // A reply that is not a JSON array gives an empty one here, and the function ends with none.
  for (const QJsonValue &w : QJsonDocument::fromJson(*reply).array()) {
    const QJsonObject o = w.toObject();
    if (o.value(QLatin1String("focused")).toBool()) return o.value(QLatin1String("output")).toString();
  }
  return std::nullopt;
}

std::unique_ptr<SwayWindowList> SwayWindowList::open() {
  const QByteArray path = qgetenv("SWAYSOCK");
  if (path.isEmpty()) return nullptr;
  return std::make_unique<SwayWindowList>(path);
}

std::optional<QJsonObject> SwayWindowList::tree() {
  const std::optional<QByteArray> reply = swayIpc(socketPath_, kGetTree);
  if (!reply) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(*reply);
  if (!doc.isObject()) return std::nullopt;
  return doc.object();
}

std::optional<QList<WindowRecord>> SwayWindowList::windows() {
  const std::optional<QJsonObject> t = tree();
  return t ? swayWindowsOf(*t) : std::nullopt;
}

std::optional<qint64> SwayWindowList::frontmostPid() {
  const std::optional<QJsonObject> t = tree();
  std::optional<qint64> pid;
  if (t) swayWindowsOf(*t, &pid);
  return pid;
}

}  // namespace frambo
