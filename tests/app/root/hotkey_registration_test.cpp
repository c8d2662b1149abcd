#include "app/services/tray_service.h"
#include "app/settings/hotkey_status.h"
#include "tests/app/root/root_fixture.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/core/async.h"

#include <QTest>

namespace frambo {
namespace {

using testing::ctrlShift;
using testing::FakeHostChannel;
using testing::RootTest;

const QString lrm(QChar(0x200E));

TEST_F(RootTest, DuplicatesAreSkippedAndTakenKeysAreReportedNotRegistered) {
  AppSettings &s = AppSettings::instance();
  // Capture and share on the same keys; a slot holding one shortcut twice;
  // the screen shortcut held by the system (key code 12 is the digit 3).
  testing::await(s.setShareHotkeys({ctrlShift(0x21)}));
  testing::await(s.setWindowHotkeys({ctrlShift(0x22), ctrlShift(0x22)}));
  capture.always(capture_method::probeHotkey, FakeHostChannel::Reply::by([](const MethodCall &call,
                                                                              const MethodResult &result) {
    result.success(call.arguments.asMap()->value(QStringLiteral("keyCode")).asInt() != 12);
  }));
  testing::await(root->registerHotkeys());

  EXPECT_EQ(hotkeys->identifiers(), (QStringList{"capture", "window"}));
  const auto &status = HotkeyStatus::instance();
  EXPECT_EQ(status.of(QStringLiteral("share")), HotkeyConflict::duplicate);
  EXPECT_EQ(status.of(QStringLiteral("window#2")), HotkeyConflict::duplicate);
  EXPECT_EQ(status.of(QStringLiteral("screen")), HotkeyConflict::taken);
  EXPECT_EQ(status.of(QStringLiteral("capture")), HotkeyConflict::none);
  EXPECT_TRUE(log.contains(QStringLiteral("[hotkey] ") + lrm + QStringLiteral("⌃⇧3 is taken")));
  // Duplicates are not probed: capture, window and screen only.
  EXPECT_EQ(capture.callsOf(capture_method::probeHotkey).size(), 3);
  const ChannelValue::Map first = *capture.callsOf(capture_method::probeHotkey)[0].arguments.asMap();
  EXPECT_EQ(first.value(QStringLiteral("keyCode")).asInt(), 13);
  EXPECT_EQ(first.value(QStringLiteral("modifiers")).asList()->size(), 2);
}

TEST_F(RootTest, ShortcutsOnDifferentUnlabelledKeysAreNotDuplicates) {
  AppSettings &s = AppSettings::instance();
  // Two keys of the keyboard page that have no label both read "Ctrl+Shift+?".
  testing::await(s.setHotkeys({ctrlShift(0x80)}));
  testing::await(s.setShareHotkeys({ctrlShift(0x81)}));
  testing::await(s.setWindowHotkeys({ctrlShift(0x80)}));
  testing::await(root->registerHotkeys());
  EXPECT_TRUE(hotkeys->identifiers().contains(QStringLiteral("share")));
  EXPECT_EQ(HotkeyStatus::instance().of(QStringLiteral("share")), HotkeyConflict::none);
  // The same unlabelled key twice still is one.
  EXPECT_EQ(HotkeyStatus::instance().of(QStringLiteral("window")), HotkeyConflict::duplicate);
}

TEST_F(RootTest, ARefusedGrabIsLoggedAndTheRunGoesOn) {
  hotkeys->refuse = {QStringLiteral("window")};
  testing::await(root->registerHotkeys());
  EXPECT_EQ(hotkeys->identifiers(), (QStringList{"capture", "screen", "share"}));
  EXPECT_TRUE(log.contains(QStringLiteral("[hotkey] register failed: another program holds these keys")));
  EXPECT_EQ(HotkeyStatus::instance().of(QStringLiteral("window")), HotkeyConflict::none);
}

TEST_F(RootTest, WithoutAShortcutServiceNothingIsProbedRegisteredOrLogged) {
  hotkeys->service = false;
  log.clear();
  testing::await(root->registerHotkeys());
  EXPECT_EQ(hotkeys->calls, QStringList{"unregisterAll"});
  EXPECT_TRUE(capture.callsOf(capture_method::probeHotkey).isEmpty());
  EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(QLatin1String("register failed"))) << log.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RootTest, TheShortcutPagesLearnWhetherTheSessionTakesShortcuts) {
  // The fixture's root has a plug-in that registers (an X11 session).
  EXPECT_TRUE(HotkeyStatus::sessionRegisters().value());
  auto unbound = std::make_shared<testing::FakeHotkeys>();
  unbound->service = false;
  QWidget other;
  new FramboAppState(&other, FramboAppState::Options{.hotkeys = unbound, .withTray = false});
  EXPECT_FALSE(HotkeyStatus::sessionRegisters().value());
  new FramboAppState(&other, FramboAppState::Options{.hotkeys = hotkeys, .withTray = false});
  EXPECT_TRUE(HotkeyStatus::sessionRegisters().value());
}

// The tray's capture entries name the keys where they work: the stored ones
// where the program holds them, the desktop's where it assigns them (in the
// program's words), none where the user binds them in the compositor.
TEST_F(RootTest, TheTrayNamesTheKeysThatWork) {
  root->initState();
  const AppSettings &settings = AppSettings::instance();
  EXPECT_EQ(root->trayLabels().captureArea.desktopKeys, std::nullopt);
  EXPECT_EQ(TrayService::entryText(root->trayLabels().captureArea),
            root->trayLabels().captureArea.label + QStringLiteral("    Ctrl+Shift+4"));

  auto desktop = std::make_shared<testing::FakeHotkeys>();
  // KDE's words for the Ctrl+Shift+4 it holds as Ctrl+$.
  desktop->triggers.emplace(QMap<QString, QString>{{settings.hotkey().identifier, QStringLiteral("Ctrl+$")}});
  QWidget other;
  auto *portal = new FramboAppState(&other, FramboAppState::Options{.hotkeys = desktop, .withTray = false});
  portal->initState();
  const TrayLabels labels = portal->trayLabels();
  EXPECT_EQ(TrayService::entryText(labels.captureArea), labels.captureArea.label + QStringLiteral("    Ctrl+Shift+4"));
  // Nothing assigned yet: no keys, not the stored ones.
  EXPECT_EQ(labels.captureScreen.desktopKeys, QString());
  EXPECT_EQ(TrayService::entryText(labels.captureScreen), labels.captureScreen.label);
  desktop->triggers->setValue({{settings.screenHotkey().identifier, QStringLiteral("Meta+Ctrl+3")}});
  EXPECT_EQ(portal->trayLabels().captureScreen.desktopKeys, QStringLiteral("Ctrl+Super+3"));
  EXPECT_EQ(HotkeyStatus::desktopTriggers().value().value(settings.screenHotkey().identifier),
            QStringLiteral("Ctrl+Super+3"));
  desktop->triggers->setValue({{settings.screenHotkey().identifier, QStringLiteral("Hyper+3")}});
  EXPECT_EQ(portal->trayLabels().captureScreen.desktopKeys, QStringLiteral("Hyper+3"));
  EXPECT_EQ(portal->trayLabels().captureArea.desktopKeys, QString());

  auto unbound = std::make_shared<testing::FakeHotkeys>();
  unbound->service = false;
  QWidget third;
  auto *compositor = new FramboAppState(&third, FramboAppState::Options{.hotkeys = unbound, .withTray = false});
  compositor->initState();
  const TrayEntry window = compositor->trayLabels().captureWindow;
  EXPECT_EQ(TrayService::entryText(window), window.label);
  EXPECT_EQ(compositor->trayLabels().captureWindow.desktopKeys, QString());
  // The registrations initState started end here, not in the next test.
  for (FramboAppState *r : {root, portal, compositor}) testing::await(r->registerHotkeys());
}

// A desktop that assigns the keys may answer a shortcut with none, and
// gives no reason: the status and the log say so, and call nothing taken;
// keys the user then assigns in the desktop's settings clear it.
TEST_F(RootTest, AShortcutTheDesktopAssignedNoKeysIsUnassignedNotTaken) {
  auto desktop = std::make_shared<testing::FakeHotkeys>();
  desktop->asSet = true;
  desktop->unassign = {QStringLiteral("window")};
  desktop->triggers.emplace(QMap<QString, QString>{{QStringLiteral("capture"), QStringLiteral("Ctrl+Shift+4")}});
  QWidget other;
  auto *portal = new FramboAppState(&other, FramboAppState::Options{.hotkeys = desktop, .withTray = false});
  testing::await(portal->registerHotkeys());
  const auto &status = HotkeyStatus::instance();
  EXPECT_EQ(status.of(QStringLiteral("window")), HotkeyConflict::unassigned);
  EXPECT_EQ(status.of(QStringLiteral("capture")), HotkeyConflict::none);
  EXPECT_TRUE(log.contains(QStringLiteral("[hotkey] ") + lrm +
                           QStringLiteral("⌃⇧5 has no keys from the desktop (no trigger); they can be assigned in the "
                                          "desktop's shortcut settings")))
      << log.join(u'\n').toStdString();
  EXPECT_TRUE(log.filter(QStringLiteral("is taken")).isEmpty());
  // Keys for another shortcut change nothing; for it, they clear it.
  desktop->triggers->setValue({{QStringLiteral("screen"), QStringLiteral("Meta+3")}});
  EXPECT_EQ(status.of(QStringLiteral("window")), HotkeyConflict::unassigned);
  desktop->triggers->setValue({{QStringLiteral("window"), QStringLiteral("Meta+W")}});
  EXPECT_EQ(status.of(QStringLiteral("window")), HotkeyConflict::none);
  // The user clears them there: it has none again.
  desktop->triggers->setValue({{QStringLiteral("window"), QString()}});
  EXPECT_EQ(status.of(QStringLiteral("window")), HotkeyConflict::unassigned);
}

// The desktop shows the descriptions a set was bound with: a new language
// binds the set again in it. Keys the program grabs itself stay as they are.
TEST_F(RootTest, ANewLanguageBindsADesktopsSetAgainInIt) {
  AppSettings &settings = AppSettings::instance();
  testing::await(settings.setLocaleCode(QStringLiteral("en")));
  hotkeys->asSet = true;
  root->initState();
  testing::await(root->registerHotkeys());
  ASSERT_FALSE(hotkeys->sets.isEmpty());
  EXPECT_TRUE(hotkeys->sets.last().contains(settings.hotkey().identifier + QStringLiteral(": Capture area")))
      << hotkeys->sets.last().join(QLatin1Char('|')).toStdString();
  const qsizetype before = hotkeys->sets.size();
  testing::await(settings.setLocaleCode(QStringLiteral("ru")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return hotkeys->sets.size() > before; }, 2000)) << "no bind after the change";
  testing::await(root->registerHotkeys());
  EXPECT_TRUE(hotkeys->sets.last().contains(settings.hotkey().identifier + QStringLiteral(": Снимок области")))
      << hotkeys->sets.last().join(QLatin1Char('|')).toStdString();

