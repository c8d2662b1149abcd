// Gallery pages of the sheets: one picture per presentation, each with the
// sheet open over a page.
#include "app/app_ui_kit/buttons.h"
#include "app/app_ui_kit/hotkey_pill.h"
#include "app/app_ui_kit/popup_menu.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/sheets.h"
#include "app/app_ui_kit/tiles.h"
#include "app/app_ui_kit/tokens.h"
#include "tests/gallery/gallery.h"
#include "toolkit/core/async.h"
#include "toolkit/nav/accessibility.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace frambo::gallery {

namespace {

// A settings-like page behind the sheet, so that the barrier and the
// surface show against something.
class Backdrop : public QWidget {
 public:
  // Builds the page from top to bottom: the button, then one list section, then a stretch that
  // keeps both at the top whatever height the page gets.
  explicit Backdrop(const GalleryContext &c) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 0);
    layout->setSpacing(12);
    more = new QPushButton(c.text("More", "المزيد"));
    more->setFixedWidth(96);
    layout->addWidget(more, 0, Qt::AlignRight);
    layout->addWidget(listSection({new SettingsListRow({.title = c.text("Save folder", "مجلد الحفظ"), .valueText = QStringLiteral("~/Pictures")}),
                                   settingsSectionDivider(),
                                   new SettingsListRow({.title = c.text("Launch at login", "التشغيل عند الدخول"),
                                                        .trailing = new SettingsSwitch(true, [](bool) {})})}));
    layout->addStretch();
  }
  // Public because two pages use it from outside: the popup sheet opens from this button, and the
  // narrow card is anchored to its rectangle.
  QPushButton *more;

 protected:
  // The temporary painter lives until the end of the statement, so painting is finished before the
  // handler returns.
  void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), ListColors::background(this)); }
};

// Opens a sheet at once, without its opening transition.
void openNow(const std::function<void()> &open) {
  // The override is meant for the opening call alone. Passing `std::nullopt` afterwards removes
  // it, so that it does not carry over to later pages.
  AccessibilityFeatures::setDisableAnimations(true);
  open();
  AccessibilityFeatures::setDisableAnimations(std::nullopt);
}

// Makes a page that builds a `Backdrop` and then calls `open` on it. The second step receives just
// the widget, so the context travels through a shared object: the build step writes it and the
// opening step reads it. The build therefore has to run first, and a later build, say for another
// language, replaces the stored context. Both lambdas hold the shared pointer, which keeps the
// object alive after this function returns.
GalleryPage sheetPage(const char *name, int width, int height, std::function<void(Backdrop *, const GalleryContext &)> open) {
  auto context = std::make_shared<GalleryContext>();
  return {QString::fromLatin1(name), width,
          [context](const GalleryContext &c) {
            *context = c;
            return new Backdrop(c);
          },
          height, [open, context](QWidget *content) { openNow([&] { open(static_cast<Backdrop *>(content), *context); }); }};
}

// The content shared by the card, bottom and nested pages. Each call creates new widgets, so no
// two sheets share one.
QWidget *detailsContent(const GalleryContext &c) {
  auto *column = galleryColumn({new SheetTitleBar(c.text("Capture details", "تفاصيل الالتقاط"), c.text("Today, 14:02", "اليوم، 14:02")),
                                new SheetDetailText(QStringLiteral("PNG 2560 x 1440, 1.2 MB\n/home/user/Pictures/capture.png")),
                                new SecondaryButton(c.text("Show in folder", "إظهار في المجلد"), [] {})},
                               8, 12);
  return column;
}

}  // namespace

