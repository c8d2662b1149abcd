#pragma once

// The about screens and the offer flow over the real update check (a
// loopback manifest server, a hand-moved clock, a scripted host updater),
// real settings on a memory store, the English catalogue and a themed
// window. Animations run on a clock the test moves.

#include "app/app_ui_kit/settings.h"
#include "app/l10n/app_locale.h"
#include "app/settings/app_settings.h"
#include "app/settings/hotkey_status.h"
#include "app/ui/about_pages.h"
#include "app/ui/main_shell.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "tests/app/app_ui_kit/update_check_fixture.h"
#include "tests/support/fake_plugins.h"
#include "toolkit/nav/app_lifecycle.h"
#include "toolkit/nav/navigator.h"

#include <QAbstractAnimation>
#include <QAnimationDriver>
#include <QLabel>
#include <QVBoxLayout>

namespace frambo::testing {

// Animations (sheet transitions, the auto-close countdown) advance only
// when the test says so.
class ManualAnimationClock : public QAnimationDriver {
 public:
  ManualAnimationClock() { install(); }
  ~ManualAnimationClock() override { uninstall(); }
  qint64 elapsed() const override { return now_; }
  using QAnimationDriver::advance;
  // Moves time in small steps, so each animation sees its frames, and lets
  // the events they post run.
  void advance(std::chrono::milliseconds by) {
    for (qint64 left = by.count(); left > 0; left -= 16) {
      now_ += std::min<qint64>(16, left);
      advanceAnimation();
      QCoreApplication::processEvents();
    }
  }

 private:
  qint64 now_ = 0;
};

class AboutTest : public UpdateCheckTest {
 protected:
  void SetUp() override {
    UpdateCheckTest::SetUp();
    AppSettings::resetForTests();
    await(AppSettings::instance().load(prefs));
    installAppLocalizations(QStringLiteral("en"), {});
    AppLifecycle::instance().setState(LifecycleState::resumed);
    ShellTabRequest::resetForTests();
    ShellPages::instance() = ShellPages{};
    installAboutPages();
    PluginRegistry::set<WindowManager>(windowManager);
  }
  void TearDown() override {
    window.reset();
    ShellPages::instance() = ShellPages{};
    ShellTabRequest::resetForTests();
    HotkeyStatus::sessionRegisters().setValue(true);
    HotkeyStatus::desktopTriggers().setValue({});
    UpdateCheckTest::TearDown();
    AppSettings::resetForTests();
  }

  QWidget &host() {
    if (!window) window = std::make_unique<ThemedWindow>(Brightness::light, QSize(480, 640));
    return window->window;
  }
  // Puts a page into the window as its only content.
  template <typename Page>
  Page *show(Page *page) {
    auto *layout = host().layout() ? host().layout() : new QVBoxLayout(&host());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    QCoreApplication::processEvents();
    return page;
  }

  QList<Route *> routes() { return Navigator::rootOf(&host())->routes(); }
  QWidget *sheet(const char *name) {
    for (Route *route : routes()) {
      if (auto *w = route->findChild<QWidget *>(QString::fromLatin1(name)); w && w->isVisible()) return w;
    }
    return nullptr;
  }
  QWidget *waitForSheet(const char *name) {
    QWidget *found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = sheet(name)) != nullptr; }, 10000);
    return found;
  }
  QString sheetText(const char *name) {
    for (Route *route : routes()) {
      if (auto *label = route->findChild<QLabel *>(QString::fromLatin1(name))) return label->text();
    }
    return {};
  }
  bool waitNoRoutes() {
    return QTest::qWaitFor([&] { return routes().isEmpty(); }, 10000);
  }

  static SettingsListRow *row(QWidget *page, const QString &title) {
    for (SettingsListRow *r : page->findChildren<SettingsListRow *>()) {
      if (r->options().title == title) return r;
    }
    return nullptr;
  }
  static QStringList rowTitles(QWidget *page) {
    QStringList titles;
    for (SettingsListRow *r : page->findChildren<SettingsListRow *>()) titles << r->options().title;
    return titles;
  }

  std::shared_ptr<FakeWindowManager> windowManager = std::make_shared<FakeWindowManager>();
  std::unique_ptr<ThemedWindow> window;
};

}  // namespace frambo::testing
