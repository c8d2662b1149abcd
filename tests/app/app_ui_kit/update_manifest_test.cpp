/*
 * Checks how text from the network or the preferences is turned into an offer, and what is thrown
 * away on the way. Most of it is a table of manifests fed to one parameterised test, each row
 * giving the running build, the beta choice and the build expected. The remaining tests cover the
 * helpers around the parser: the address filter, the version encoding, the stored form of the
 * notes and the store names. No server or service is involved, so a failure here points at the
 * functions themselves.
 */
#include "app/app_ui_kit/update/remote_url.h"
#include "app/app_ui_kit/update/store_update.h"
#include "app/app_ui_kit/update/update_manifest.h"
#include "tests/app/app_ui_kit/update_test_support.h"

#include <functional>
#include <gtest/gtest.h>

namespace frambo {
namespace {

// Handed to the parser as the fallback page; an offer gets it when its manifest names no page or
// an unusable one.
const QUrl kDownload(QStringLiteral("https://frambo.app/download"));
// 64 hex digits in lower case, the form in which the parser reports a digest.
const QString kSha = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// One row of the table. The optional check runs only when an offer is expected, so it has no
// effect in a row whose expected build is 0.
struct ManifestCase {
  const char *name;
  const char *json;
  qint64 running;
  bool beta;
  qint64 expectedBuild;  // 0: no offer
  std::function<void(const UpdateInfo &)> more = {};
};

// Found by the test library through the argument's namespace. Without it a failing row would be
// printed as raw bytes instead of its name.
void PrintTo(const ManifestCase &c, std::ostream *os) { *os << c.name; }

class ParseManifest : public ::testing::TestWithParam<ManifestCase> {};

// A bad optional value costs only itself: a digest of 63 digits, a size of 0 or "12" and a url
// without scheme are dropped while the offer stands. A page or url given as a number loses the
// whole offer.
TEST_P(ParseManifest, WeighsAndValidatesEntries) {
  const ManifestCase &c = GetParam();
  const UpdateInfoPtr offer = parseUpdateManifest(QString::fromUtf8(c.json), c.running, kDownload, c.beta);
  // Rows without an offer end here, since the checks below would read through a null pointer.
  if (c.expectedBuild == 0) {
    EXPECT_EQ(offer, nullptr);
    return;
  }
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->build, c.expectedBuild);
  // Debug and store offers arise elsewhere, so an offer read from a manifest carries neither mark,
  // whichever row produced it.
  EXPECT_FALSE(offer->isDebugOffer);
  EXPECT_FALSE(offer->store.has_value());
  if (c.more) c.more(*offer);
}

// The raw strings use the delimiter j because one row contains alert(1) followed by a quote, which
// would end an undelimited raw string too early.
const char *kShapeA = R"j({"version":"1.4.0","build":41,"page":"https://frambo.app/notes","date":"2026-03-07",
  "notes":["Faster"],"artifacts":{"macos":{"url":"https://dl.frambo.app/f.dmg","size":1200,
  "sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}}})j";

// Most rows weigh build 41 against a running 40, so a row without an offer is refused for its
// content and not for its age; SameBuildIsNoOffer shows that an equal build is not enough. A build
// written as 41.0 or a version written as a number loses the entry. The lambda at the end turns
// row names into test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseManifest,
    ::testing::Values(
        ManifestCase{"ShapeA", kShapeA, 40, false, 41,
                     [](const UpdateInfo &i) {
                       // The layout with the platform's file under artifacts.macos and everything
                       // else beside it.
                       EXPECT_EQ(i.version, QStringLiteral("1.4.0"));
                       EXPECT_FALSE(i.beta);
                       EXPECT_EQ(i.page, QUrl(QStringLiteral("https://frambo.app/notes")));
                       EXPECT_EQ(i.url, QUrl(QStringLiteral("https://dl.frambo.app/f.dmg")));
                       EXPECT_EQ(i.size, 1200);
                       EXPECT_EQ(i.sha256, kSha);
                       // An empty date counts as given: the later row with "date":"" ends without
                       // a date although "released" is filled in. A null date does fall back to
                       // "released".
                       EXPECT_EQ(i.date, QStringLiteral("2026-03-07"));
                       EXPECT_EQ(i.notes, QStringList{QStringLiteral("Faster")});
                     }},
        ManifestCase{"SameBuildIsNoOffer", kShapeA, 41, false, 0},
        ManifestCase{"ShapeBReadsNotesFromTheEntryOnly",
                     R"j({"notes":["top"],"macos":{"version":"1.4.0","build":41,"notes":["inner"],
                        "url":"https://dl.frambo.app/f.dmg"}})j",
                     40, false, 41,
                     [](const UpdateInfo &i) {
                       // In the other layout version, build and url sit inside macos, but the
                       // notes are still taken from the top level, and "inner" is passed over.
                       EXPECT_EQ(i.notes, QStringList{QStringLiteral("top")});
                       // This manifest names no page, so the download page given to the parser is
                       // used.
                       EXPECT_EQ(i.page, kDownload);
                       EXPECT_EQ(i.url, QUrl(QStringLiteral("https://dl.frambo.app/f.dmg")));
                     }},
        ManifestCase{"BuildWrittenAsDouble", R"j({"version":"1","build":41.0,"artifacts":{"macos":{}}})j", 40, false, 0},
        ManifestCase{"VersionNotAString", R"j({"version":1,"build":41,"artifacts":{"macos":{}}})j", 40, false, 0},
        ManifestCase{"NewerBetaWanted",
                     R"j({"version":"s","build":41,"artifacts":{"macos":{}},"page":"https://frambo.app/p",
                        "beta":{"version":"b","build":42,"artifacts":{"macos":{}}}})j",
                     40, true, 42,
                     [](const UpdateInfo &i) {
                       // With beta offers wanted, the higher build wins, here 42 over 41. The rows
                       // after this one show the limits: an unwanted beta leaves the stable 41,
                       // and at equal builds of 42 the stable entry is chosen.
                       EXPECT_TRUE(i.beta);
                       EXPECT_EQ(i.version, QStringLiteral("b"));
                       // The beta entry has no page of its own, so the one at the root serves it
                       // before the download page is considered.
                       EXPECT_EQ(i.page, QUrl(QStringLiteral("https://frambo.app/p")));
                     }},
        ManifestCase{"NewerBetaNotWanted",
                     R"j({"version":"s","build":41,"artifacts":{"macos":{}},
                        "beta":{"version":"b","build":42,"artifacts":{"macos":{}}}})j",
                     40, false, 41, [](const UpdateInfo &i) { EXPECT_FALSE(i.beta); }},
        ManifestCase{"EqualBuildsChooseStable",
                     R"j({"version":"s","build":42,"artifacts":{"macos":{}},
                        "beta":{"version":"b","build":42,"artifacts":{"macos":{}}}})j",
                     40, true, 42, [](const UpdateInfo &i) { EXPECT_FALSE(i.beta); }},
        ManifestCase{"OnlyABetaEntry", R"j({"beta":{"macos":{"version":"b","build":42}}})j", 40, true, 42,
                     [](const UpdateInfo &i) { EXPECT_TRUE(i.beta); }},
        ManifestCase{"DigestTrimmedAndLowered",
                     R"j({"version":"v","build":41,"artifacts":{"macos":{"sha256":"  0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789ABCDEF "}}})j",
                     40, false, 41, [](const UpdateInfo &i) { EXPECT_EQ(i.sha256, kSha); }},
        ManifestCase{"DigestOf63Digits",
                     R"j({"version":"v","build":41,"artifacts":{"macos":{"sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde"}}})j",
                     40, false, 41, [](const UpdateInfo &i) { EXPECT_FALSE(i.sha256); }},
        ManifestCase{"SizeZero", R"j({"version":"v","build":41,"artifacts":{"macos":{"size":0}}})j", 40, false, 41,
                     [](const UpdateInfo &i) { EXPECT_FALSE(i.size); }},
        ManifestCase{"SizeAsText", R"j({"version":"v","build":41,"artifacts":{"macos":{"size":"12"}}})j", 40, false,
                     41, [](const UpdateInfo &i) { EXPECT_FALSE(i.size); }},
        ManifestCase{"UrlWithoutScheme", R"j({"version":"v","build":41,"artifacts":{"macos":{"url":"dl/f.dmg"}}})j",
                     40, false, 41, [](const UpdateInfo &i) { EXPECT_FALSE(i.url); }},
        ManifestCase{"UrlANumberSpoilsTheManifest", R"j({"version":"v","build":41,"artifacts":{"macos":{"url":5}}})j",
                     40, false, 0},
        ManifestCase{"EmptyDateDoesNotFallBack",
                     R"j({"version":"v","build":41,"date":"","released":"2026-01-02","artifacts":{"macos":{}}})j", 40,
                     false, 41, [](const UpdateInfo &i) { EXPECT_FALSE(i.date); }},
        ManifestCase{"NullDateFallsBack",
                     R"j({"version":"v","build":41,"date":null,"released":"2026-01-02","artifacts":{"macos":{}}})j",
                     40, false, 41, [](const UpdateInfo &i) { EXPECT_EQ(i.date, QStringLiteral("2026-01-02")); }},
        ManifestCase{"NotesSkipOtherElements",
                     R"j({"version":"v","build":41,"notes":["a",3,"b"],"notesByLocale":{"de":[],"ru":["п"],"fr":5},
                        "artifacts":{"macos":{}}})j",
                     40, false, 41,
                     [](const UpdateInfo &i) {
                       // The 3 between the two texts is skipped and does not spoil the list.
                       EXPECT_EQ(i.notes, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
                       // A language with an empty list or a value that is no list is left out.
                       // That way a lookup for "de" can fall back instead of finding nothing to
                       // show.
                       EXPECT_EQ(i.notesByLocale, (NotesByLocale{{QStringLiteral("ru"), {QStringLiteral("п")}}}));
                     }},
        ManifestCase{"PageWithoutScheme",
                     R"j({"version":"v","build":41,"page":"frambo.app/x","artifacts":{"macos":{}}})j", 40, false, 41,
                     [](const UpdateInfo &i) { EXPECT_EQ(i.page, kDownload); }},
        ManifestCase{"PageOfAWrongType", R"j({"version":"v","build":41,"page":7,"artifacts":{"macos":{}}})j", 40, false,
                     0},
        ManifestCase{"ArtifactsWithoutMacosIgnoreTheEntrysMacos",
                     R"j({"version":"v","build":41,"artifacts":{},"macos":{"version":"v","build":41}})j", 40, false, 0},
        ManifestCase{"RootNotAnObject", R"j([{"version":"v","build":41}])j", 40, false, 0},
        ManifestCase{"Garbage", "<html>502</html>", 40, false, 0},
        // Addresses from the network that could run or read something locally.
        ManifestCase{"ScriptPageFallsBackToTheDownloadPage",
                     R"j({"version":"v","build":41,"page":"javascript:alert(1)","artifacts":{"macos":{"url":"file:///etc/passwd"}}})j",
                     40, false, 41,
                     [](const UpdateInfo &i) {
                       // An unusable page is replaced, because an offer needs one to open, while
                       // an unusable file address is simply missing.
                       EXPECT_EQ(i.page, kDownload);
                       EXPECT_FALSE(i.url);
                     }},
        ManifestCase{"PlainHttpOnlyForThisMachine",
                     R"j({"version":"v","build":41,"page":"http://frambo.app/p","artifacts":{"macos":{"url":"http://127.0.0.1:8080/f.dmg"}}})j",
                     40, false, 41,
                     [](const UpdateInfo &i) {
                       EXPECT_EQ(i.page, kDownload);
                       EXPECT_EQ(i.url, QUrl(QStringLiteral("http://127.0.0.1:8080/f.dmg")));
                     }}),
    [](const ::testing::TestParamInfo<ManifestCase> &info) { return std::string(info.param.name); });

