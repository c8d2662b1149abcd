/*
 * Lets the user choose a folder, turns the choice into a text that can be stored, and later turns
 * that text back into a path. A pick goes to the portal's chooser or to Qt's dialog, and its reply
 * carries the path with a bookmark. Beginning access decodes a bookmark, compares the recorded
 * folder with the one now at that path, and tells the hooks. At most one folder is held at a time.
 */
#include "host/save_folder_access.h"

#include "plugins/file_selector/dialog_start_folder.h"
#include "toolkit/core/async.h"
#include "toolkit/core/debug_print.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QStringDecoder>
#include <cerrno>
#include <sys/stat.h>

namespace frambo {
namespace {

// First line of each bookmark's data. Resolving compares it exactly, so a changed value makes the
// bookmarks already stored fail as damaged.
constexpr char kMagic[] = "frambo-folder-1";

// Both numbers are needed: an inode number is unique only within its device.
struct Identity {
  quint64 device = 0;
  quint64 inode = 0;
};

// The folder's identity, or none with errno set.
std::optional<Identity> identityOf(const QString &path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder has the identity of the folder it points
  // to.
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  if (!S_ISDIR(st.st_mode)) {
    // stat succeeded here, so errno has to be set by hand for the caller that turns it into text.
    errno = ENOTDIR;
    return std::nullopt;
  }
  return Identity{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
}

// Only a plain absolute path names a folder: a NUL would cut the path short
// at the system call, and control characters have no place in a folder name
// the picker gave.
bool isPlainAbsolutePath(const QString &path) {
  if (!path.startsWith(QLatin1Char('/'))) return false;
  for (const QChar c : path) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  }
  return true;
}

}  // namespace

std::optional<QString> makeFolderBookmark(const QString &path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  if (!isPlainAbsolutePath(absolute)) return std::nullopt;
  const std::optional<Identity> id = identityOf(absolute);
  if (!id) return std::nullopt;
  // Four parts joined by line breaks, for example the magic, 2049, 131 and /home/me/Out. The path
  // comes last so that its start follows from the lengths of the other three.
  const QByteArray payload = QByteArray(kMagic) + '\n' + QByteArray::number(id->device) + '\n' +
                             QByteArray::number(id->inode) + '\n' + absolute.toUtf8();
  return QString::fromLatin1(payload.toBase64());
}

std::optional<ResolvedBookmark> resolveFolderBookmark(const QString &bookmark, bool *badBase64, QString *error) {
  *badBase64 = false;
  const auto decoded =
      QByteArray::fromBase64Encoding(bookmark.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // toLatin1 turns anything beyond Latin-1 into '?', which is outside the
  // alphabet too. An empty text is valid Base64: it fails below, as data
  // that names no folder.
  if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
    *badBase64 = true;
    return std::nullopt;
  }
  const QList<QByteArray> parts = decoded.decoded.split('\n');
  bool deviceOk = false;
  bool inodeOk = false;
  // The path is everything after the third line break: it may hold
  // line breaks itself.
  const qsizetype header = parts.size() >= 4 ? parts[0].size() + parts[1].size() + parts[2].size() + 3 : 0;
  const Identity saved = parts.size() >= 4 ? Identity{parts[1].toULongLong(&deviceOk), parts[2].toULongLong(&inodeOk)}
                                           : Identity{};
  // Checked before the path is used: too few parts, another first line or a number that does not
  // parse all end here.
  if (parts.size() < 4 || parts[0] != kMagic || !deviceOk || !inodeOk) {
    *error = QStringLiteral("The bookmark data is damaged.");
    return std::nullopt;
  }
  // Stateless makes a UTF-8 sequence cut off at the end count as an error instead of being kept
  // for a next call.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // With device 2049 and inode 131 the header is 15 + 4 + 3 characters and 3 line breaks, so the
  // path starts at byte 25.
  const QString path = utf8.decode(decoded.decoded.mid(header));
  if (utf8.hasError() || !isPlainAbsolutePath(path)) {
    *badBase64 = true;
    return std::nullopt;
  }
  const std::optional<Identity> now = identityOf(path);
  if (!now) {
    *error = qt_error_string(errno);
    return std::nullopt;
  }
  // A differing identity is no failure: the path still comes back, marked stale. Saved as 2049/131
  // and found as 2049/140, it is another folder under the same name.
  return ResolvedBookmark{path, now->device != saved.device || now->inode != saved.inode};
}

void QtFolderPicker::open(const std::optional<QString> &initialDirectory,
                          std::function<void(const std::optional<QString> &)> done) {
  auto *dialog = new QFileDialog;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setModal(false);
  dialog->setDirectory(dialogStartFolder(initialDirectory));
  // Shared by both handlers below. The dialog deletes itself on closing, so destroyed also follows
  // a normal finish, and the flag keeps that from answering twice.
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done, answered](int result) {
    if (*answered) return;
    *answered = true;
    const QStringList chosen = dialog->selectedFiles();
    if (result == QDialog::Accepted && !chosen.isEmpty()) {
      done(chosen.first());
    } else {
      done(std::nullopt);
    }
  });
  // Closed without an answer (the application quitting): still one reply.
  QObject::connect(dialog, &QObject::destroyed, [done, answered] {
    if (*answered) return;
    *answered = true;
    done(std::nullopt);
  });
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

