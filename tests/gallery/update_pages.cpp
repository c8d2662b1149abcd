// Gallery pages of the update offer: its sheet with notes, a sheet without
// notes, and the settings row that announces an offer.
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/tokens.h"
#include "app/app_ui_kit/update_sheet.h"
#include "app/l10n/app_localizations.h"
#include "tests/gallery/gallery.h"
#include "toolkit/core/async.h"
#include "toolkit/nav/accessibility.h"

#include <QPainter>

namespace frambo::gallery {

namespace {

// The date is a literal for each language, not formatted from a clock, so the picture stays the
// same from day to day. With released false the date line is nullopt, while the other four texts
// are still filled in.
UpdateOfferTexts offerTexts(const GalleryContext &c, bool released) {
  const AppLocalizations &l = AppLocalizations::forLocale(c.language);
  const QString date = c.text("March 7, 2026", "٧ مارس ٢٠٢٦");
  return {l.updateAvailableLabel(), QStringLiteral("1.4.0 (41)"),
          released ? std::optional(l.releasedOnLabel(date)) : std::nullopt, l.whatsNewLabel(), l.downloadLabel()};
}

QStringList offerNotes(const GalleryContext &c) {
  return {c.text("Captures of a 5K screen freeze in a fraction of a second", "التقاط شاشة 5K يتجمد في جزء من الثانية"),
          c.text("Masks can carry a stamp caption", "يمكن أن تحمل الأقنعة تعليقًا"),
          c.text("The shelf keeps up to 30 captures, newest first, and reopens each one with its marks",
                 "يحتفظ الرف بما يصل إلى 30 لقطة، الأحدث أولاً، ويعيد فتح كل منها مع علاماتها")};
}

// Stands as the page's content, over which the sheet is then opened. It fills its whole rectangle
// because a plain QWidget subclass would leave nothing painted behind the sheet.
class Backdrop : public QWidget {
 protected:
  void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), ListColors::background(this)); }
};

// The first callback gets the GalleryContext and the second only the content widget, so both hold
// one shared context: the first stores it, the second reads it. The first must therefore run
// before the second. The shared pointer keeps the context alive after this function has returned.
GalleryPage sheetPage(const char *name, bool withNotes) {
  auto context = std::make_shared<GalleryContext>();
  return {QString::fromLatin1(name), 420,
          [context](const GalleryContext &c) {
            *context = c;
            return new Backdrop;
          },
          560,
          [context, withNotes](QWidget *content) {
            // Opened without its transition, so the picture shows it in place.
            AccessibilityFeatures::setDisableAnimations(true);
            // One flag drives both halves of the bare page: with withNotes false the sheet gets an
            // empty list and no release date.
            const QStringList notes = withNotes ? offerNotes(*context) : QStringList();
            const UpdateOfferTexts texts = offerTexts(*context, withNotes);
            detach(showAppUpdateOfferSheet(content, notes, texts));
            // The setting is static, so left in place it would reach whatever is shown next.
            // nullopt withdraws the override, where false would be a forced value of its own.
            AccessibilityFeatures::setDisableAnimations(std::nullopt);
          }};
}

}  // namespace

FRAMBO_GALLERY_PAGES(update) {
  addGalleryPage(sheetPage("update_offer_sheet", true));
  addGalleryPage(sheetPage("update_offer_sheet_bare", false));
  // Everything here is built in the first callback, straight from its context, so no shared copy
  // is needed as in sheetPage.
  addGalleryPage({QStringLiteral("update_available_row"), 420, [](const GalleryContext &c) {
                    const AppLocalizations &l = AppLocalizations::forLocale(c.language);
                    return galleryColumn({new UpdateAvailableRow(l.updateAvailableLabel(), QStringLiteral("1.4.0 (41)"), [] {}),
                                          new UpdateAvailableRow(l.updateAvailableLabel(),
                                                                 c.text("1.5.0 (42) · Beta, with a subtitle long enough to be cut after its second line of text",
                                                                        "1.5.0 (42) · تجريبي، مع عنوان فرعي طويل بما يكفي ليُقطع بعد السطر الثاني"),
                                                                 [] {})});
                  }});
}

}  // namespace frambo::gallery
