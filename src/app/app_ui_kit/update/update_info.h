#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace frambo {

// The stores an offer can come from, in this order.
enum class AppStoreKind { play, appGallery, appStore, macAppStore, microsoftStore };

using NotesByLocale = QMap<QString, QStringList>;

// One offered version. Offers are shared as pointers and compared by
// identity: two checks that find the same version give two offers.
struct UpdateInfo {
  QString version;
  std::optional<AppStoreKind> store;
  bool isDebugOffer = false;
  qint64 build = 0;
  bool beta = false;
  QUrl page;
  QStringList notes;
  NotesByLocale notesByLocale;
  std::optional<QString> date;
  // Kept and stored only; the host's updater does the downloading.
  std::optional<QUrl> url;
  std::optional<qint64> size;
  std::optional<QString> sha256;

  QString displayVersion() const;
  // The lines for that language, else the English ones, else `notes`.
  QStringList notesFor(const QString &languageCode) const;
};

using UpdateInfoPtr = std::shared_ptr<const UpdateInfo>;

}  // namespace frambo
