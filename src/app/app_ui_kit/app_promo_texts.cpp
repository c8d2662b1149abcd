/*
 * Finds promotion texts in constant tables by language code. The locale versions reduce the locale
 * to its language code and call the code versions, which go through _lookup; for subtitles,
 * _subtitles first picks the app's table. The tables hold pointers to UTF-8 literals, and the text
 * becomes a QString when its entry is returned.
 */
#include "app/app_ui_kit/app_promo_texts.h"

#include <array>

namespace frambo {

namespace {

// Both pointers refer to string literals, which live as long as the program. _lookup reads the
// code as Latin-1 and the text as UTF-8.
struct Text {
  const char *code;
  const char *text;
};
using Table = std::array<Text, 12>;

// English must stay the first row, since _lookup falls back to the front entry. The array size is
// fixed at 12: a thirteenth row doesn't compile, while a missing one does and leaves null pointers
// at the end. A new language therefore means raising the size and adding a row to each table.
const Table kTitle{{
    {"en", "Our apps"},
    {"ru", "Наши приложения"},
    {"kk", "Біздің қолданбалар"},
    {"hy", "Մեր հավելվածները"},
    {"ka", "ჩვენი აპლიკაციები"},
    {"el", "Οι εφαρμογές μας"},
    {"he", "היישומים שלנו"},
    {"ar", "تطبيقاتنا"},
    {"fa", "برنامه\u200Cهای ما"},
    {"th", "แอปของเรา"},
    {"ko", "우리의 앱"},
    {"tr", "Uygulamalarımız"},
}};

// The U+200C escapes in the Persian rows are zero-width non-joiners: they stop two letters joining
// without a visible space, and would be invisible if typed directly.
const Table kTovrik{{
    {"en", "A clipboard history that keeps everything you copy"},
    {"ru", "История буфера обмена, в которой остаётся всё скопированное"},
    {"kk", "Көшірілгеннің бәрін сақтайтын алмасу буферінің тарихы"},
    {"hy", "Սեղմատախտակի պատմություն, որը պահում է ձեր պատճենած ամեն ինչ"},
    {"ka", "ბუფერის ისტორია, რომელიც ინახავს ყველაფერს, რასაც აკოპირებთ"},
    {"el", "Ιστορικό προχείρου που κρατά ό,τι αντιγράφετε"},
    {"he", "היסטוריית לוח העריכה ששומרת כל מה שהעתקתם"},
    {"ar", "سجل للحافظة يحتفظ بكل ما تنسخه"},
    {"fa", "تاریخچهٔ کلیپ\u200Cبورد که هر چه کپی می\u200Cکنید نگه می\u200Cدارد"},
    {"th", "ประวัติคลิปบอร์ดที่เก็บทุกอย่างที่คุณคัดลอก"},
    {"ko", "복사한 모든 것을 기억하는 클립보드 기록"},
    {"tr", "Kopyaladığınız her şeyi saklayan pano geçmişi"},
}};

const Table kPelmo{{
    {"en", "Pick any colour on screen and keep your palettes"},
    {"ru", "Берите любой цвет с экрана и храните свои палитры"},
    {"kk", "Экраннан кез келген түсті алып, палитраларыңызды сақтаңыз"},
    {"hy", "Վերցրեք ցանկացած գույն էկրանից և պահեք ձեր գունապնակները"},
    {"ka", "აიღეთ ნებისმიერი ფერი ეკრანიდან და შეინახეთ თქვენი პალიტრები"},
    {"el", "Πάρτε οποιοδήποτε χρώμα από την οθόνη και κρατήστε τις παλέτες σας"},
    {"he", "בחרו כל צבע מהמסך ושמרו את לוחות הצבעים שלכם"},
    {"ar", "التقط أي لون من الشاشة واحتفظ بلوحات ألوانك"},
    {"fa", "هر رنگی را از صفحه بردارید و پالت\u200Cهایتان را نگه دارید"},
    {"th", "เลือกสีใดก็ได้บนหน้าจอและเก็บจานสีของคุณไว้"},
    {"ko", "화면의 어떤 색이든 골라 팔레트로 보관하세요"},
    {"tr", "Ekrandaki her rengi seçin, paletlerinizi saklayın"},
}};

const Table kSkrivla{{
    {"en", "Quick notes that open with one shortcut"},
    {"ru", "Быстрые заметки, которые открываются одним сочетанием клавиш"},
    {"kk", "Бір пернелер тіркесімімен ашылатын жылдам жазбалар"},
    {"hy", "Արագ նշումներ, որոնք բացվում են մեկ ստեղնահամադրությամբ"},
    {"ka", "სწრაფი ჩანაწერები, რომლებიც ერთი კლავიშთა კომბინაციით იხსნება"},
    {"el", "Γρήγορες σημειώσεις που ανοίγουν με μία συντόμευση"},
    {"he", "פתקים מהירים שנפתחים בקיצור מקשים אחד"},
    {"ar", "ملاحظات سريعة تُفتح باختصار واحد"},
    {"fa", "یادداشت\u200Cهای سریع که با یک میان\u200Cبر باز می\u200Cشوند"},
    {"th", "โน้ตด่วนที่เปิดได้ด้วยปุ่มลัดเดียว"},
    {"ko", "단축키 하나로 여는 빠른 메모"},
    {"tr", "Tek bir kısayolla açılan hızlı notlar"},
}};

const Table kFrambo{{
    {"en", "Screenshots and mark-up, right from the tray"},
    {"ru", "Скриншоты и пометки прямо из системного трея"},
    {"kk", "Скриншоттар мен белгілер тікелей жүйелік науадан"},
    {"hy", "Սքրինշոթներ և նշումներ՝ անմիջապես համակարգային սկուտեղից"},
    {"ka", "ეკრანის სურათები და მონიშვნები პირდაპირ სისტემური პანელიდან"},
    {"el", "Στιγμιότυπα οθόνης και σημειώσεις κατευθείαν από την περιοχή ειδοποιήσεων"},
    {"he", "צילומי מסך וסימונים ישירות ממגש המערכת"},
    {"ar", "لقطات الشاشة والتعليق عليها مباشرة من شريط النظام"},
    {"fa", "اسکرین\u200Cشات و حاشیه\u200Cنویسی، مستقیم از سینی سیستم"},
    {"th", "จับภาพหน้าจอและใส่คำอธิบายได้ทันทีจากถาดระบบ"},
    {"ko", "트레이에서 바로 찍고 표시하는 스크린샷"},
    {"tr", "Sistem tepsisinden doğrudan ekran görüntüsü ve işaretleme"},
}};

// A linear search with an exact, case-sensitive match: "ru" finds the Russian text, while "RU" and
// "ru-RU" match no row and give English.
QString _lookup(const Table &table, const QString &code) {
  for (const Text &t : table) {
    if (code == QLatin1String(t.code)) return QString::fromUtf8(t.text);
  }
  return QString::fromUtf8(table.front().text);  // "en"
}

// Returns a reference to a table of static lifetime. A new app needs its own case here, or it
// reads frambo's texts.
const Table &_subtitles(SisterApp app) {
  switch (app.value()) {
    case SisterApp::tovrik: return kTovrik;
    case SisterApp::pelmo: return kPelmo;
    case SisterApp::skrivla: return kSkrivla;
    case SisterApp::frambo: return kFrambo;
  }
  return kFrambo;
}

// The language alone: the region plays no part.
QString _languageCode(const QLocale &locale) { return QLocale::languageToCode(locale.language()); }

}  // namespace

QString ourAppsTitleFor(const QString &languageCode) { return _lookup(kTitle, languageCode); }
QString ourAppsTitle(const QLocale &locale) { return ourAppsTitleFor(_languageCode(locale)); }

// App and language fall back separately: pelmo with "de" gives pelmo's English text.
QString SisterAppPromo::promoSubtitleFor(SisterApp app, const QString &languageCode) {
  return _lookup(_subtitles(app), languageCode);
}

// A Turkish locale gives "tr" whatever its region, and a German one "de", which has no row and so
// reads English.
QString SisterAppPromo::promoSubtitle(SisterApp app, const QLocale &locale) {
  return promoSubtitleFor(app, _languageCode(locale));
}

}  // namespace frambo