TEST(ManifestObject, OnlyAJsonObjectCounts) {
  // The content is not looked at: an empty object passes although no offer could be made from it.
  EXPECT_TRUE(isManifestObject(QStringLiteral("{}")));
  EXPECT_FALSE(isManifestObject(QStringLiteral("[]")));
  EXPECT_FALSE(isManifestObject(QStringLiteral("<!doctype html><title>Bad gateway</title>")));
  EXPECT_FALSE(isManifestObject(QString()));
}

TEST(NotesByLocale, DecodesTheStoredFormAndSurvivesBadText) {
  // Absent, empty, broken and wrongly typed text all give an empty map and no exception, so
  // damaged preferences cannot stop a start.
  EXPECT_TRUE(decodeNotesByLocale(std::nullopt).isEmpty());
  EXPECT_TRUE(decodeNotesByLocale(QString()).isEmpty());
  EXPECT_TRUE(decodeNotesByLocale(QStringLiteral("{not json")).isEmpty());
  EXPECT_TRUE(decodeNotesByLocale(QStringLiteral("[\"a\"]")).isEmpty());
  const NotesByLocale notes{{QStringLiteral("en"), {QStringLiteral("One"), QStringLiteral("Two")}},
                            {QStringLiteral("pt-BR"), {QStringLiteral("Um \"novo\"")}}};
  // The round trip includes a quoted word and a language tag with a hyphen, so escaping and keys
  // both have to survive it.
  EXPECT_EQ(decodeNotesByLocale(encodeNotesByLocale(notes)), notes);
}

