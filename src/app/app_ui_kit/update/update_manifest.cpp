/*
 * Turns the text of a version manifest into at most one update offer, and converts release notes
 * to and from their stored JSON text. Parsing goes from _parse to _entryFrom, once for the root as
 * the stable entry and, when wanted, once for its "beta" member; the winner must still beat the
 * running build. The small readers above take a pointer that may be null, so a missing member and
 * one of the wrong type mostly end the same way, as no value. Optional details are dropped singly,
 * while a missing build or version drops its entry.
 */
#include "app/app_ui_kit/update/update_manifest.h"

#include "app/app_ui_kit/update/remote_url.h"

#include <QRegularExpression>
#include <limits>
#include <nlohmann/json.hpp>

namespace frambo {

namespace {

using Json = nlohmann::json;

// The value must already be known to be a string, since get throws on any other type.
QString _text(const Json &value) { return QString::fromStdString(value.get<std::string>()); }

// The result points into the parsed document, so it is valid only while that document lives.
const Json *_member(const Json &object, const char *key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A JSON integer that fits 64 bits; 41.0 is not one.
std::optional<qint64> _integerOf(const Json *value) {
  if (!value) return std::nullopt;
  // Tested first because is_number_integer is also true for unsigned values. 9223372036854775808,
  // one past the qint64 maximum, gives none here instead of wrapping to a negative build.
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
    return static_cast<qint64>(u);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

// Surrounding space and upper case are accepted and normalised; anything but 64 hex digits gives
// no digest, which does not cost the offer.
std::optional<QString> _sha256Of(const Json *value) {
  if (!value || !value->is_string()) return std::nullopt;
  const QString digest = _text(*value).trimmed().toLower();
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
  if (!pattern.match(digest).hasMatch()) return std::nullopt;
  return digest;
}

QStringList _stringsOf(const Json *value) {
  QStringList out;
  if (!value || !value->is_array()) return out;
  for (const Json &element : *value) {
    if (element.is_string()) out << _text(element);
  }
  return out;
}

NotesByLocale _notesByLocaleOf(const Json *value) {
  NotesByLocale out;
  if (!value || !value->is_object()) return out;
  for (auto it = value->begin(); it != value->end(); ++it) {
    const QStringList lines = _stringsOf(&it.value());
    // A language without a single string line is left out, so the map holds no empty lists.
    if (!lines.isEmpty()) out.insert(QString::fromStdString(it.key()), lines);
  }
  return out;
}

std::optional<QString> _nonEmptyText(const Json *value) {
  if (!value || !value->is_string() || value->get_ref<const std::string &>().empty()) return std::nullopt;
  return _text(*value);
}

// Thrown inside the parse to turn the whole manifest into "no offer".
struct Spoiled {};

UpdateInfoPtr _entryFrom(const Json &entry, bool beta, const QUrl &page) {
  const Json *artifacts = _member(entry, "artifacts");
  // Two layouts are read. With an "artifacts" object, build and version sit on the entry and
  // "macos" inside artifacts; otherwise "macos" sits on the entry and carries build and version
  // itself. Date and notes come from the entry in both.
  const bool shapeA = artifacts && artifacts->is_object();
  const Json *macos = _member(shapeA ? *artifacts : entry, "macos");
  if (!macos || !macos->is_object()) return nullptr;
  const Json &holder = shapeA ? entry : *macos;
  const std::optional<qint64> build = _integerOf(_member(holder, "build"));
  const Json *version = _member(holder, "version");
  if (!build || !version || !version->is_string()) return nullptr;

  auto info = std::make_shared<UpdateInfo>();
  info->version = _text(*version);
  info->build = *build;
  info->beta = beta;
  info->page = page;
  const Json *date = _member(entry, "date");
  // "released" stands in only for an absent or null "date"; an empty or non-string "date" gives no
  // date.
  info->date = (!date || date->is_null()) ? _nonEmptyText(_member(entry, "released")) : _nonEmptyText(date);
  if (const Json *url = _member(*macos, "url")) {
    if (url->is_string()) {
      info->url = trustedRemoteUrl(_text(*url));
    } else {
      // A null or numeric "url" in the beta entry therefore discards a good stable offer too,
      // whereas an absent one just leaves url unset.
      throw Spoiled{};
    }
  }
  if (auto size = _integerOf(_member(*macos, "size")); size && *size >= 1) info->size = size;
  info->sha256 = _sha256Of(_member(*macos, "sha256"));
  info->notes = _stringsOf(_member(entry, "notes"));
  info->notesByLocale = _notesByLocaleOf(_member(entry, "notesByLocale"));
  return info;
}

std::optional<Json> _parse(const QString &body) {
  // The false turns parse exceptions off, so bad JSON comes back as a discarded value.
  Json root = Json::parse(body.toStdString(), nullptr, false);
  if (root.is_discarded()) return std::nullopt;
  return root;
}

}  // namespace

bool isManifestObject(const QString &body) {
  const auto root = _parse(body);
  return root && root->is_object();
}

UpdateInfoPtr parseUpdateManifest(const QString &body, qint64 runningBuild, const QUrl &defaultPage,
                                  bool includeBeta) {
  try {
    const auto root = _parse(body);
    if (!root || !root->is_object()) return nullptr;
    QUrl page = defaultPage;
    if (const Json *pageText = _member(*root, "page")) {
      if (!pageText->is_string()) return nullptr;
      // A refused address keeps the default page; only a non-string "page" ends the parse.
      if (auto url = trustedRemoteUrl(_text(*pageText))) page = *url;
    }
    UpdateInfoPtr chosen = _entryFrom(*root, false, page);
    const Json *betaEntry = _member(*root, "beta");
    if (includeBeta && betaEntry && betaEntry->is_object()) {
      if (UpdateInfoPtr beta = _entryFrom(*betaEntry, true, page)) {
        // A tie keeps the stable entry: stable 41 with beta 41 offers stable, with beta 42 the
        // beta.
        if (!chosen || chosen->build < beta->build) chosen = beta;
      }
    }
    if (chosen && chosen->build > runningBuild) return chosen;
    return nullptr;
  } catch (...) {
    return nullptr;
  }
}

NotesByLocale decodeNotesByLocale(const std::optional<QString> &text) {
  if (!text || text->isEmpty()) return {};
  const auto root = _parse(*text);
  if (!root) return {};
  return _notesByLocaleOf(&*root);
}

QString encodeNotesByLocale(const NotesByLocale &notes) {
  Json object = Json::object();
  for (auto it = notes.constBegin(); it != notes.constEnd(); ++it) {
    Json lines = Json::array();
    // An empty list is written as an empty array, which decodeNotesByLocale then drops.
    for (const QString &line : *it) lines.push_back(line.toStdString());
    object[it.key().toStdString()] = std::move(lines);
  }
  return QString::fromStdString(object.dump());
}

}  // namespace frambo
