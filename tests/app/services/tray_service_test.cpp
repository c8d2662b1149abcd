/*
 * Tests the tray service with fakes for the tray icon, the window manager and the host channel.
 * The service turns a set of labels into menu entries for the tray and sends the host a message
 * with items and badges. Tests play the user by calling the tray's listener or the window's close
 * handler, and the callbacks given to the service record in clicked what was asked for. The menu
 * first appears with init; a label update made before it sets none.
 */
#include "app/services/screen_capture.h"
#include "app/services/tray_service.h"
#include "tests/support/await.h"
#include "tests/support/fake_host_channel.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/fake_tray_icon.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/keys/key_table.h"

#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::FakeHostChannel;
using testing::FakeTrayIcon;
using testing::FakeWindowManager;
using Kind = TrayMenuItem::Kind;

// Takes the usage id within the HID keyboard page; 0x21, 0x22 and 0x46 are the keys written as 4,
// 5 and Print in the menu texts below.
Hotkey ctrlShift(quint16 usageId) {
  return Hotkey{QStringLiteral("capture"), PhysicalKey{hidKeyboardUsage(usageId)},
                QList<HotkeyModifier>{HotkeyModifier::control, HotkeyModifier::shift}, HotkeyScope::system};
}

// A baseline with an empty shelf and no settings note. Each call builds a new value, so a test can
// change one field and still compare with an unchanged set.
TrayLabels labels() {
  return TrayLabels{
      .captureArea = {QStringLiteral("Area"), ctrlShift(0x21)},
      .captureWindow = {QStringLiteral("Window"), ctrlShift(0x22)},
      .captureScreen = {QStringLiteral("Screen"), ctrlShift(0x46)},
      .shelfTitle = QStringLiteral("Shelf"),
      .shelfEmpty = QStringLiteral("Empty"),
      .shelfClear = QStringLiteral("Clear"),
      .shelfItems = {},
      .settingsLabel = QStringLiteral("Settings"),
      .quitLabel = QStringLiteral("Quit"),
      .settingsNote = std::nullopt,
      .toolTip = QStringLiteral("Frambo"),
  };
}

class TrayServiceTest : public ::testing::Test {
 protected:
  // init sends this message, so the reply has to be in place before a service starts.
  TrayServiceTest() { host.always(capture_method::setTrayShortcuts, FakeHostChannel::Reply::of(nullptr)); }

  // The callbacks capture the fixture, so the service must not outlive it; the tests hold it in a
  // local variable.
  std::unique_ptr<TrayService> make() {
    TrayService::Actions actions{
        .onCaptureArea = [this] { clicked << QStringLiteral("area"); },
        .onCaptureWindow = [this] { clicked << QStringLiteral("window"); },
        .onCaptureScreen = [this] { clicked << QStringLiteral("screen"); },
        .onOpenShelfItem = [this](const QString &id) { clicked << QStringLiteral("shelf ") + id; },
        .onClearShelf = [this] { clicked << QStringLiteral("clear"); },
        .onOpenSettings = [this] { clicked << QStringLiteral("settings"); },
        .onQuit = [this] { clicked << QStringLiteral("quit"); },
    };
    return std::make_unique<TrayService>(actions, tray, window);
  }

  FakeHostChannel host{ScreenCapture::channelName};
  // The fixture keeps its own share of the fake, so the destroyed flag can still be read after the
  // service has disposed of the icon.
  std::shared_ptr<FakeTrayIcon> tray = std::make_shared<FakeTrayIcon>();
  std::shared_ptr<FakeWindowManager> window = std::make_shared<FakeWindowManager>();
  QStringList clicked;
};

