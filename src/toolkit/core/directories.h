#pragma once

#include <QString>

namespace frambo {

// The standard directories, created on first use. Both follow the
// environment at each call (XDG_DATA_HOME, TMPDIR), which tests rely on.
class Directories {
 public:
  // Private to the user (0700), tightened when an earlier run left it open.
  static QString applicationSupport();
  static QString temporary();
};

// Captures, the log and the preferences are the user's alone, whatever the
// umask: folders 0700, files 0600.
inline constexpr unsigned kPrivateFolderMode = 0700;
inline constexpr unsigned kPrivateFileMode = 0600;

// Creates the folder and its missing parents as 0700 and sets an existing
// one to 0700. A link is left as it is. False when it is not a folder then.
bool ensurePrivateFolder(const QString &path);

// Sets a regular file (never through a link) to 0600; false when it is not
// one or cannot be changed.
bool restrictFileToOwner(const QString &path);

}  // namespace frambo
