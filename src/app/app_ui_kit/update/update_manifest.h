#pragma once

#include "app/app_ui_kit/update/update_info.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace frambo {

// The offer a version manifest makes to the running build, or none: the
// stable entry, or the beta entry when beta offers are wanted and it is
// newer. Malformed input gives none; never fails.
UpdateInfoPtr parseUpdateManifest(const QString &body, qint64 runningBuild, const QUrl &defaultPage,
                                  bool includeBeta);

// Whether the body is a JSON document whose root is an object. A manifest
// fetch that gets anything else (an HTML error page) fails rather than
// reading as "no update".
bool isManifestObject(const QString &body);

// The stored per-language notes; an empty map for none, empty or malformed text.
NotesByLocale decodeNotesByLocale(const std::optional<QString> &text);
// Their stored form: a JSON object of language code to array of lines.
QString encodeNotesByLocale(const NotesByLocale &notes);

}  // namespace frambo