// Other tests index the menu by these positions: the shelf submenu is at 4 and quit at 8. An empty
// shelf still gets one entry, disabled, rather than an empty submenu.
TEST_F(TrayServiceTest, MenuHasNineEntriesWithTheKeysInTheirText) {
  auto service = make();
  testing::await(service->init(labels()));
  ASSERT_EQ(tray->menu.size(), 9);
  QStringList keys;
  for (const TrayMenuItem &item : tray->menu) keys << item.key;
  EXPECT_EQ(keys, (QStringList{"capture_area", "capture_window", "capture_screen", "separator", "shelf", "separator",
                               "settings", "separator", "quit"}));
  // The keys in the program's words, never as a key sequence the tray host
  // would write in its own.
  EXPECT_EQ(tray->menu[0].label, QStringLiteral("Area    Ctrl+Shift+4"));
  EXPECT_EQ(tray->menu[1].label, QStringLiteral("Window    Ctrl+Shift+5"));
  EXPECT_EQ(tray->menu[2].label, QStringLiteral("Screen    Ctrl+Shift+Print"));
  EXPECT_EQ(tray->menu[4].kind, Kind::submenu);
  ASSERT_EQ(tray->menu[4].submenu.size(), 1);
  EXPECT_EQ(tray->menu[4].submenu[0].key, QStringLiteral("shelf_empty"));
  EXPECT_TRUE(tray->menu[4].submenu[0].disabled);
  EXPECT_EQ(tray->icon, QString::fromLatin1(TrayService::normalIcon));
  EXPECT_TRUE(tray->isTemplate);
  EXPECT_EQ(tray->toolTip, QStringLiteral("Frambo"));

  const auto sent = host.callsOf(capture_method::setTrayShortcuts);
  ASSERT_EQ(sent.size(), 1);
  // The shortcuts already stand in the entry texts, so the items go out empty. The badges are
  // empty because labels() has no settings note.
  EXPECT_TRUE(sent[0].arguments.asMap()->value(QStringLiteral("items")).asList()->isEmpty());
  EXPECT_TRUE(sent[0].arguments.asMap()->value(QStringLiteral("badges")).asMap()->isEmpty());
}

// desktopKeys has three states: unset shows the program's own keys, a text replaces them, and a
// set but empty string leaves the bare label, without the four spaces.
TEST(TrayEntryText, ShowsTheDesktopsKeysWhereItHoldsThem) {
  const TrayEntry own{QStringLiteral("Area"), ctrlShift(0x21), std::nullopt};
  EXPECT_EQ(TrayService::entryText(own), QStringLiteral("Area    Ctrl+Shift+4"));
  TrayEntry desktop = own;
  desktop.desktopKeys = QStringLiteral("Ctrl+Super+4");
  EXPECT_EQ(TrayService::entryText(desktop), QStringLiteral("Area    Ctrl+Super+4"));
  // Keys bound in the compositor, which the program cannot know.
  desktop.desktopKeys = QString();
  EXPECT_EQ(TrayService::entryText(desktop), QStringLiteral("Area"));
}

// Items keep the order they are given in, followed by a separator and the clear entry, so two
// items make four entries.
TEST_F(TrayServiceTest, ShelfItemsNewestFirstThenClearAndTheSettingsNoteAsBadge) {
  auto service = make();
  TrayLabels l = labels();
  l.shelfItems = {{QStringLiteral("200"), QStringLiteral("newer")}, {QStringLiteral("100"), QStringLiteral("older")}};
  l.settingsNote = QStringLiteral("Permission needed");
  testing::await(service->init(l));
  const QList<TrayMenuItem> &shelf = tray->menu[4].submenu;
  ASSERT_EQ(shelf.size(), 4);
  EXPECT_EQ(shelf[0].key, QStringLiteral("shelf:200"));
  EXPECT_EQ(shelf[1].key, QStringLiteral("shelf:100"));
  EXPECT_EQ(shelf[2].kind, Kind::separator);
  EXPECT_EQ(shelf[3].key, QStringLiteral("shelf_clear"));
  const auto badges = *host.callsOf(capture_method::setTrayShortcuts).last().arguments.asMap()->value(
      QStringLiteral("badges")).asMap();
  // Badges are looked up by the visible label, not by the entry's key, so the badge is found under
  // Settings.
  EXPECT_EQ(badges.value(QStringLiteral("Settings")).asString(), QStringLiteral("Permission needed"));

  // The part after the shelf: prefix is the item's id, so shelf:100 reaches the callback as 100.
  tray->listener.onMenuItemClick(QStringLiteral("shelf:100"));
  tray->listener.onMenuItemClick(QStringLiteral("shelf_clear"));
  tray->listener.onMenuItemClick(QStringLiteral("capture_window"));
  tray->listener.onMenuItemClick(QStringLiteral("quit"));
  EXPECT_EQ(clicked, (QStringList{"shelf 100", "clear", "window", "quit"}));
}

