#pragma once

#include <QString>
#include <QStringList>

namespace frambo {

// The folders the freedesktop.org lookup of "which applications open this
// type" reads, each list most important first.
struct MimeAppFolders {
  QStringList config;    // $XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS
  QStringList data;      // $XDG_DATA_HOME, then $XDG_DATA_DIRS
  QStringList desktops;  // $XDG_CURRENT_DESKTOP's names, lower case

  static MimeAppFolders fromEnvironment();
};

// Ids of the desktop entries that open `mimeType`, as a file manager offers
// them: the defaults of the mimeapps.list files first, then their added
// associations, then every entry whose own MimeType= lists the type (or a
// type it is a kind of), folder by folder; what a mimeapps.list removes is
// left out. Only entries a menu may show: applications, not hidden, not
// kept from this desktop, whose TryExec program is there. Reads the
// folders themselves, so an entry no type cache lists yet is found too.
QStringList applicationsOpening(const QString &mimeType, const MimeAppFolders &folders);

}  // namespace frambo
