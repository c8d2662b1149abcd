// Gallery pages of the settings window: the Settings tab in the main shell
// and the interface and saving pages.
#include "app/l10n/app_locale.h"
#include "app/ui/main_shell.h"
#include "app/ui/settings_pages.h"
#include "tests/gallery/gallery.h"

namespace frambo::gallery {

namespace {

// Installs the texts for the page's language. The shell and the screens below are constructed
// without a language argument, so each build function calls this first, before it creates any
// widget that may read its texts.
void useLanguage(const GalleryContext &c) { installAppLocalizations(c.language, {}); }

}  // namespace

FRAMBO_GALLERY_PAGES(settings_window) {
  addGalleryPage({.name = QStringLiteral("settings_window_settings_tab"), .width = 480,
                  .build = [](const GalleryContext &c) -> QWidget * {
                    useLanguage(c);
                    auto *shell = new MainShell({});
                    // The page is named after the Settings tab, which is index 1 here. If the
                    // order of the shell's tabs changes, this index has to follow.
                    shell->selectTab(1);
                    return shell;
                  },
                  .height = 560});
  addGalleryPage({.name = QStringLiteral("settings_window_interface"), .width = 480,
                  .build = [](const GalleryContext &c) -> QWidget * {
                    useLanguage(c);
                    // The screen is passed through `pushedPage` so that it is shown as a page
                    // opened from another one, unlike the shell above, which is returned directly.
                    return pushedPage(new InterfaceScreen);
                  },
                  .height = 560});
  addGalleryPage({.name = QStringLiteral("settings_window_saving"), .width = 480,
                  .build = [](const GalleryContext &c) -> QWidget * {
                    useLanguage(c);
                    return pushedPage(new SavingScreen);
                  },
                  .height = 400});
}

}  // namespace frambo::gallery