TEST_F(TrayServiceTest, LabelsBeforeInitAreKeptAndUnchangedLabelsSetNothing) {
  auto service = make();
  TrayLabels early = labels();
  early.quitLabel = QStringLiteral("Leave");
  testing::await(service->updateMenu(early));
  EXPECT_EQ(tray->menuSets, 0);
  testing::await(service->init(labels()));
  EXPECT_EQ(tray->menuSets, 1);
  // A burst of rebuilds with the same texts touches neither host nor menu.
  for (int i = 0; i < 3; ++i) testing::await(service->updateMenu(labels()));
  EXPECT_EQ(tray->menuSets, 1);
  // One call in total, so neither the update before init nor the three repeated ones reached the
  // host.
  EXPECT_EQ(host.callsOf(capture_method::setTrayShortcuts).size(), 1);
  // The early labels differ from the shown ones in the quit text alone, and that is enough for a
  // new menu.
  testing::await(service->updateMenu(early));
  EXPECT_EQ(tray->menuSets, 2);
  EXPECT_EQ(tray->menu[8].label, QStringLiteral("Leave"));
}

// setAttention takes attention first and blinking second. Blinking counts only along with
// attention, so (false, true) ends with the normal icon and no blink.
TEST_F(TrayServiceTest, AttentionShowsItsImageAndBlinksOnlyWithAttention) {
  auto service = make();
  testing::await(service->init(labels()));
  testing::await(service->setAttention(true, true));
  EXPECT_TRUE(service->blinking());
  EXPECT_EQ(tray->icon, QString::fromLatin1(TrayService::attentionIcon));
  // macOS draws a template image from its shape alone, in colours of its own, so the attention
  // image is set as an ordinary one.
  EXPECT_FALSE(tray->isTemplate);
  // qWaitFor keeps the event loop running while it waits for the icon to change, and gives up
  // after 5 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tray->icon == QString::fromLatin1(TrayService::normalIcon); }, 5000))
      << "the blink never showed the normal icon";
  testing::await(service->setAttention(true, false));
  EXPECT_FALSE(service->blinking());
  // The wait ended while the normal icon was showing, so stopping the blink has to put the
  // attention icon back rather than leave the icon as it was.
  EXPECT_EQ(tray->icon, QString::fromLatin1(TrayService::attentionIcon));
  testing::await(service->setAttention(false, true));
  EXPECT_FALSE(service->attention());
  EXPECT_FALSE(service->blinking());
  EXPECT_EQ(tray->icon, QString::fromLatin1(TrayService::normalIcon));
}

// The fake counts popups: two clicks with menus at the icon make 2, and the right click served on
// request makes 3. A click that can open no menu adds settings to clicked instead, so a click
// never goes without effect.
TEST_F(TrayServiceTest, ClicksPopTheMenuAndTheCloseButtonHidesToTheTray) {
  auto service = make();
  testing::await(service->init(labels()));
  EXPECT_TRUE(window->preventClose);
  tray->listener.onMouseDown(TrayIcon::Button::left);
  tray->listener.onMouseDown(TrayIcon::Button::right);
  EXPECT_EQ(tray->popUps, 2);
  EXPECT_TRUE(clicked.isEmpty());
  // Where no menu opens at the icon (Wayland), a click opens the settings.
  tray->menusPopUp = false;
  tray->listener.onMouseDown(TrayIcon::Button::left);
  EXPECT_EQ(tray->popUps, 2);
  EXPECT_EQ(clicked, QStringList{QStringLiteral("settings")});
  // A right click there is the panel asking for the menu: it opens at the
  // pointer where the tray can show it so, else the settings open.
  tray->listener.onMouseDown(TrayIcon::Button::right);
  EXPECT_EQ(tray->popUps, 3);
  EXPECT_EQ(clicked.size(), 1);
  tray->menusOnRequest = false;
  tray->listener.onMouseDown(TrayIcon::Button::right);
  EXPECT_EQ(tray->popUps, 3);
  EXPECT_EQ(clicked, (QStringList{QStringLiteral("settings"), QStringLiteral("settings")}));
  // Both flags start opposite to the expected result, so the wait below cannot succeed before the
  // handler has done its work.
  window->visible = true;
  window->skipTaskbar = false;
  ASSERT_TRUE(window->closeHandler);
  window->closeHandler();
  // Polled with the event loop running, because hiding need not be finished when the handler
  // returns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->visible && window->skipTaskbar; }, 5000));
  // Dispose also takes the close handler off the window; left there, it could still call into a
  // service that is gone.
  testing::await(service->dispose());
  EXPECT_TRUE(tray->destroyed);
  EXPECT_FALSE(window->closeHandler);
}

}  // namespace
}  // namespace frambo
