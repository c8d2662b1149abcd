/*
 * Stands in for a save folder: a pick yields an empty reply, and an access request yields one of
 * two errors, chosen by whether the bookmark decodes as base64.
 */
#include "host/pending_services.h"

#include <QTimer>

namespace frambo {

void PendingSaveFolder::pick(const std::optional<QString> &, ReplyCallback reply) {
  // The panel's answer always comes on a later turn of the event loop.
  QTimer::singleShot(0, [reply = std::move(reply)] { reply(HostReply::of({})); });
}

void PendingSaveFolder::beginAccess(const std::optional<QString> &bookmark, ReplyCallback reply) {
  // Without the abort option, decoding skips invalid characters and still reports Ok, so a garbled
  // bookmark would end as "unresolved".
  const bool base64 =
      bookmark && !bookmark->isEmpty() &&
      QByteArray::fromBase64Encoding(bookmark->toLatin1(), QByteArray::AbortOnBase64DecodingErrors).decodingStatus ==
          QByteArray::Base64DecodingStatus::Ok;
  if (!base64) {
    reply(HostReply::error(QStringLiteral("bad_bookmark")));
    return;
  }
  reply(HostReply::error(QStringLiteral("unresolved"), QStringLiteral("save folder access is not available")));
}

}  // namespace frambo