  hotkeys->asSet = false;
  const int runs = hotkeys->calls.count(QStringLiteral("unregisterAll"));
  testing::await(settings.setLocaleCode(QStringLiteral("ko")));
  QTest::qWait(50);
  EXPECT_EQ(hotkeys->calls.count(QStringLiteral("unregisterAll")), runs) << "grabbed keys were registered again";
}

TEST_F(RootTest, OverlappingRunsGoOneAfterTheOtherAndTheLastDecides) {
  // The first run's first probe waits for the host.
  std::optional<MethodResult> pending;
  capture.then(capture_method::probeHotkey, FakeHostChannel::Reply::by([&](const MethodCall &, const MethodResult &r) {
    pending = r;
  }));
  auto first = root->registerHotkeys();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pending.has_value(); }, 5000));
  testing::await(AppSettings::instance().setHotkeys({ctrlShift(0x24)}));  // Ctrl+Shift+7
  auto second = root->registerHotkeys();
  QTest::qWait(50);
  EXPECT_EQ(hotkeys->calls.count(QStringLiteral("unregisterAll")), 1) << "the second run did not wait";
  pending->success(true);
  testing::await(std::move(first));
  testing::await(std::move(second));
  EXPECT_EQ(hotkeys->calls.count(QStringLiteral("unregisterAll")), 2);
  ASSERT_EQ(hotkeys->registered.size(), 4);
  EXPECT_EQ(hotkeys->registered[0].key, HotkeyKey(PhysicalKey{hidKeyboardUsage(0x24)}));
}