TEST(UpdateInfo, DisplayVersionAndNotesForALanguage) {
  UpdateInfo info;
  info.build = 41;
  // Without a version text the build number is shown.
  EXPECT_EQ(info.displayVersion(), QStringLiteral("41"));
  info.version = QStringLiteral("1.4");
  EXPECT_EQ(info.displayVersion(), QStringLiteral("1.4"));

  info.notes = {QStringLiteral("plain")};
  EXPECT_EQ(info.notesFor(QStringLiteral("de")), QStringList{QStringLiteral("plain")});
  info.notesByLocale = {{QStringLiteral("en"), {QStringLiteral("english")}},
                        {QStringLiteral("ru"), {QStringLiteral("русский")}}};
  // A language without notes of its own gets the English ones, ahead of the plain list, which
  // served only while there were no notes by language.
  EXPECT_EQ(info.notesFor(QStringLiteral("de")), QStringList{QStringLiteral("english")});
  EXPECT_EQ(info.notesFor(QStringLiteral("ru")), QStringList{QStringLiteral("русский")});
  // Language codes are compared exactly: "RU" does not find "ru" and ends at English.
  EXPECT_EQ(info.notesFor(QStringLiteral("RU")), QStringList{QStringLiteral("english")});
}

TEST(TrustedRemoteUrl, KeepsHttpsAndLoopbackHttpOnly) {
  const struct {
    const char *text;
    bool kept;
  } cases[] = {
      {"https://frambo.app/download", true}, {"HTTPS://frambo.app/x", true},  {"http://127.0.0.1:9/x", true},
      {"http://localhost/x", true},          {"http://[::1]:80/x", true},     {"http://frambo.app/x", false},
      {"http://127.0.0.1.evil.com/", false}, {"file:///etc/passwd", false},   {"javascript:alert(1)", false},
      {"ftp://frambo.app/f", false},         {"frambo.app/download", false},  {"https:///nohost", false},
      {"", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(trustedRemoteUrl(QString::fromLatin1(c.text)).has_value(), c.kept) << c.text;
  }
}

TEST(EncodeVersionNumber, FourPartsOfAtMost9999) {
  // Each of the first four parts fills four decimal digits, so 1.2.3 becomes 1·10^12 + 2·10^8 +
  // 3·10^4. A fifth part is ignored, and 99999 is capped at 9999 so that it cannot spill into the
  // part before it.
  const struct {
    const char *text;
    qint64 value;
  } cases[] = {
      {"1.2.3", 1'000'200'030'000},   {"1.2.3.4.5", 1'000'200'030'004}, {"1.99999", 1'999'900'000'000},
      {"1.2a", 1'000'200'000'000},    {" 3 ", 3'000'000'000'000},       {"", 0},
      {"2.0", 2'000'000'000'000},     {"v1.2", 200'000'000},            {"99999999999999999999.1", 100'000'000},
      {"1.10", 1'001'000'000'000},    {"1..3", 1'000'000'030'000},
  };
  // A part is read up to its first non-digit: "2a" gives 2, while "v1" gives 0, which leaves
  // 200'000'000 for v1.2. An empty part is 0 as well. A number too long for 64 bits also gives 0
  // and not the cap.
  for (const auto &c : cases) EXPECT_EQ(encodeVersionNumber(QString::fromLatin1(c.text)), c.value) << c.text;
  EXPECT_GT(encodeVersionNumber(QStringLiteral("1.10")), encodeVersionNumber(QStringLiteral("1.9")));
  // Missing parts count as zero, so a trailing .0 never makes a version newer.
  EXPECT_EQ(encodeVersionNumber(QStringLiteral("1.2")), encodeVersionNumber(QStringLiteral("1.2.0")));
}

TEST(AppStoreKind, NamesAndLabelsRoundTrip) {
  // The list is written out by hand, so a store kind added later is covered only once it is added
  // here.
  for (AppStoreKind kind : {AppStoreKind::play, AppStoreKind::appGallery, AppStoreKind::appStore,
                            AppStoreKind::macAppStore, AppStoreKind::microsoftStore}) {
    EXPECT_EQ(appStoreKindNamed(appStoreKindName(kind)), kind);
  }
  // This name is also what the preferences hold for a store offer. Renaming it would make offers
  // already stored read as those of an unknown store.
  EXPECT_EQ(appStoreKindName(AppStoreKind::macAppStore), QStringLiteral("macAppStore"));
  EXPECT_EQ(appStoreKindLabel(AppStoreKind::macAppStore), QStringLiteral("Mac App Store"));
  EXPECT_EQ(appStoreKindLabel(AppStoreKind::play), QStringLiteral("Google Play"));
  // Names are matched with their exact case.
  EXPECT_FALSE(appStoreKindNamed(QStringLiteral("MacAppStore")));
}

}  // namespace
}  // namespace frambo
