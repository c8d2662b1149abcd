// Gallery pages of the sister-app promotion: the launcher row in its list
// section, and the sheet it opens.
#include "app/app_ui_kit/app_promo_section.h"
#include "app/app_ui_kit/app_promo_tabs.h"
#include "app/app_ui_kit/app_promo_texts.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/tiles.h"
#include "app/ui/our_apps.h"
#include "tests/gallery/gallery.h"
#include "toolkit/core/async.h"
#include "toolkit/nav/accessibility.h"

#include <QVBoxLayout>

namespace frambo::gallery {

namespace {

// The page behind the promotion sheet, also used alone for the launcher row's picture. It keeps
// the language because the step that opens the sheet receives just the widget, not the gallery
// context, and needs the language for the title and tabs.
class PromoBackdrop : public QWidget {
 public:
  explicit PromoBackdrop(const GalleryContext &c) : language(c.language) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(6);
    layout->addWidget(listSection({new SettingsListRow({.title = c.text("About Frambo", "حول Frambo"),
                                                        .icon = QStringLiteral("info_outline"),
                                                        .showChevron = true})}));
    row = new AppPromoLauncherRow(ourAppsTitleFor(language), ourAppsTabs(language));
    layout->addWidget(listSection({row}));
    layout->addStretch();
  }
  QString language;
  AppPromoLauncherRow *row;
};

}  // namespace

FRAMBO_GALLERY_PAGES(promo) {
  addGalleryPage({QStringLiteral("promo_row"), 420,
                  [](const GalleryContext &c) { return new PromoBackdrop(c); }});
  // The width decides name and height as well: 420 gives `promo_sheet` at height 500, 720 gives
  // `promo_sheet_card` at height 420.
  for (const int width : {420, 720}) {
    addGalleryPage({width > 600 ? QStringLiteral("promo_sheet_card") : QStringLiteral("promo_sheet"), width,
                    [](const GalleryContext &c) { return new PromoBackdrop(c); }, width > 600 ? 420 : 500, [](QWidget *content) {
                      // The cast is unchecked. It holds as long as this page's build function
                      // returns a `PromoBackdrop`.
                      auto *page = static_cast<PromoBackdrop *>(content);
                      AccessibilityFeatures::setDisableAnimations(true);
                      // The sheet's task is detached, not awaited, so this step can return while
                      // the sheet is still open.
                      detach(showAppPromoSheet(page, ourAppsTabs(page->language), ourAppsTitleFor(page->language)));
                      AccessibilityFeatures::setDisableAnimations(std::nullopt);
                    }});
  }
}

}  // namespace frambo::gallery