void PortalFolderPicker::open(const std::optional<QString> &initialDirectory,
                              std::function<void(const std::optional<QString> &)> done) {
  // Returns at once; the answer comes when the desktop's chooser closes.
  detach(_open(initialDirectory, std::move(done)));
}

// The parameters are taken by value because the coroutine outlives the call: references could
// dangle after the first co_await. The picker itself must also still exist when it resumes.
QCoro::Task<> PortalFolderPicker::_open(std::optional<QString> initialDirectory,
                                        std::function<void(const std::optional<QString> &)> done) {
  if (co_await portal_->offered()) {
    // Qt's own title for its folder dialog, so both read alike.
    // Held until the answer: the desktop finds the window by it meanwhile.
    const PortalParentWindow parent = portal_->parentFor(QGuiApplication::focusWindow());
    const PortalResponse response = co_await portal_->chooseFolder(parent.name(), QFileDialog::tr("Find Directory"),
                                                                   dialogStartFolder(initialDirectory));
    // Cancelling is an answer, so it must not reach the fallback, which would show a second dialog
    // to a user who just closed one.
    if (response.code == PortalResponse::kCancelled) {
      done(std::nullopt);
      co_return;
    }
    if (const std::optional<QString> path = PortalFileChooser::chosenPath(response)) {
      done(path);
      co_return;
    }
    debugPrint(QStringLiteral("[save] the desktop's folder chooser ") +
               (response.succeeded() ? QStringLiteral("chose no local folder") : response.describe()) +
               QStringLiteral(": Qt's dialog instead"));
  }
  // Reached without a portal, or when its response held no usable path. No path to this line has
  // called done, so it can be moved on.
  fallback_->open(initialDirectory, std::move(done));
}

void BookmarkSaveFolder::pick(const std::optional<QString> &initialDirectory, ReplyCallback reply) {
  picker_->open(initialDirectory, [reply = std::move(reply)](const std::optional<QString> &path) {
    // A cancelled pick is answered with an empty reply, not an error.
    if (!path) {
      reply(HostReply::of({}));
      return;
    }
    ChannelValue::Map map{{QStringLiteral("path"), *path}};
    // The bookmark is optional: if the folder cannot be examined, the reply still carries the path
    // alone.
    if (const std::optional<QString> bookmark = makeFolderBookmark(*path)) {
      map.insert(QStringLiteral("bookmark"), *bookmark);
    }
    reply(HostReply::of(std::move(map)));
  });
}

void BookmarkSaveFolder::beginAccess(const std::optional<QString> &bookmark, ReplyCallback reply) {
  // Starts as true so that a call without a bookmark, which skips resolving, is answered as
  // bad_bookmark.
  bool badBase64 = true;
  QString error;
  const std::optional<ResolvedBookmark> resolved =
      bookmark ? resolveFolderBookmark(*bookmark, &badBase64, &error) : std::nullopt;
  if (!resolved) {
    reply(badBase64 ? HostReply::error(QStringLiteral("bad_bookmark"))
                    : HostReply::error(QStringLiteral("unresolved"), error));
    return;
  }
  // Only after the new bookmark has resolved, so a failed call leaves the current access in place.
  // It must precede the assignment to accessed_, or the old folder's stop would be lost.
  endAccess();
  hooks_->start(resolved->path);
  accessed_ = resolved->path;
  ChannelValue::Map map{{QStringLiteral("path"), resolved->path}, {QStringLiteral("stale"), resolved->stale}};
  // The fresh bookmark records the folder now at the path, so the caller can replace the old one
  // and the next resolve is no longer stale.
  if (resolved->stale) {
    if (const std::optional<QString> fresh = makeFolderBookmark(resolved->path)) {
      map.insert(QStringLiteral("bookmark"), *fresh);
    }
  }
  reply(HostReply::of(std::move(map)));
}

void BookmarkSaveFolder::endAccess() {
  // Stops only what was started. Clearing accessed_ afterwards makes a repeated call do nothing,
  // so each start gets no more than one stop.
  if (accessed_) hooks_->stop(*accessed_);
  accessed_.reset();
}

}  // namespace frambo