FRAMBO_GALLERY_PAGES(sheets) {
  addGalleryPage(sheetPage("sheet_card", 720, 420, [](Backdrop *page, const GalleryContext &c) {
    // The sheet's builder copies the context, so it does not depend on the reference still being
    // valid when it is called. The same content is used for the next page; the pages differ in
    // size, 720 x 420 here and 420 x 480 there, which shows both presentations.
    detach(showAppBottomSheet<int>(page, [c](QWidget *) { return detailsContent(c); }));
  }));
  addGalleryPage(sheetPage("sheet_bottom", 420, 480, [](Backdrop *page, const GalleryContext &c) {
    detach(showAppBottomSheet<int>(page, [c](QWidget *) { return detailsContent(c); }));
  }));
  addGalleryPage(sheetPage("sheet_nested", 720, 460, [](Backdrop *page, const GalleryContext &c) {
    // Filled in by the first sheet's builder and used as the context of the second sheet, which is
    // how the second one opens from inside the first. This order matters: the first builder has to
    // have run before the second call, or `outer` would still be null. The builder also writes to
    // this local variable by reference, so it must run before this function returns.
    QWidget *outer = nullptr;
    detach(showAppBottomSheet<int>(page, [&outer, c](QWidget *) { return outer = detailsContent(c); }));
    detach(showAppBottomSheet<int>(outer, [c](QWidget *) {
      // Font and colour are given as functions of a widget, so they can be looked up from the
      // theme of the widget that shows the text.
      QLabel *text = sheetText(
          c.text("Shown in the file manager's window.", "يظهر في نافذة مدير الملفات."),
          [](const QWidget *w) { return themeOf(w).textTheme.bodyLarge.font(); },
          [](const QWidget *w) { return ListColors::secondary(w); });
      return new WizardSheetStep(new SheetTitleBar(c.text("Folder", "المجلد")), {text});
    }));
  }));
  addGalleryPage(sheetPage("sheet_popup", 420, 360, [](Backdrop *page, const GalleryContext &c) {
    // The context is the button, not the page as in the other calls, which ties the menu to the
    // control it belongs to.
    detach(showAppBottomSheet<int>(page->more, [c](QWidget *) {
      return new AppBottomSheetMenu({AppBottomSheetMenuItem{QStringLiteral("content_copy"), c.text("Copy all", "نسخ الكل"), {}},
                                     AppBottomSheetMenuItem{QStringLiteral("save_alt"), c.text("Save to file", "حفظ في ملف"), {}},
                                     AppBottomSheetMenuItem{QStringLiteral("ios_share"), c.text("Share", "مشاركة"), {}},
                                     AppBottomSheetMenuItem{QStringLiteral("delete"), c.text("Clear log", "مسح السجل"), {}, true}});
    }));
  }));
  // A card as wide as its content, below the control it concerns.
  addGalleryPage(sheetPage("sheet_card_narrow", 720, 300, [](Backdrop *page, const GalleryContext &) {
    // `QRect::right()` and `bottom()` name the last pixel inside, hence the `+ 1` below for the
    // outer edges. A button at x 624 with a width of 96 has `right()` 719, and the anchor ends at
    // 720. The position is mapped to the page because the page is the context given to the sheet.
    const QRect more(page->more->mapTo(page, QPoint(0, 0)), page->more->size());
    detach(showAppBottomSheet<int>(
        page, [](QWidget *) { return galleryColumn({new HotkeyPill(QStringLiteral("Ctrl+Shift+2"), [] {})}); },
        SheetAnchor::near(Rect(more.left(), more.top(), more.right() + 1, more.bottom() + 1))));
  }));
  addGalleryPage(sheetPage("sheet_confirm", 720, 420, [](Backdrop *page, const GalleryContext &c) {
    detach(showAppConfirmBottomSheet(page, c.text("Keep editing", "متابعة التحرير"), c.text("Discard", "تجاهل"),
                                     {.icon = QStringLiteral("delete_outline"),
                                      .message = c.text("The marks on this capture will be lost.", "ستضيع العلامات على هذه اللقطة."),
                                      .title = c.text("Discard the capture?", "تجاهل اللقطة؟")}));
  }));
  addGalleryPage(sheetPage("sheet_choice", 420, 480, [](Backdrop *page, const GalleryContext &c) {
    // Each choice pairs a label with its value. The 1 after the list is the current value, not a
    // row count, so "Dark" is shown as chosen.
    detach(showSingleChoiceSheet<int>(page, {{c.text("Light", "فاتح"), 0}, {c.text("Dark", "داكن"), 1}, {c.text("System", "النظام"), 2}},
                                      1, c.text("Appearance", "المظهر")));
  }));
}

}  // namespace frambo::gallery
