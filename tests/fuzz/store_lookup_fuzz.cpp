// The store lookup service's reply: any body the fetch accepts (strict
// UTF-8) gives an offer or none, or fails with a FormatError "lookup: ...";
// "lookup: not an object" exactly for JSON whose root is no object. An
// offer is the first result's version, newer than the running build, with
// its notes and date read by their rules; a version that encodes to 0 is
// logged and offers nothing.
#include "app/app_ui_kit/update/store_lookup.h"
#include "tests/fuzz/fuzz_check.h"
#include "toolkit/core/errors.h"

#include <QStringDecoder>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

using namespace frambo;
using Json = nlohmann::json;

namespace {

void check(bool ok, const char *what) { fuzz::check(ok, "store lookup", what); }

QString textOf(const Json &value) { return QString::fromUtf8(value.get_ref<const std::string &>()); }

// A dotted version as four parts of at most 9999 each: a part's leading
// ASCII digits, 0 without any or when they exceed 64 bits.
qint64 encodedVersion(const QString &version) {
  const QStringList parts = version.trimmed().split(u'.');
  qint64 result = 0;
  for (int i = 0; i < 4; ++i) {
    __int128 value = 0;
    bool fits = true;
    const QString part = i < parts.size() ? parts[i] : QString();
    for (qsizetype k = 0; k < part.size() && part[k] >= u'0' && part[k] <= u'9'; ++k) {
      value = value * 10 + (part[k].unicode() - u'0');
      if (value > std::numeric_limits<qint64>::max()) fits = false, value = 0;
      if (!fits) break;
    }
    result = result * 10000 + (fits ? std::min<qint64>(qint64(value), 9999) : 0);
  }
  return result;
}

// "releaseNotes": the non-blank lines of the trimmed text, split at \n or
// \r\n, each kept as written.
QStringList noteLines(const Json &result) {
  QStringList out;
  if (!result.contains("releaseNotes") || !result["releaseNotes"].is_string()) return out;
  const QString notes = textOf(result["releaseNotes"]).trimmed();
  qsizetype start = 0;
  while (start <= notes.size()) {
    qsizetype end = notes.indexOf(u'\n', start);
    if (end < 0) end = notes.size();
    QString line = notes.mid(start, end - start);
    if (end < notes.size() && line.endsWith(u'\r')) line.chop(1);
    if (!line.trimmed().isEmpty()) out.append(line);
    start = end + 1;
  }
  return out;
}

struct Expected {
  QString version;
  qint64 build = 0;
  bool logged = false;  // the "not numeric" line
  QStringList notes;
  std::optional<QString> date;
};

// The first result's version, whatever the running build; none without one.
std::optional<Expected> expectedResult(const Json &root) {
  if (!root.contains("results")) return std::nullopt;
  const Json &results = root["results"];
  if (!results.is_array() || results.empty() || !results[0].is_object()) return std::nullopt;
  const Json &first = results[0];
  if (!first.contains("version") || !first["version"].is_string() || first["version"].get<std::string>().empty())
    return std::nullopt;
  Expected e;
  e.version = textOf(first["version"]);
  e.build = encodedVersion(e.version);
  e.logged = e.build == 0;
  e.notes = noteLines(first);
  if (first.contains("currentVersionReleaseDate") && first["currentVersionReleaseDate"].is_string() &&
      !first["currentVersionReleaseDate"].get<std::string>().empty())
    e.date = textOf(first["currentVersionReleaseDate"]);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString body = decoder.decode(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
  if (decoder.hasError()) return 0;

  QStringList logged;
  const StoreUpdateApple store(StoreIds{}, [&](const QString &line) { logged << line; }, HttpLimits{},
                               [] { return qint64(0); });
  const QUrl page = store.storePageUrl();
  const Json root = Json::parse(body.toStdString(), nullptr, false);
  const std::optional<Expected> want = root.is_object() ? expectedResult(root) : std::nullopt;
  if (want) check(encodeVersionNumber(want->version) == want->build, "version encoding");

  std::vector<qint64> running{std::numeric_limits<qint64>::min()};
  if (want) running.insert(running.end(), {want->build - 1, want->build});
  for (const qint64 build : running) {
    logged.clear();
    UpdateInfoPtr got;
    try {
      got = store.parseLookup(body, build, page);
    } catch (const FormatError &e) {
      check(!root.is_object(), "a JSON object refused");
      check(e.message().startsWith(QStringLiteral("lookup: ")), "an error without the lookup prefix");
      if (!root.is_discarded()) check(e.message() == QStringLiteral("lookup: not an object"), "wrong error text");
      continue;
    }
    check(root.is_object(), "a reply that is no JSON object accepted");
    const bool notNumeric = want && want->logged;
    check(logged.size() == (notNumeric ? 1 : 0), "the not-numeric line missing or out of place");
    if (notNumeric) {
      check(logged[0] == QStringLiteral("App Store version \"") + want->version +
                             QStringLiteral("\" is not numeric - cannot compare, no offer (fix the version field "
                                            "in App Store Connect)"),
            "the not-numeric line's text");
    }
    const bool offered = want && !want->logged && want->build > build;
    check((got != nullptr) == offered, offered ? "a newer version not offered" : "an offer where none is due");
    if (!got) continue;
    check(got->version == want->version && got->build == want->build, "version or build");
    check(got->page == page && got->store == AppStoreKind::macAppStore, "page or store");
    check(got->notes == want->notes, "notes");
    for (const QString &line : got->notes) check(!line.contains(u'\n') && !line.trimmed().isEmpty(), "a note line");
    check(got->date == want->date, "date");
    check(got->notesByLocale.isEmpty() && !got->beta && !got->isDebugOffer, "notes by locale, beta or debug");
    check(!got->url && !got->size && !got->sha256, "an artifact on a store offer");
  }
  return 0;
}
