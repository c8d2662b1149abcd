// A version manifest from the network: any body the fetch accepts (strict
// UTF-8) gives an offer or none and never fails. The offer must be the
// entry the manifest's rules choose, each field read by its rule, so the
// expected offer is worked out here from the JSON, separately from the parser.
#include "app/app_ui_kit/update/remote_url.h"
#include "app/app_ui_kit/update/update_manifest.h"
#include "tests/fuzz/fuzz_check.h"

#include <QStringDecoder>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

using namespace frambo;
using Json = nlohmann::json;

namespace {

void check(bool ok, const char *what) { fuzz::check(ok, "update manifest", what); }

// Used both as the parser's fallback argument and as the expected fallback. The two must be the
// same address, or the page comparison fails.
const QUrl kDownloadPage(QStringLiteral("https://frambo.app/download"));

// Null means the object lacks the key or is no object. A member holding JSON null still gives a
// pointer, and the rules for "url" and "date" depend on that difference. The pointer refers into
// the document, which must outlive it.
const Json *memberOf(const Json &object, const char *key) {
  if (!object.is_object() || !object.contains(key)) return nullptr;
  return &object.at(key);
}

// The value must already be known to be a string, since get_ref throws for other types.
QString textOf(const Json &value) { return QString::fromUtf8(value.get_ref<const std::string &>()); }

// A JSON integer within 64 bits; 41.0 and 2^64 - 1 are none.
std::optional<qint64> wholeNumber(const Json *value) {
  if (!value || !value->is_number_integer()) return std::nullopt;
  // The library keeps non-negative integers as unsigned, and get<qint64> does not check the range:
  // 2^64 - 1 would come out as -1 without this test.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
    return std::nullopt;
  return value->get<qint64>();
}

QStringList stringElements(const Json *value) {
  QStringList out;
  if (value && value->is_array()) {
    for (std::size_t i = 0; i < value->size(); ++i) {
      // An element of another type is skipped without losing the rest, and empty strings stay:
      // ["a", 1, ""] gives "a" and "".
      if ((*value)[i].is_string()) out.append(textOf((*value)[i]));
    }
  }
  return out;
}

NotesByLocale notesByLocale(const Json *value) {
  NotesByLocale out;
  if (!value || !value->is_object()) return out;
  for (const auto &[language, lines] : value->items()) {
    QStringList kept = stringElements(&lines);
    // A language left with no strings is dropped: {"de": [1], "en": ["Fix"]} keeps only "en".
    if (!kept.isEmpty()) out[QString::fromStdString(language)] = kept;
  }
  return out;
}

std::optional<QString> digestOf(const Json *value) {
  if (!value || !value->is_string()) return std::nullopt;
  // Trimming and lower-casing come before the length test, so 64 upper-case hex digits with spaces
  // around them still count.
  const QString digest = textOf(*value).trimmed().toLower();
  if (digest.size() != 64) return std::nullopt;
  for (const QChar c : digest) {
    const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    if (!hex) return std::nullopt;
  }
  return digest;
}

std::optional<QString> nonEmptyText(const Json *value) {
  if (!value || !value->is_string() || value->get_ref<const std::string &>().empty()) return std::nullopt;
  return textOf(*value);
}

// "url" of a type other than string (null included) spoils the manifest.
struct Spoiled {};

std::optional<UpdateInfo> expectedEntry(const Json &entry, bool beta, const QUrl &page) {
  const Json *artifacts = memberOf(entry, "artifacts");
  // Two layouts are read. With an "artifacts" object, version and build stand in the entry itself
  // and "macos" inside "artifacts"; otherwise "macos" stands in the entry and carries its own
  // version and build. An "artifacts" that is no object counts as absent.
  const Json *macos = artifacts && artifacts->is_object() ? memberOf(*artifacts, "macos") : memberOf(entry, "macos");
  if (!macos || !macos->is_object()) return std::nullopt;
  const Json &holder = artifacts && artifacts->is_object() ? entry : *macos;
  const std::optional<qint64> build = wholeNumber(memberOf(holder, "build"));
  const Json *version = memberOf(holder, "version");
  if (!build || !version || !version->is_string()) return std::nullopt;

  UpdateInfo e;
  e.version = textOf(*version);
  e.build = *build;
  e.beta = beta;
  e.page = page;
  const Json *date = memberOf(entry, "date");
  // Only a missing or null "date" gives way to "released". A "date" of 5 or "" is still the one
  // chosen, and yields no date.
  e.date = nonEmptyText(date && !date->is_null() ? date : memberOf(entry, "released"));
  // Reached only once build and version have been read, so an entry without them is passed over
  // before its "url" can spoil anything. A missing "url" leaves the field unset and keeps the
  // entry.
  if (const Json *url = memberOf(*macos, "url")) {
    if (!url->is_string()) throw Spoiled{};
    e.url = trustedRemoteUrl(textOf(*url));
  }
  // A size of zero or below costs the entry its size only, not its place as an offer.
  if (const auto size = wholeNumber(memberOf(*macos, "size")); size && *size > 0) e.size = size;
  e.sha256 = digestOf(memberOf(*macos, "sha256"));
  e.notes = stringElements(memberOf(entry, "notes"));
  e.notesByLocale = notesByLocale(memberOf(entry, "notesByLocale"));
  return e;
}

// The entry the manifest offers to a build older than every entry, or none.
std::optional<UpdateInfo> expectedChoice(const Json &root, bool includeBeta) {
  if (!root.is_object()) return std::nullopt;
  QUrl page = kDownloadPage;
  if (const Json *text = memberOf(root, "page")) {
    // A "page" of another type refuses the whole manifest, while a string that yields no trusted
    // address just falls back to the download page.
    if (!text->is_string()) return std::nullopt;
    page = trustedRemoteUrl(textOf(*text)).value_or(kDownloadPage);
  }
  try {
    // The root object is itself the stable entry. It is read first, so a spoiled stable "url" also
    // loses the beta, whereas a spoiled beta matters only when betas are included.
    std::optional<UpdateInfo> stable = expectedEntry(root, false, page);
    const Json *betaEntry = memberOf(root, "beta");
    if (!includeBeta || !betaEntry || !betaEntry->is_object()) return stable;
    std::optional<UpdateInfo> beta = expectedEntry(*betaEntry, true, page);
    // A tie keeps the stable entry: with stable at 41, a beta at 41 loses and one at 42 wins.
    if (beta && (!stable || beta->build > stable->build)) return beta;
    return stable;
  } catch (const Spoiled &) {
    return std::nullopt;
  }
}

void checkAddress(const std::optional<QUrl> &url) {
  if (!url) return;
  check(isTrustedRemoteUrl(*url), "an address that is neither https nor loopback http");
}

void checkOffer(const UpdateInfo &got, const UpdateInfo &want) {
  check(got.build == want.build, "build");
  check(got.version == want.version, "version");
  check(got.beta == want.beta, "beta flag");
  check(got.page == want.page, "page");
  check(got.url == want.url, "url");
  check(got.size == want.size, "size");
  check(got.sha256 == want.sha256, "sha256");
  check(got.date == want.date, "date");
  check(got.notes == want.notes, "notes");
  check(got.notesByLocale == want.notesByLocale, "notes by locale");
  check(!got.isDebugOffer && !got.store, "a manifest offer marked debug or from a store");
  // The rules themselves, whatever the expectation above says.
  check(got.page == kDownloadPage || isTrustedRemoteUrl(got.page), "untrusted page");
  checkAddress(got.url);
  check(!got.size || *got.size >= 1, "size below 1");
  check(!got.date || !got.date->isEmpty(), "empty date");
  for (const QStringList &lines : got.notesByLocale) check(!lines.isEmpty(), "a language without lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // What the fetch hands on: a body that is not UTF-8 fails the fetch.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString body = decoder.decode(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
  // Must follow the conversion to QString above, because that is when the bytes are decoded and
  // the error is set. Stateless makes a sequence cut off at the end an error too.
  if (decoder.hasError()) return 0;

  // With exceptions turned off, malformed text gives a discarded value, which the checks below
  // test for.
  const Json root = Json::parse(body.toStdString(), nullptr, false);
  check(isManifestObject(body) == (!root.is_discarded() && root.is_object()), "object test disagrees with the JSON");

  for (const bool includeBeta : {false, true}) {
    const std::optional<UpdateInfo> want = root.is_discarded() ? std::nullopt : expectedChoice(root, includeBeta);
    // Builds below, just below, and at the offer's: only newer builds are offered.
    std::vector<qint64> running{std::numeric_limits<qint64>::min()};
    // Subtracting 1 from the smallest 64-bit value would overflow, so that build gets no "just
    // below" case. An offer of 41 is tried against the minimum, 40 and 41, and only the last must
    // give nothing.
    if (want && want->build > std::numeric_limits<qint64>::min()) running.push_back(want->build - 1);
    if (want) running.push_back(want->build);
    for (const qint64 build : running) {
      const UpdateInfoPtr got = parseUpdateManifest(body, build, kDownloadPage, includeBeta);
      const bool offered = want && want->build > build;
      // Ends the run on a mismatch, so past this line a non-null got means that want holds a value
      // for checkOffer.
      check((got != nullptr) == offered, offered ? "a newer entry not offered" : "an offer where none is due");
      if (got) checkOffer(*got, *want);
    }
  }

  // The stored per-language notes come back as they were written.
  const NotesByLocale notes = decodeNotesByLocale(body);
  // Here the whole body is read as the language map: {"version": "1.2", "notes": ["Fix"]} gives
  // one language, "notes", with the line "Fix".
  const NotesByLocale wantNotes = root.is_discarded() || body.isEmpty() ? NotesByLocale() : notesByLocale(&root);
  check(notes == wantNotes, "stored notes by locale");
  check(decodeNotesByLocale(encodeNotesByLocale(notes)) == notes, "notes by locale changed in a round trip");
  return 0;
}
