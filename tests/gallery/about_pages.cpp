// Gallery pages of the about screens and the update offer flow: the About
// tab, the pushed About page, the results of a manual check, the beta
// explanation, an offer as the flow words it and the Settings tab's row.
#include "app/app_ui_kit/sheets.h"
#include "app/app_ui_kit/update/update_check.h"
#include "app/l10n/app_locale.h"
#include "app/l10n/app_localizations.h"
#include "app/ui/about_info_screen.h"
#include "app/ui/about_pages.h"
#include "app/ui/main_shell.h"
#include "app/ui/update_offer_details.h"
#include "tests/gallery/gallery.h"
#include "toolkit/core/async.h"
#include "toolkit/nav/accessibility.h"
#include "toolkit/nav/navigator.h"

#include <QTest>
#include <QVBoxLayout>

namespace frambo::gallery {

namespace {

void useLanguage(const GalleryContext &c) { installAppLocalizations(c.language, {}); }

UpdateInfoPtr betaOffer() {
  auto info = std::make_shared<UpdateInfo>();
  info->version = QStringLiteral("1.4.0");
  info->build = 40;
  info->beta = true;
  info->date = QStringLiteral("2025-03-07");
  info->notes = {QStringLiteral("Captures of a 5K screen freeze in a fraction of a second"),
                 QStringLiteral("The shelf reopens each capture with its marks")};
  info->notesByLocale.insert(QStringLiteral("ar"), {QStringLiteral("التقاط شاشة 5K يتجمد في جزء من الثانية"),
                                                    QStringLiteral("يعيد الرف فتح كل لقطة مع علاماتها")});
  return info;
}

// The update check as a started direct build shows it, around one page.
// The page goes before the check is put back, so that it hears no change
// while half destroyed and the pages after it see the check as it was.
class WithActiveCheck : public QWidget {
 public:
  WithActiveCheck(std::function<QWidget *()> build, UpdateInfoPtr offer = nullptr) {
    UpdateCheck::active().setValue(true);
    UpdateCheck::available().setValue(std::move(offer));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = build();
    layout->addWidget(content_);
  }
  ~WithActiveCheck() override {
    delete content_;
    UpdateCheck::available().setValue(nullptr);
    UpdateCheck::active().setValue(false);
  }
  QWidget *content() const { return content_; }

 private:
  QWidget *content_;
};

// A sheet opened without its transition, over the page's own navigator.
GalleryPage sheetOver(const char *name, int height, std::function<QCoro::Task<>(QWidget *)> open) {
  return {.name = QString::fromLatin1(name), .width = 480,
          .build = [](const GalleryContext &c) -> QWidget * {
            useLanguage(c);
            return new AboutInfoScreen(QStringLiteral("1.3.0"));
          },
          .height = height,
          .prepare = [open](QWidget *content) {
            AccessibilityFeatures::setDisableAnimations(true);
            detach(open(content));
            // The offer asks the host whether it installs in place first.
            (void)QTest::qWaitFor([content] { return Navigator::rootOf(content)->routes().size() > 0; }, 2000);
            AccessibilityFeatures::setDisableAnimations(std::nullopt);
          }};
}

}  // namespace

FRAMBO_GALLERY_PAGES(about) {
  // The settings window as the program builds it, for every page after this.
  installAboutPages();
  addGalleryPage({.name = QStringLiteral("about_tab"), .width = 480,
                  .build = [](const GalleryContext &c) -> QWidget * {
                    useLanguage(c);
                    return new MainShell({});
                  },
                  .height = 560});
  addGalleryPage({.name = QStringLiteral("about_info"), .width = 480,
                  .build = [](const GalleryContext &c) -> QWidget * {
                    useLanguage(c);
                    return new WithActiveCheck([] { return new AboutInfoScreen(QStringLiteral("1.3.0")); });
                  },
                  .height = 860});
  addGalleryPage(sheetOver("about_check_up_to_date", 560, [](QWidget *page) {
    return AboutInfoScreen::showCheckResult(page, UpdateCheckResult::upToDate);
  }));
  addGalleryPage(sheetOver("about_check_failed", 560, [](QWidget *page) {
    return AboutInfoScreen::showCheckResult(page, UpdateCheckResult::failed);
  }));
  addGalleryPage(sheetOver("about_beta_explained", 560, [](QWidget *page) -> QCoro::Task<> {
    const AppLocalizations &l = AppLocalizations::of();
    return showInfoBottomSheet(page, l.gotIt(), l.notifyBetaSubtitle(),
                               {.icon = QStringLiteral("science"), .title = l.notifyBetaLabel()});
  }));
  addGalleryPage(sheetOver("update_offer_beta", 560, [](QWidget *page) { return offerUpdate(page, betaOffer()); }));
  addGalleryPage({.name = QStringLiteral("settings_tab_update_row"), .width = 480,
                  .build = [](const GalleryContext &c) -> QWidget * {
                    useLanguage(c);
                    return new WithActiveCheck(
                        [] {
                          auto *shell = new MainShell({});
                          shell->selectTab(1);
                          return shell;
                        },
                        betaOffer());
                  },
                  .height = 560});
}

}  // namespace frambo::gallery
