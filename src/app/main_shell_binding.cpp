/*
 * Installs the about and hotkey pages, then hands the root its callbacks: one builds the main
 * shell under a given parent, the others ask it for the settings or update tab.
 */
#include "app/main_shell_binding.h"

#include "app/main_app.h"
#include "app/ui/about_pages.h"
#include "app/ui/hotkey_picker.h"
#include "app/ui/main_shell.h"

namespace frambo {

void bindMainShellPage() {
  installAboutPages();
  installHotkeyPages();
  FramboAppState::bindMainShell(MainShellBinding{
      .create = [](QWidget *parent, std::function<QCoro::Task<>(bool editing)> onHotkeyEditing) -> QWidget * {
        return new MainShell(std::move(onHotkeyEditing), parent);
      },
      .openSettings = [] { ShellTabRequest::openSettings(); },
      .offerUpdate = [] { ShellTabRequest::offerUpdate(); },
  });
}

}  // namespace frambo
