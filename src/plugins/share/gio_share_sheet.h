#pragma once

#include "plugins/share/share_sheet.h"

#include <QString>
#include <QStringList>

namespace frambo {

// A chooser of the installed applications registered for the file's type
// (GIO's application registry), placed at the anchor.
class GioShareSheet : public ShareSheet {
 public:
  QCoro::Task<bool> shareFile(QString path, QString mimeType, Rect anchor) override;

  // Ids of the desktop entries that open the type and may be shown.
  static QStringList applicationsFor(const QString &mimeType);
  // Starts the application of that id, one of applicationsFor(mimeType),
  // with the file; throws StateError.
  static void launch(const QString &desktopId, const QString &mimeType, const QString &path);
};

}  // namespace frambo
