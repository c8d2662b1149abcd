// Gallery pages of the shortcut pages: the four slots with a taken
// shortcut, the capture slot's list with two shortcuts, and the capture
// sheet after a key without a modifier, and the commands page of a session
// that takes no global shortcuts.
#include "app/l10n/app_locale.h"
#include "app/settings/app_settings.h"
#include "app/settings/hotkey_status.h"
#include "app/ui/hotkey_capture_sheet.h"
#include "app/ui/hotkey_picker.h"
#include "tests/gallery/gallery.h"
#include "toolkit/core/async.h"
#include "toolkit/keys/key_table.h"
#include "toolkit/nav/accessibility.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace frambo::gallery {

namespace {

// Puts sample shortcuts and a conflict in place while the page lives, and
// the previous ones back afterwards, so that other pages see their own.
class SampleShortcuts : public QObject {
 public:
  explicit SampleShortcuts(QObject *owner) : QObject(owner) {
    AppSettings &s = AppSettings::instance();
    saved_ = {s.hotkeys().value(), s.windowHotkeys().value(), s.screenHotkeys().value(), s.shareHotkeys().value()};
    status_ = HotkeyStatus::instance().value();
    const auto key = [](const char *name, QList<HotkeyModifier> modifiers, const char *id) {
      return Hotkey{QString::fromLatin1(id), PhysicalKey{keyByName(QString::fromLatin1(name))->usbHid}, modifiers,
                    HotkeyScope::system};
    };
    using M = HotkeyModifier;
    s.hotkeys().setValue({AppSettings::defaultHotkey(), key("Print Screen", {}, "capture#2")});
    s.windowHotkeys().setValue({AppSettings::defaultWindowHotkey()});
    s.screenHotkeys().setValue({AppSettings::defaultScreenHotkey()});
    s.shareHotkeys().setValue({key("S", {M::alt, M::meta}, "share")});
    HotkeyStatus::instance().setValue({{QStringLiteral("capture#2"), HotkeyConflict::taken}});
  }
  ~SampleShortcuts() override {
    AppSettings &s = AppSettings::instance();
    s.hotkeys().setValue(saved_[0]);
    s.windowHotkeys().setValue(saved_[1]);
    s.screenHotkeys().setValue(saved_[2]);
    s.shareHotkeys().setValue(saved_[3]);
    HotkeyStatus::instance().setValue(status_);
  }

 private:
  QList<Hotkeys> saved_;
  QMap<QString, HotkeyConflict> status_;
};

QWidget *withSamples(const GalleryContext &c, const std::function<QWidget *()> &build) {
  installAppLocalizations(c.language, {});
  auto *owner = new QObject;
  auto *samples = new SampleShortcuts(owner);
  QWidget *page = build();
  samples->setParent(page);
  delete owner;
  return page;
}

QWidget *captureList() {
  return new HotkeyListScreen(hotkeyListFields(HotkeySlot::capture, [](bool) -> QCoro::Task<> { co_return; }));
}

// A session without global shortcuts while the page lives.
class NoShortcutSession : public QObject {
 public:
  explicit NoShortcutSession(QObject *owner) : QObject(owner) { HotkeyStatus::sessionRegisters().setValue(false); }
  ~NoShortcutSession() override { HotkeyStatus::sessionRegisters().setValue(true); }
};

}  // namespace

FRAMBO_GALLERY_PAGES(hotkeys) {
  addGalleryPage({.name = QStringLiteral("hotkeys_compositor_commands"), .width = 480,
                  .build = [](const GalleryContext &c) {
                    installAppLocalizations(c.language, {});
                    auto *owner = new QObject;
                    auto *session = new NoShortcutSession(owner);
                    QWidget *page = new HotkeysScreen([](QWidget *, HotkeySlot) -> QCoro::Task<> { co_return; });
                    session->setParent(page);
                    delete owner;
                    return page;
                  },
                  .height = 480});
  addGalleryPage({.name = QStringLiteral("hotkeys_slots"), .width = 480,
                  .build = [](const GalleryContext &c) {
                    return withSamples(c, [] {
                      return new HotkeysScreen([](QWidget *, HotkeySlot) -> QCoro::Task<> { co_return; });
                    });
                  },
                  .height = 420});
  addGalleryPage({.name = QStringLiteral("hotkeys_list"), .width = 480,
                  .build = [](const GalleryContext &c) { return withSamples(c, captureList); },
                  .height = 420});
  addGalleryPage({.name = QStringLiteral("hotkeys_capture_sheet"), .width = 480,
                  .build = [](const GalleryContext &c) { return withSamples(c, captureList); },
                  .height = 560,
                  .prepare = [](QWidget *page) {
                    AccessibilityFeatures::setDisableAnimations(true);
                    detach([](QWidget *context) -> QCoro::Task<> {
                      co_await showHotkeyCaptureSheet(context);
                    }(page));
                    AccessibilityFeatures::setDisableAnimations(std::nullopt);
                    QCoreApplication::processEvents();
                    // Shift+A: not enough for a global shortcut, so the hint shows.
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
                    QCoreApplication::sendEvent(page, &press);
                  }});
}

}  // namespace frambo::gallery