TEST_F(RootTest, WhileTheRecorderIsOpenNothingIsGrabbed) {
  testing::await(root->registerHotkeys());
  ASSERT_EQ(hotkeys->registered.size(), 4);
  testing::await(root->onHotkeyEditing(true));
  EXPECT_TRUE(hotkeys->registered.isEmpty());
  testing::await(root->onHotkeyEditing(false));
  EXPECT_EQ(hotkeys->registered.size(), 4);
}

TEST_F(RootTest, QuitReleasesTheKeysBeforeTheWindowGoes) {
  testing::await(root->registerHotkeys());
  hotkeys->calls.clear();
  testing::await(root->quitApp());
  EXPECT_TRUE(hotkeys->registered.isEmpty());
  EXPECT_EQ(hotkeys->calls, QStringList{QStringLiteral("unregisterAll")});
  EXPECT_EQ(windowManager->calls.mid(windowManager->calls.size() - 2),
            (QStringList{QStringLiteral("allowClose"), QStringLiteral("destroy")}));
}

// While an older copy is being ended its grabs would make every shortcut
// read as taken: nothing is probed or grabbed until the hold is released.
TEST_F(RootTest, ShortcutsWaitWhileHeldAndRegisterOnceReleased) {
  FramboAppState::shortcutsHeld().setValue(true);
  bool done = false;
  auto run = [](FramboAppState *root, bool &done) -> QCoro::Task<> {
    co_await root->registerHotkeys();
    done = true;
  }(root, done);
  QTest::qWait(50);
  EXPECT_FALSE(done);
  EXPECT_TRUE(capture.callsOf(capture_method::probeHotkey).isEmpty());
  EXPECT_TRUE(hotkeys->calls.isEmpty());
  FramboAppState::shortcutsHeld().setValue(false);
  testing::await(std::move(run));
  EXPECT_TRUE(done);
  EXPECT_EQ(hotkeys->identifiers(), (QStringList{"capture", "window", "screen", "share"}));
  EXPECT_TRUE(log.filter(QStringLiteral("is taken")).isEmpty());
}

// A root that goes while its registration waits leaves nothing behind.
TEST_F(RootTest, ARootGoneWhileItsShortcutsWaitRegistersNothing) {
  FramboAppState::shortcutsHeld().setValue(true);
  detach(root->registerHotkeys());
  window.reset();
  root = nullptr;
  FramboAppState::shortcutsHeld().setValue(false);
  QTest::qWait(50);
  EXPECT_TRUE(hotkeys->calls.isEmpty());
}

}  // namespace
}  // namespace frambo
