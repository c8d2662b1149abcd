/*
 * Fills the function slots of the ShellPages singleton with lambdas, so that code holding only
 * that table can open these pages and run the update flow. Running installAboutPages() again
 * assigns the same functions once more.
 */
#include "app/ui/about_pages.h"

#include "app/ui/about_info_screen.h"
#include "app/ui/about_screen.h"
#include "app/ui/main_shell.h"
#include "app/ui/update_offer_details.h"

namespace frambo {

void installAboutPages() {
  ShellPages &pages = ShellPages::instance();
  pages.aboutScreen = [](std::function<QCoro::Task<>(QWidget *, HotkeySlot)> onEditHotkey) -> QWidget * {
    return new AboutScreen(std::move(onEditHotkey));
  };
  pages.aboutInfoScreen = [](QString version) -> QWidget * { return new AboutInfoScreen(std::move(version)); };
  pages.offerUpdate = [](QWidget *context, UpdateInfoPtr info) { return offerUpdate(context, std::move(info)); };
  pages.versionText = [](UpdateInfoPtr info) { return updateVersionText(*info); };
  pages.manualCheckRunning = [] { return manualCheckRunning(); };
}

}  // namespace frambo
