#pragma once

#include "host/host_services.h"
#include "host/platform/portal/portal_file_chooser.h"

#include <functional>
#include <memory>

namespace frambo {

// The system's folder chooser. Opens without blocking and answers once,
// later, with the chosen folder's path or none when cancelled.
class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  virtual void open(const std::optional<QString> &initialDirectory,
                    std::function<void(const std::optional<QString> &)> done) = 0;
};

// A non-modal QFileDialog for one directory, raised above other windows,
// opening where dialogStartFolder says.
class QtFolderPicker : public FolderPicker {
 public:
  void open(const std::optional<QString> &initialDirectory,
            std::function<void(const std::optional<QString> &)> done) override;
};

// The desktop portal's folder chooser where the session offers one; the
// `fallback` elsewhere, and where the portal fails to show it.
class PortalFolderPicker : public FolderPicker {
 public:
  PortalFolderPicker(std::shared_ptr<PortalFileChooser> portal, std::unique_ptr<FolderPicker> fallback)
      : portal_(std::move(portal)), fallback_(std::move(fallback)) {}
  void open(const std::optional<QString> &initialDirectory,
            std::function<void(const std::optional<QString> &)> done) override;

 private:
  QCoro::Task<> _open(std::optional<QString> initialDirectory, std::function<void(const std::optional<QString> &)> done);

  std::shared_ptr<PortalFileChooser> portal_;
  std::unique_ptr<FolderPicker> fallback_;
};

// What it means to hold access to a folder. On Linux nothing guards a
// folder beyond its permissions, so the real one does nothing; tests use
// it to see that every start is matched by one stop.
class FolderAccessHooks {
 public:
  virtual ~FolderAccessHooks() = default;
  virtual void start(const QString &) {}
  virtual void stop(const QString &) {}
};

// A folder bookmark: opaque Base64 text that names the folder and the
// file-system object it was (device and inode), so a folder replaced by
// another of the same name resolves as stale.
std::optional<QString> makeFolderBookmark(const QString &path);

struct ResolvedBookmark {
  QString path;
  bool stale = false;
};
// none and `error` set to the system's description when the text names no
// usable folder; `badBase64` when it is not Base64 at all or names no plain
// absolute path (a relative one, or one with NUL or control characters).
std::optional<ResolvedBookmark> resolveFolderBookmark(const QString &bookmark, bool *badBase64, QString *error);

class BookmarkSaveFolder : public SaveFolder {
 public:
  BookmarkSaveFolder(FolderPicker *picker, FolderAccessHooks *hooks) : picker_(picker), hooks_(hooks) {}
  void pick(const std::optional<QString> &initialDirectory, ReplyCallback reply) override;
  void beginAccess(const std::optional<QString> &bookmark, ReplyCallback reply) override;
  void endAccess() override;

  const std::optional<QString> &accessed() const { return accessed_; }

 private:
  FolderPicker *picker_;
  FolderAccessHooks *hooks_;
  std::optional<QString> accessed_;
};

}  // namespace frambo
