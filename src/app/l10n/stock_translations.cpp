/*
 * Puts the texts of Qt's standard controls into the chosen language by keeping at most one
 * translator of its own installed in the application. StockTranslations::install takes down the
 * previous one, tries Qt's qtbase file for the language, and falls back to OwnStockTranslator,
 * which searches the table below. The outcome sits in one static state that the two query methods
 * read, so they answer for the latest install call.
 */
#include "app/l10n/stock_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <array>
#include <cstring>
#include <memory>

namespace frambo {

namespace {

// Columns of the table, in this order.
const std::array<const char *, 5> kOwnLanguages = {"el", "hy", "ka", "kk", "th"};

// One row of the table: the source text is the lookup key, and the translations follow the order
// of kOwnLanguages. A new language needs its entry at the same position in each row; a row left
// short still compiles and holds a null pointer there.
struct StockText {
  const char *source;
  std::array<const char *, 5> text;
};

// Source texts as Qt 6 writes them, mnemonics included.
const StockText kStockTexts[] = {
    {"OK", {"OK", "Լավ", "კარგი", "ОК", "ตกลง"}},
    {"Save", {"Αποθήκευση", "Պահպանել", "შენახვა", "Сақтау", "บันทึก"}},
    {"Save All", {"Αποθήκευση όλων", "Պահպանել բոլորը", "ყველას შენახვა", "Барлығын сақтау", "บันทึกทั้งหมด"}},
    {"Open", {"Άνοιγμα", "Բացել", "გახსნა", "Ашу", "เปิด"}},
    {"&Yes", {"&Ναι", "&Այո", "&დიახ", "&Иә", "&ใช่"}},
    {"Yes to &All", {"Ναι σε ό&λα", "Այո՝ &բոլորին", "დიახ &ყველას", "&Барлығына иә", "ใช่ทั้ง&หมด"}},
    {"&No", {"Ό&χι", "&Ոչ", "&არა", "&Жоқ", "&ไม่"}},
    {"N&o to All", {"Όχι σε &όλα", "Ոչ՝ բ&ոլորին", "არა ყვე&ლას", "Барлығына ж&оқ", "ไม่ทั้ง&หมด"}},
    {"Abort", {"Ματαίωση", "Ընդհատել", "შეწყვეტა", "Тоқтату", "ยุติ"}},
    {"Retry", {"Επανάληψη", "Կրկնել", "ხელახლა ცდა", "Қайталау", "ลองใหม่"}},
    {"Ignore", {"Παράβλεψη", "Անտեսել", "იგნორირება", "Елемеу", "ละเว้น"}},
    {"Close", {"Κλείσιμο", "Փակել", "დახურვა", "Жабу", "ปิด"}},
    {"Cancel", {"Ακύρωση", "Չեղարկել", "გაუქმება", "Бас тарту", "ยกเลิก"}},
    {"Discard", {"Απόρριψη", "Չպահպանել", "უარყოფა", "Тастау", "ละทิ้ง"}},
    {"Help", {"Βοήθεια", "Օգնություն", "დახმარება", "Анықтама", "ช่วยเหลือ"}},
    {"Apply", {"Εφαρμογή", "Կիրառել", "გამოყენება", "Қолдану", "นำไปใช้"}},
    {"Reset", {"Επαναφορά", "Վերակայել", "ჩამოყრა", "Қалпына келтіру", "รีเซ็ต"}},
    {"Restore Defaults",
     {"Επαναφορά προεπιλογών", "Վերականգնել լռելյայնները", "ნაგულისხმევის აღდგენა", "Әдепкі мәндерді қайтару",
      "คืนค่าเริ่มต้น"}},
    {"&Undo", {"&Αναίρεση", "&Հետարկել", "&დაბრუნება", "&Болдырмау", "เลิก&ทำ"}},
    {"&Redo", {"Ε&πανάληψη", "&Կրկնել", "&გამეორება", "&Қайталау", "ทำ&ซ้ำ"}},
    {"Cu&t", {"Απο&κοπή", "&Կտրել", "ამო&ჭრა", "&Қиып алу", "&ตัด"}},
    {"&Copy", {"Α&ντιγραφή", "&Պատճենել", "&კოპირება", "&Көшіру", "&คัดลอก"}},
    {"&Paste", {"&Επικόλληση", "&Տեղադրել", "&ჩასმა", "&Қою", "&วาง"}},
    {"Delete", {"Διαγραφή", "Ջնջել", "წაშლა", "Жою", "ลบ"}},
    {"Select All", {"Επιλογή όλων", "Ընտրել բոլորը", "ყველაფრის მონიშვნა", "Барлығын таңдау", "เลือกทั้งหมด"}},
    {"Copy &Link Location",
     {"Αντιγραφή θέσης &συνδέσμου", "Պատճենել &հղման հասցեն", "&ბმულის მისამართის კოპირება",
      "&Сілтеме адресін көшіру", "คัดลอกที่อยู่&ลิงก์"}},
};

// The contexts of the dialog buttons and of the text fields' edit menus.
bool isStockContext(const char *context) {
  // Compared by content, because equal literals in Qt's libraries and here can have different
  // addresses.
  return std::strcmp(context, "QPlatformTheme") == 0 || std::strcmp(context, "QLineEdit") == 0 ||
         std::strcmp(context, "QWidgetTextControl") == 0;
}

// Matches the whole code: "el" gives 0 and "th" gives 4, while "el_GR" gives -1, the mark for a
// language without a column.
int columnOf(const QString &languageCode) {
  for (std::size_t i = 0; i < kOwnLanguages.size(); ++i) {
    if (languageCode == QLatin1String(kOwnLanguages[i])) return int(i);
  }
  return -1;
}

// Owns the installed translator, since QCoreApplication keeps only a pointer to it. The pointer
// stays null for English and for a language that neither source covers.
struct Installed {
  QString language;
  std::unique_ptr<QTranslator> translator;
  bool qtFile = false;
};

Installed &installed() {
  static Installed state;
  return state;
}

}  // namespace

bool OwnStockTranslator::covers(const QString &languageCode) { return columnOf(languageCode) >= 0; }

OwnStockTranslator::OwnStockTranslator(const QString &languageCode)
    : languageCode_(languageCode), column_(columnOf(languageCode)) {}

QString OwnStockTranslator::translate(const char *context, const char *sourceText, const char *,
                                      int) const {
  // The column test guards the index below, where -1 cast to size_t would lie far outside the
  // array. An empty result tells Qt that this translator has no text, so the lookup goes on
  // elsewhere.
  if (column_ < 0 || !context || !sourceText || !isStockContext(context)) return {};
  for (const StockText &entry : kStockTexts) {
    // The mnemonic is part of the key: "&Yes" is found, "Yes" is not.
    if (std::strcmp(entry.source, sourceText) == 0) return QString::fromUtf8(entry.text[std::size_t(column_)]);
  }
  return {};
}

void StockTranslations::install(const QString &languageCode) {
  Installed &state = installed();
  // Taken out while the object still exists; the reset below frees it.
  if (state.translator) QCoreApplication::removeTranslator(state.translator.get());
  state.translator.reset();
  state.qtFile = false;
  // Recorded before the return for English, so installedLanguage gives the requested code even
  // when no translator gets installed.
  state.language = languageCode;
  if (languageCode == u"en") return;

  auto qtTranslator = std::make_unique<QTranslator>();
  // Loaded into a local object first, so a failed load leaves the state without a translator and
  // the table gets its turn. For "de" the file asked for is "qtbase_de".
  if (qtTranslator->load(QStringLiteral("qtbase_") + languageCode,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    state.translator = std::move(qtTranslator);
    state.qtFile = true;
  } else if (OwnStockTranslator::covers(languageCode)) {
    state.translator = std::make_unique<OwnStockTranslator>(languageCode);
  }
  if (state.translator) QCoreApplication::installTranslator(state.translator.get());
}

QString StockTranslations::installedLanguage() { return installed().language; }

bool StockTranslations::usesQtFile() { return installed().qtFile; }

}  // namespace frambo
