// The catalogue's texts in all eleven languages: completeness, the texts the
// product fixes, where arguments go, and the writing rules every language
// keeps.
#include "app/l10n/app_localizations.h"
#include "app/l10n/catalogue_texts.h"
#include "tests/app/l10n/english_texts.h"

#include <gtest/gtest.h>

namespace frambo {
namespace {

// Stands in for an argument when texts are inspected. It must not occur in a catalogue text
// itself, or the slot counts would be wrong.
const QString kMark = QStringLiteral("<ARG>");

// The pointers are kept after the loop, so this relies on forLocale returning references to
// objects that outlive the call.
std::vector<const AppLocalizations *> allCatalogues() {
  std::vector<const AppLocalizations *> all;
  for (const QString &code : AppLocalizations::supportedLanguages()) all.push_back(&AppLocalizations::forLocale(code));
  return all;
}

// Lets the tests loop over messages by number, which requires the AppMessage values to run from 0
// to kAppMessageCount - 1 without gaps.
AppMessage keyAt(int index) { return static_cast<AppMessage>(index); }

// The text of any key with kMark as its argument, so slots can be found.
QString marked(const AppLocalizations &catalogue, AppMessage key) {
  return takesArgument(key) ? catalogue.text(key, kMark) : catalogue.text(key);
}

// Labels a failure with language and message, for example "ru.saveFileName", since the loops cover
// thousands of combinations.
QString where(const AppLocalizations &catalogue, AppMessage key) {
  return catalogue.localeName() + QLatin1Char('.') + QLatin1String(appMessageName(key));
}

TEST(Catalogue, EveryLanguageHasEveryMessageWithItsArgumentOnce) {
  // The totals are pinned on purpose of comparison: adding or removing a message fails here until
  // the numbers are updated.
  EXPECT_EQ(kAppMessageCount, 208);
  EXPECT_EQ(kAppTextCount, 193);
  for (const AppLocalizations *catalogue : allCatalogues()) {
    for (int k = 0; k < kAppMessageCount; ++k) {
      const AppMessage key = keyAt(k);
      const QString text = marked(*catalogue, key);
      SCOPED_TRACE(where(*catalogue, key).toStdString());
      EXPECT_FALSE(text.trimmed().isEmpty());
      // A lost slot would silently drop the argument and a doubled one would show it twice; a
      // message without an argument must not contain the marker at all.
      EXPECT_EQ(text.count(kMark), takesArgument(key) ? 1 : 0);
      EXPECT_FALSE(text.contains(QLatin1String("{}")));
      // Other_Control covers line breaks and tabs. The zero-width non-joiner that Persian needs is
      // in the separate format category, so it passes.
      for (QChar c : text) EXPECT_FALSE(c.category() == QChar::Other_Control) << int(c.unicode());
    }
  }
}

TEST(Catalogue, EnglishIsExactlyAsFixed) {
  const AppLocalizations &en = AppLocalizations::forLocale(QStringLiteral("en"));
  // The loop below visits only the rows of the expected table, so without this size check a
  // message lacking a row would go unnoticed.
  EXPECT_EQ(std::size(testing::kEnglishTexts), std::size_t(kAppMessageCount));
  for (const auto &[key, expected] : testing::kEnglishTexts) {
    QString want = QString::fromUtf8(expected);
    // The expected table writes its slot as "{}". Turning that into the marker makes it comparable
    // with what marked() returns.
    want.replace(QLatin1String("{}"), kMark);
    EXPECT_EQ(marked(en, key), want) << appMessageName(key);
  }
}

TEST(Catalogue, ShortMethodsHaveTheirFixedFormInEveryLanguage) {
  // The arguments are single letters, so the expected strings show exactly where each language
  // puts them and what it attaches, such as the Armenian ending in "S-ում" or the Korean one in
  // "S에서".
  struct Row {
    const char *code, *toolsFirst, *inStore, *releasedOn, *fileName;
  };
  // Persian writes the zero-width non-joiner after "به" in به‌روزرسانی.
  const Row rows[] = {
      {"ar", "أول 5", "التحديث عبر S", "صدر في D", "Frambo T"},
      {"el", "Τα πρώτα 5", "Ενημέρωση στο S", "Κυκλοφόρησε D", "Στιγμιότυπο T"},
      {"en", "First 5", "Update in S", "Released D", "Frambo T"},
      {"fa", "5 ابزار اول", "به\u200Cروزرسانی در S", "منتشرشده D", "عکس T"},
      {"he", "5 הראשונים", "עדכון ב-S", "פורסם D", "צילום T"},
      {"hy", "Առաջին 5-ը", "Թարմացնել S-ում", "Թողարկվել է D", "Frambo T"},
      {"ka", "პირველი 5", "განახლება S-ში", "გამოვიდა D", "Frambo T"},
      {"kk", "Алғашқы 5", "S арқылы жаңарту", "Шығарылды: D", "Frambo T"},
      {"ko", "처음 5개", "S에서 업데이트", "출시일 D", "Frambo T"},
      {"ru", "Первые 5", "Обновить в S", "Выпущено D", "Снимок T"},
      {"th", "5 รายการแรก", "อัปเดตใน S", "เผยแพร่เมื่อ D", "Frambo T"},
  };
  for (const Row &row : rows) {
    const AppLocalizations &l = AppLocalizations::forLocale(QLatin1String(row.code));
    SCOPED_TRACE(row.code);
    EXPECT_EQ(l.toolbarToolsFirst(5), QString::fromUtf8(row.toolsFirst));
    EXPECT_EQ(l.updateInStoreAction(QStringLiteral("S")), QString::fromUtf8(row.inStore));
    EXPECT_EQ(l.releasedOnLabel(QStringLiteral("D")), QString::fromUtf8(row.releasedOn));
    EXPECT_EQ(l.saveFileName(QStringLiteral("T")), QString::fromUtf8(row.fileName));
  }
}

TEST(Catalogue, ArgumentsAreInsertedAsTheyAre) {
  const AppLocalizations &ru = AppLocalizations::forLocale(QStringLiteral("ru"));
  const QString stamp = QStringLiteral("2024-03-05 09.07.01");
  // The stamp has to come through unchanged, with its spaces, hyphens and full stops.
  EXPECT_EQ(ru.saveFileName(stamp), QStringLiteral("Снимок ") + stamp);
  // No placeholder parsing: a "%1" or "{}" in the argument stays literal.
  EXPECT_EQ(ru.sectionAboutSubtitle(QStringLiteral("%1 {} ")), QStringLiteral("Версия %1 {} "));
  // ASCII digits in every language, also where the script has its own.
  for (const char *code : {"ar", "fa", "th"}) {
    // Searching for the unbroken run 1234567 also rules out grouping separators, which
    // locale-aware number formatting could add.
    EXPECT_TRUE(AppLocalizations::forLocale(QLatin1String(code)).toolbarToolsFirst(1234567).contains(u"1234567"))
        << code;
  }
  // The count is not clamped; a negative number is written with its sign.
  EXPECT_EQ(AppLocalizations::forLocale(QStringLiteral("en")).toolbarToolsFirst(-7), QStringLiteral("First -7"));
}

TEST(Catalogue, FixedArgumentsStandWhereEachLanguagePutsThem) {
  for (const AppLocalizations *l : allCatalogues()) {
    const QString code = l->localeName();
    SCOPED_TRACE(code.toStdString());

    // The about page splits these texts at their one NUL to show the
    // shortcut or the command.
    for (const QString &about : {l->aboutAppSubtitle(QString(QChar(0))), l->aboutAppSubtitleCommand(QString(QChar(0))),
                                 l->aboutAppSubtitleNoTray(QString(QChar(0))),
                                 l->aboutAppSubtitleNoTrayCommand(QString(QChar(0)))}) {
      // QString stores its length, so a NUL can sit inside the text as a split mark. Exactly one
      // is needed to get two parts, and the next two checks keep it off both ends, so neither part
      // is empty.
      EXPECT_EQ(about.count(QChar(0)), 1);
      const qsizetype nul = about.indexOf(QChar(0));
      EXPECT_GT(nul, 0);
      EXPECT_LT(nul, about.size() - 1);
    }

    // Armenian introduces the key with its own mark, ՝, where the other languages need only a
    // space before it.
    const QString key = code == u"hy" ? QStringLiteral("՝ Delete") : QStringLiteral(" Delete");
    EXPECT_TRUE(l->closeDiscardSubtitle(QStringLiteral("Delete")).endsWith(key));
    EXPECT_TRUE(l->closeDiscardSubtitleShelf(QStringLiteral("Delete")).endsWith(key));
    EXPECT_TRUE(l->closeShelveSubtitle(QStringLiteral("Enter"))
                    .endsWith(code == u"hy" ? QStringLiteral("՝ Enter") : QStringLiteral(" Enter")));

    EXPECT_TRUE(l->sectionAboutSubtitle(QStringLiteral("2.1")).endsWith(u" 2.1"));
    // Together with the line above, this proves that some text precedes the version: a bare " 2.1"
    // would pass the first check and fail here.
    EXPECT_FALSE(l->sectionAboutSubtitle(QStringLiteral("2.1")).startsWith(u" "));
    EXPECT_TRUE(l->hotkeyDefault(QStringLiteral("Alt+Shift+1")).endsWith(u" (Alt+Shift+1)"));

    const QString body = l->updateNotificationBody(QStringLiteral("3.0"));
    // Greek puts an article before the product name, and Armenian attaches an ending to the
    // version with a hyphen. The remaining languages start with name and version, followed by a
    // space.
    if (code == u"el") {
      EXPECT_TRUE(body.startsWith(u"Το Frambo 3.0 "));
    } else if (code == u"hy") {
      EXPECT_TRUE(body.startsWith(u"Frambo 3.0-ը "));
    } else {
      EXPECT_TRUE(body.startsWith(u"Frambo 3.0 "));
    }

    const QString hint = l->toolSelectModifierHint(QStringLiteral("Ctrl"));
    // Kazakh and Korean name the tool first and end with the key and click, so they are compared
    // whole; elsewhere the key opens the hint.
    if (code == u"kk") {
      EXPECT_EQ(hint, QStringLiteral("кез келген құралмен Ctrl+шерту"));
    } else if (code == u"ko") {
      EXPECT_EQ(hint, QStringLiteral("아무 도구에서나 Ctrl+클릭"));
    } else {
      EXPECT_TRUE(hint.startsWith(u"Ctrl+"));
    }
  }
  const QString nul(QChar(0));
  // The Korean object particle must follow the shortcut directly, without a space, even though the
  // page shows the two as separate pieces.
  EXPECT_TRUE(AppLocalizations::forLocale(QStringLiteral("ko")).aboutAppSubtitle(nul).contains(nul + QStringLiteral("를")));
  EXPECT_TRUE(AppLocalizations::forLocale(QStringLiteral("kk"))
                  .aboutAppSubtitle(nul)
                  .startsWith(QStringLiteral("Жүйелік трейде тұрып, ") + nul));
}

// Keys by the names the Linux desktops write, the same in every language;
// never the glyphs of macOS's keyboards.
TEST(Catalogue, KeyNamesAndTheProductNameAreKept) {
  const AppLocalizations &en = AppLocalizations::forLocale(QStringLiteral("en"));
  // Matched as case-sensitive substrings and counted, not just searched for, so a translation may
  // neither drop a key name nor mention one more often than English does.
  const QStringList names = {u"Ctrl"_qs, u"Alt"_qs, u"Super"_qs, u"Shift"_qs, u"Print"_qs,
                             u"F13-F24"_qs, u"Esc"_qs, u"°"_qs};
  const QStringList glyphs = {u"⌘"_qs, u"⇧"_qs, u"⌥"_qs, u"⌃"_qs, u"⌫"_qs, u"PrtSc"_qs};
  // Where the product name gives way to a word for snapshot.
  const auto snapshotWord = [](const QString &code, AppMessage key) {
    // Only the file name in these four languages is exempt; in their other messages the product
    // name must still appear as often as in English.
    return key == AppMessage::saveFileName && QStringList{u"el"_qs, u"fa"_qs, u"he"_qs, u"ru"_qs}.contains(code);
  };
  for (const AppLocalizations *l : allCatalogues()) {
    for (int k = 0; k < kAppMessageCount; ++k) {
      const AppMessage key = keyAt(k);
      const QString english = marked(en, key);
      const QString text = marked(*l, key);
      SCOPED_TRACE(where(*l, key).toStdString());
      // English serves as the reference, so changing a key name there requires the same change in
      // the other ten tables. The marker contains none of these names and cannot distort the
      // counts.
      for (const QString &name : names) EXPECT_EQ(text.count(name), english.count(name)) << name.toStdString();
      for (const QString &glyph : glyphs) EXPECT_FALSE(text.contains(glyph)) << glyph.toStdString();
      if (english.contains(u"Frambo") && !snapshotWord(l->localeName(), key)) {
        EXPECT_EQ(text.count(u"Frambo"), english.count(u"Frambo"));
      }
    }
  }
}

TEST(Catalogue, TextsThatMustBeEqualAre) {
  const AppLocalizations &en = AppLocalizations::forLocale(QStringLiteral("en"));
  for (const AppLocalizations *l : allCatalogues()) {
    SCOPED_TRACE(l->localeName().toStdString());
    // These pairs are separate messages that must read the same, for example a tray entry and the
    // label of its hotkey. Changing one means changing its partner in that language too.
    EXPECT_EQ(l->tabAbout(), l->sectionAbout());
    EXPECT_EQ(l->trayCaptureArea(), l->hotkeyCaptureLabel());
    EXPECT_EQ(l->trayCaptureWindow(), l->hotkeyWindowLabel());
    EXPECT_EQ(l->trayCaptureScreen(), l->hotkeyScreenLabel());
    EXPECT_EQ(l->actionClose(), l->cancel());
    EXPECT_EQ(l->appTitle(), QStringLiteral("Frambo"));
    EXPECT_EQ(l->betaLabel(), QStringLiteral("Beta"));
    // Language names do not follow the active language: each catalogue must give the same text for
    // them as the English one.
    for (AppMessage name : {AppMessage::languageAr, AppMessage::languageEl, AppMessage::languageEnglish,
                            AppMessage::languageFa, AppMessage::languageHe, AppMessage::languageHy,
                            AppMessage::languageKa, AppMessage::languageKk, AppMessage::languageKo,
                            AppMessage::languageRussian, AppMessage::languageTh}) {
      EXPECT_EQ(l->text(name), en.text(name)) << appMessageName(name);
    }
    // Russian alone has its own word for the text frame, and it must differ from the box label.
    // The other languages share one word, so a change to either message has to be made to both.
    if (l->localeName() == u"ru") {
      EXPECT_EQ(l->styleTextFrame(), QStringLiteral("Обрамление"));
      EXPECT_NE(l->styleBox(), l->styleTextFrame());
    } else {
      EXPECT_EQ(l->styleTextFrame(), l->styleBox());
    }
  }
}

TEST(Catalogue, TypographyOfEnglishAndTheOtherLanguages) {
  const AppLocalizations &en = AppLocalizations::forLocale(QStringLiteral("en"));
  // English is deliberately checked character by character here: this text has the curly
  // apostrophe U+2019, while the next one has the straight one. Unifying them would fail one of
  // the two.
  EXPECT_TRUE(en.closeRemember().endsWith(u"don\u2019t ask again"));
  EXPECT_EQ(en.updateUpToDate(), QStringLiteral("You're up to date"));
  EXPECT_TRUE(en.unshelveMessage().contains(u"\u201CSet aside\u201D"));

  for (const AppLocalizations *l : allCatalogues()) {
    // English is skipped because it sets the submenu name in curly quotes, which the checks below
    // forbid.
    if (l->localeName() == u"en") continue;
    SCOPED_TRACE(l->localeName().toStdString());
    // The tray submenu is named in guillemets, exactly as the tray shows it.
    const QString quoted = QStringLiteral("«") + l->trayShelf() + QStringLiteral("»");
    EXPECT_TRUE(l->shelfWhereHint().contains(quoted));
    EXPECT_TRUE(l->closeShelveSubtitle(QStringLiteral("Enter")).contains(quoted));
    for (const QString &text : {l->unshelveMessage(), l->shelfWhereHint(), l->closeShelveSubtitle(u"Enter"_qs)}) {
      EXPECT_FALSE(text.contains(u"\u201C") || text.contains(u"\u201D"));
    }
    // This message may have neither kind of quotation mark in the other languages, although
    // English quotes "Set aside" in it.
    EXPECT_FALSE(l->unshelveMessage().contains(u"«"));
    // The polyline hints keep their middle dots.
    EXPECT_EQ(l->hintPolyline().count(u"·"), 1);
    EXPECT_EQ(l->hintPolylineClose().count(u"·"), 2);
    // Ellipses stay the one character, never three full stops.
    for (int k = 0; k < kAppMessageCount; ++k) {
      const AppMessage key = keyAt(k);
      // Comparing counts with English catches an ellipsis that was dropped or added as well as one
      // that was retyped.
      EXPECT_EQ(marked(*l, key).count(u"…"), marked(en, key).count(u"…")) << appMessageName(key);
      EXPECT_FALSE(marked(*l, key).contains(u"...")) << appMessageName(key);
    }
  }
}

TEST(Catalogue, PersianJoinsCompoundsWithTheZeroWidthNonJoiner) {
  const AppLocalizations &fa = AppLocalizations::forLocale(QStringLiteral("fa"));
  // Joined forms that read as other words, or that Persian writing forbids.
  const QStringList joined = {u"بهروز"_qs, u"میشو"_qs, u"میکن"_qs, u"نمیک"_qs, u"نمیش"_qs, u"میتوان"_qs,
                              u"میرو"_qs,  u"میمان"_qs, u"میفرست"_qs, u"میانبر"_qs, u"اسکرینشات"_qs};
  // Counts texts that contain the character, not its occurrences, so one long message cannot
  // satisfy the minimum alone.
  int withNonJoiner = 0;
  for (int k = 0; k < kAppMessageCount; ++k) {
    const QString text = marked(fa, keyAt(k));
    // The forms are written without U+200C. A correctly written word has that character between
    // its parts, which breaks the match, so only the wrongly joined spelling is found.
    for (const QString &form : joined) EXPECT_FALSE(text.contains(form)) << appMessageName(keyAt(k));
    if (text.contains(QChar(0x200C))) ++withNonJoiner;
  }
  // Guards against the character being stripped from the whole table, which the search for joined
  // forms would only partly reveal. At least 21 texts must have it.
  EXPECT_GT(withNonJoiner, 20);
  EXPECT_TRUE(fa.hotkeyAdd().contains(u"میان\u200Cبر"));
  EXPECT_TRUE(fa.aboutAppSubtitle(QString(QChar(0))).contains(u"می\u200Cماند"));
  // No other language has a reason for the character.
  for (const AppLocalizations *l : allCatalogues()) {
    if (l->localeName() == u"fa") continue;
    // An invisible character pasted in by accident would be hard to spot in the tables by eye.
    for (int k = 0; k < kAppMessageCount; ++k) EXPECT_FALSE(marked(*l, keyAt(k)).contains(QChar(0x200C)));
  }
}

TEST(Catalogue, AMessageMissingFromATableFallsBackToEnglish) {
  // English is built first, with no fallback of its own, because the Russian build below takes its
  // address and reads missing texts from it.
  const l10n::CatalogueTexts english = l10n::buildCatalogueTexts(l10n::messagesEn(), nullptr);
  // A damaged Russian table: one text missing, one key twice, one empty.
  std::vector<l10n::MessageEntry> damaged(l10n::messagesRu().begin(), l10n::messagesRu().end());
  std::erase_if(damaged, [](const l10n::MessageEntry &e) { return e.key == AppMessage::styleInk; });
  for (auto &entry : damaged) {
    if (entry.key == AppMessage::trayQuit) entry.text = "";
  }
  // Appended at the end, after the genuine entry for the same key, so the result shows which of
  // two entries wins.
  damaged.push_back({AppMessage::yes, "второй"});
  const l10n::CatalogueTexts texts = l10n::buildCatalogueTexts(damaged, &english);
  // The built texts are stored in arrays indexed by the message's numeric value.
  const auto at = [](AppMessage key) { return std::size_t(key); };
  EXPECT_EQ(texts.before[at(AppMessage::styleInk)], QStringLiteral("Ink"));
  // An empty text is treated like a missing one, so the user sees the English word and not a blank
  // menu entry.
  EXPECT_EQ(texts.before[at(AppMessage::trayQuit)], QStringLiteral("Quit"));
  // The first entry for a key is kept and the later "второй" is ignored.
  EXPECT_EQ(texts.before[at(AppMessage::yes)], QStringLiteral("Да"));
  // A text is stored as the part before its slot and the part after it. The trailing space belongs
  // to the first part, so the argument can be appended as it is.
  EXPECT_EQ(texts.before[at(AppMessage::saveFileName)], QStringLiteral("Снимок "));
  // With an argument of Alt+Shift+1, the two halves join to "По умолчанию (Alt+Shift+1)". A text
  // without a slot, such as "Quit", is found whole in the first part.
  EXPECT_EQ(texts.before[at(AppMessage::hotkeyDefault)], QStringLiteral("По умолчанию ("));
  EXPECT_EQ(texts.after[at(AppMessage::hotkeyDefault)], QStringLiteral(")"));
}

}  // namespace
}  // namespace frambo
