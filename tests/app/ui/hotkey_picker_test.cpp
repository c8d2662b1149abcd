// The shortcut pages and the capture sheet: what the recorder makes of key
// events, what a recording cycle stores and registers, reset and removal,
// conflicts, and the way from the Settings page to a slot's list.
#include "app/app_ui_kit/settings.h"
#include "app/l10n/app_locale.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/app_settings.h"
#include "app/settings/hotkey_format.h"
#include "app/settings/hotkey_status.h"
#include "app/ui/hotkey_capture_sheet.h"
#include "app/ui/hotkey_picker.h"
#include "app/ui/main_shell.h"
#include "app/ui/settings_screen.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "app/services/screen_capture.h"
#include "tests/support/await.h"
#include "tests/support/fake_host_channel.h"
#include "tests/support/fake_plugins.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/core/async.h"
#include "toolkit/core/plugin_registry.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/nav/route.h"
#include "toolkit/prefs/memory_preferences.h"
#include "app/app_ui_kit/pill_hint_text.h"
#include "app/app_ui_kit/ink.h"
#include "plugins/clipboard/text_clipboard.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::await;
using testing::ThemedWindow;
using M = HotkeyModifier;
using Step = HotkeyCaptureStep::Kind;

// X11 keycodes (evdev + 8).
constexpr quint32 kX11A = 38, kX11K = 45, kX11F12 = 96, kX11F13 = 191, kX11Print = 107, kX11Esc = 9;
constexpr quint32 kX11ShiftL = 50, kX11ControlL = 37;

// The native virtual key and native modifiers stay 0 and the text stays empty, so the code under
// test can tell the key only by its Qt key and its scan code.
QKeyEvent keyEvent(QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers, quint32 scanCode,
                   bool repeat = false) {
  return QKeyEvent(type, key, modifiers, scanCode, 0, 0, QString(), repeat);
}

// Each row turns one event into a step through HotkeyCaptureStep::of, with no sheet or window
// involved. The table pins the line between keys that may stand alone (F13, Print Screen) and keys
// that need a modifier other than Shift (F12, A).
TEST(HotkeyRecorder, KeyEventsGiveRecordsHintsOrCancel) {
  struct Case {
    const char *what;
    QEvent::Type type;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode;
    Step step;
    // This and the next field matter only in rows that expect accept; the other rows leave them at
    // their defaults.
    quint32 usage = 0;
    QList<M> recorded = {};
    bool repeat = false;
  } cases[] = {
      {"Ctrl+Shift+A", QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, kX11A, Step::accept,
       0x70004, {M::control, M::shift}},
      {"Alt+Super+K", QEvent::KeyPress, Qt::Key_K, Qt::AltModifier | Qt::MetaModifier, kX11K, Step::accept, 0x7000e,
       {M::alt, M::meta}},
      {"all four in their order", QEvent::KeyPress, Qt::Key_A,
       Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier, kX11A, Step::accept, 0x70004,
       {M::control, M::alt, M::shift, M::meta}},
      // The key by its place: a layout that puts Q there still records A.
      {"layout moved the letter", QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, kX11A, Step::accept, 0x70004,
       {M::control}},
      {"F13 alone", QEvent::KeyPress, Qt::Key_F13, Qt::NoModifier, kX11F13, Step::accept, 0x70068},
      {"Print Screen alone", QEvent::KeyPress, Qt::Key_Print, Qt::NoModifier, kX11Print, Step::accept, 0x70046},
      {"only Print Screen's key-up", QEvent::KeyRelease, Qt::Key_Print, Qt::NoModifier, kX11Print, Step::accept,
       0x70046},
      {"F12 alone", QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier, kX11F12, Step::needModifier},
      {"Shift is not enough", QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, kX11A, Step::needModifier},
      {"Esc", QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, kX11Esc, Step::cancel},
      {"Ctrl held, then Esc", QEvent::KeyPress, Qt::Key_Escape, Qt::ControlModifier, kX11Esc, Step::cancel},
      {"a modifier key waits", QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, kX11ShiftL, Step::swallow},
      {"Ctrl down waits", QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, kX11ControlL, Step::swallow},
      {"Super without a scan code", QEvent::KeyPress, Qt::Key_Meta, Qt::MetaModifier, 0, Step::swallow},
      {"other key-ups", QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier, kX11A, Step::swallow},
      {"key repeat", QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, kX11A, Step::swallow, 0, {}, true},
      {"Ctrl and a key the table lacks", QEvent::KeyPress, Qt::Key_VolumeUp, Qt::ControlModifier, 115 + 8,
       Step::swallow},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QKeyEvent event = keyEvent(c.type, c.key, c.modifiers, c.scanCode, c.repeat);
    const HotkeyCaptureStep step = HotkeyCaptureStep::of(event);
    EXPECT_EQ(step.kind, c.step);
    // Only an accepted step has its record compared.
    if (c.step != Step::accept) continue;
    // The recorder gives its record the plain identifier "capture" and system scope whatever the
    // key. A later place in the list gets its own name, such as "capture#2", during the recording
    // cycle.
    const Hotkey expected{QStringLiteral("capture"), PhysicalKey{c.usage}, c.recorded, HotkeyScope::system};
    EXPECT_EQ(step.record, expected) << step.record.toJson().dump();
  }
}

// Runs the shortcut pages against settings in memory and a fake host channel. Settings, conflict
// status, shell pages and plugins are shared by the whole process, so SetUp and TearDown put them
// back and no test sees what another left.
class HotkeyPagesTest : public ::testing::Test {
 protected:
  // The old settings are dropped before the new ones load from an empty store, so a test starts
  // with the default shortcuts. English is installed because several tests compare literal texts,
  // and the host answers each permission question with yes.
  void SetUp() override {
    AppSettings::resetForTests();
    prefs = std::make_shared<MemoryPreferences>();
    await(AppSettings::instance().load(prefs));
    installAppLocalizations(QStringLiteral("en"), {});
    HotkeyStatus::instance().setValue({});
    capture.always(capture_method::hasPermission, testing::FakeHostChannel::Reply::of(true));
  }
  void TearDown() override {
    HotkeyStatus::instance().setValue({});
    // One test sets this to false, which swaps the recorder rows for commands; left that way, the
    // tests after it would find no rows to work with.
    HotkeyStatus::sessionRegisters().setValue(true);
    ShellPages::instance() = ShellPages{};
    PluginRegistry::clear();
    AppSettings::resetForTests();
  }
  AppSettings &settings() { return AppSettings::instance(); }
  const AppLocalizations &l() { return AppLocalizations::of(); }

  // The capture slot's fields; editing calls are recorded, and `onRegister`
  // stands in for the root's registration run.
  HotkeyListFields captureFields() {
    // A QCoro task starts running when it is called, and this one never suspends. The call is
    // therefore recorded, and onRegister has set its conflicts, before the page gets the task back
    // to await.
    return hotkeyListFields(HotkeySlot::capture, [this](bool editing) -> QCoro::Task<> {
      editingCalls << editing;
      // True announces that recording begins, false that the shortcuts are to be registered, so
      // conflicts can appear only after a false.
      if (!editing && onRegister) onRegister();
      co_return;
    });
  }
  // The list page shown alone in a window.
  HotkeyListScreen *showList(ThemedWindow &w) {
    // The window is the parent and deletes the page, so tests keep a plain pointer.
    auto *page = new HotkeyListScreen(captureFields(), &w.window);
    page->resize(w.window.size());
    page->show();
    return page;
  }

  // Waits up to 5 seconds for the top route to finish opening, but not for a route to appear: with
  // none on the navigator it returns null at once. Callers that expect a later route call it in a
  // loop.
  Route *openRoute(QWidget &window) {
    Route *top = Navigator::rootOf(&window)->top();
    if (!top || !QTest::qWaitFor([&] { return top->hasOpened(); }, 5000)) return nullptr;
    return top;
  }
  _HotkeyCaptureSheet *openCaptureSheet(QWidget &window) {
    _HotkeyCaptureSheet *sheet = nullptr;
    const bool open = QTest::qWaitFor([&] {
      // The top route is looked up on each try, because the sheet may not be pushed yet or another
      // sheet may still lie above. A sheet that has already popped does not count, so a second
      // recording does not pick up the first one's sheet.
      Route *top = Navigator::rootOf(&window)->top();
      sheet = top && top->hasOpened() ? top->findChild<_HotkeyCaptureSheet *>() : nullptr;
      return sheet != nullptr && !sheet->popped();
    }, 5000);
    // After a timeout the pointer may still hold a popped sheet, so the result of the wait decides
    // and not the pointer.
    return open ? sheet : nullptr;
  }
  // Sends a key as the window system would: to the focused control.
  void press(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers, quint32 scanCode,
             QEvent::Type type = QEvent::KeyPress) {
    QKeyEvent event = keyEvent(type, key, modifiers, scanCode);
    // sendEvent delivers before it returns, so a test can check the sheet on the very next line.
    QApplication::sendEvent(target, &event);
  }
  // Finds rows by object name. A null QString matches rows of every name, which is how the tests
  // count the slots on the shortcuts page.
  QList<SettingsListRow *> rows(QWidget *page, const QString &name) {
    QList<SettingsListRow *> out;
    for (SettingsListRow *r : page->findChildren<SettingsListRow *>(name))
      if (!r->isHidden()) out << r;
    return out;
  }
  // Reads the text in the store itself, not the value the settings hold in memory, so a change
  // that was never written shows up. A missing key gives an empty string.
  QString storedCapture() { return prefs->getString(QStringLiteral("capture_hotkey")).value_or(QString()); }
  // Builds the record that a recording of Ctrl+Shift and one key should give. The usage is a USB
  // keyboard usage, as in the recorder's table: 0x70004 is the A key.
  static Hotkey ctrlShift(quint32 usage, const char *id = "capture") {
    return Hotkey{QString::fromLatin1(id), PhysicalKey{usage}, QList{M::control, M::shift}, HotkeyScope::system};
  }

  // Shared with AppSettings, so a test can look at what the settings wrote.
  std::shared_ptr<MemoryPreferences> prefs;
  testing::FakeHostChannel capture{ScreenCapture::channelName};
  // The order of calls is the record of a cycle: true when recording starts, false for each
  // registration run.
  QList<bool> editingCalls;
  // Empty unless a test sets it; a registration run then leaves the conflict status as it was.
  std::function<void()> onRegister;
};

// Follows one recording from start to end: a combination that is refused, one that is taken, the
// stored text, the registration calls, and the keys going back to the focused control.
TEST_F(HotkeyPagesTest, RecordingStoresThePressedKeysAndRegistersAgain) {
  ThemedWindow w(Brightness::light, QSize(480, 700));
  HotkeyListScreen *page = showList(w);
  auto *field = new QLineEdit(&w.window);
  field->show();
  // The focus is put on a text field on purpose: if the sheet let a key through, it would show up
  // as text there.
  field->setFocus();

  // The call runs up to its first wait and returns a task. The test must then play the user, and
  // may await the task only once the sheet has an answer; awaiting it here would block. Index 0
  // means the first shortcut is replaced.
  auto cycle = page->capture(settings().hotkeys().value(), 0);
  QPointer<_HotkeyCaptureSheet> sheet = openCaptureSheet(w.window);
  ASSERT_TRUE(sheet);
  // Editing is announced before the sheet is up, so the page's shortcuts can be released while
  // keys are recorded.
  EXPECT_EQ(editingCalls, QList<bool>{true});
  // Every key goes to the recorder, none to the control that has the focus.
  press(field, Qt::Key_A, Qt::ShiftModifier, kX11A);
  EXPECT_TRUE(field->text().isEmpty());
  // Shift alone is not enough, so the sheet asks for another modifier and stays open for the next
  // try.
  EXPECT_TRUE(sheet->needModifier());
  EXPECT_FALSE(sheet->popped());
  // A modifier's own key press is swallowed while the recorder waits for the key that completes
  // the combination.
  press(field, Qt::Key_Control, Qt::ControlModifier, kX11ControlL);
  press(field, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, kX11A);
  EXPECT_TRUE(sheet->popped());
  await(std::move(cycle));

  // The usage is stored in decimal: 458756 is 0x70004, the A key.
  EXPECT_EQ(storedCapture(),
            QStringLiteral(R"([{"identifier":"capture","key":{"usageCode":458756},"modifiers":["control","shift"],)"
                           R"("scope":"system"}])"));
  // Registered after storing and once more at the end.
  EXPECT_EQ(editingCalls, (QList<bool>{true, false, false}));
  EXPECT_FALSE(page->recording());
  // Once the sheet has gone, keys reach the field again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000));
  field->setFocus();
  QTest::keyClick(field, Qt::Key_B);
  EXPECT_EQ(field->text(), QStringLiteral("b"));
}

// Checks that the open sheet claims key combinations ahead of the window's shortcuts, and that the
// claim ends when the sheet is gone.
TEST_F(HotkeyPagesTest, TheWindowsOwnShortcutsDoNotTakeTheKeys) {
  ThemedWindow w(Brightness::light, QSize(480, 700));
  HotkeyListScreen *page = showList(w);
  // Qt asks the focus widget first whether it wants a combination that a
  // shortcut or an accelerator would take; an accepted ask keeps it a key.
  const auto overridden = [&] {
    QKeyEvent ask(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    // A new key event starts out accepted. Without this the check would be true even if nobody
    // claimed the keys.
    ask.ignore();
    QApplication::sendEvent(&w.window, &ask);
    return ask.isAccepted();
  };
  EXPECT_FALSE(overridden());
  auto cycle = page->capture(settings().hotkeys().value(), 0);
  QPointer<_HotkeyCaptureSheet> sheet = openCaptureSheet(w.window);
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(overridden());
  press(&w.window, Qt::Key_Escape, Qt::NoModifier, kX11Esc);
  await(std::move(cycle));
  // The claim is checked only after the sheet is destroyed, since the cycle can end while the
  // sheet still exists.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000));
  EXPECT_FALSE(overridden());
}

// Leaves the sheet by Escape and by its button; both must give the same result.
TEST_F(HotkeyPagesTest, EscapeAndCancelStoreNothingAndRegisterAgain) {
  ThemedWindow w(Brightness::light, QSize(480, 700));
  HotkeyListScreen *page = showList(w);
  const QString before = storedCapture();
  for (const bool viaButton : {false, true}) {
    SCOPED_TRACE(viaButton);
    // The second round counts its own calls only.
    editingCalls.clear();
    // The list holds one shortcut, so index 1 is the place after the last and a recording here
    // would add one. After cancelling, the list must still hold the default alone.
    auto cycle = page->capture(settings().hotkeys().value(), 1);
    _HotkeyCaptureSheet *sheet = openCaptureSheet(w.window);
    ASSERT_TRUE(sheet);
    if (viaButton) {
      auto *cancel = sheet->findChild<QAbstractButton *>(QStringLiteral("sheetSecondary"));
      ASSERT_TRUE(cancel);
      cancel->click();
    } else {
      press(&w.window, Qt::Key_Control, Qt::ControlModifier, kX11ControlL);
      // Ctrl is still held here: Escape cancels with a modifier too, and is never recorded as
      // Ctrl+Esc.
      press(&w.window, Qt::Key_Escape, Qt::ControlModifier, kX11Esc);
    }
    await(std::move(cycle));
    EXPECT_EQ(settings().hotkeys().value(), Hotkeys{AppSettings::defaultHotkey()});
    EXPECT_EQ(storedCapture(), before);
    // One false is enough after a cancel; a cycle that stores has a further registration run right
    // after storing.
    EXPECT_EQ(editingCalls, (QList<bool>{true, false}));
  }
}

// Records Ctrl+Shift+5, which clashes, then Ctrl+Shift+7 in its place. The second recording must
// go to the same index and not add a third entry.
TEST_F(HotkeyPagesTest, AConflictOffersAnotherThatTakesTheRejectedPlace) {
  ThemedWindow w(Brightness::light, QSize(480, 700));
  HotkeyListScreen *page = showList(w);
  // The registration run finds Ctrl+Shift+5 already used by the window slot.
  onRegister = [this] {
    // Each run builds the status from nothing, so the conflict disappears once the 5 key (0x70022)
    // is no longer in the list.
    QMap<QString, HotkeyConflict> status;
    for (const Hotkey &h : settings().hotkeys().value())
      if (h.key == HotkeyKey(PhysicalKey{0x70022})) status.insert(h.identifier, HotkeyConflict::duplicate);
    HotkeyStatus::instance().setValue(status);
  };
  auto cycle = page->capture(settings().hotkeys().value(), 1);
  _HotkeyCaptureSheet *sheet = openCaptureSheet(w.window);
  ASSERT_TRUE(sheet);
  press(&w.window, Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier, 6 + 8);
  // The conflict sheet: pick another.
  QAbstractButton *another = nullptr;
  // The top route changes from the capture sheet to the conflict sheet while this waits, so it is
  // looked up on each try until one with the primary button is found.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    Route *top = openRoute(w.window);
    another = top ? top->findChild<QAbstractButton *>(QStringLiteral("sheetPrimary")) : nullptr;
    return another != nullptr;
  }, 5000));
  // The clashing shortcut is already stored when the question is asked: the default and
  // Ctrl+Shift+5 make two. Picking another therefore has to replace index 1.
  EXPECT_EQ(settings().hotkeys().value().size(), 2);
  EXPECT_EQ(another->text(), l().hotkeyPickAnother());
  another->click();
  // The second recording opens a new sheet, so the old pointer must not be used again.
  sheet = openCaptureSheet(w.window);
  ASSERT_TRUE(sheet);
  press(&w.window, Qt::Key_7, Qt::ControlModifier | Qt::ShiftModifier, 8 + 8);
  await(std::move(cycle));

  const Hotkeys stored = settings().hotkeys().value();
  ASSERT_EQ(stored.size(), 2);  // replaced, not grown by two
  // The second place carries the identifier "capture#2", and 0x70024 is the 7 key.
  EXPECT_EQ(stored[1], ctrlShift(0x70024, "capture#2"));
  EXPECT_EQ(HotkeyStatus::instance().of(QStringLiteral("capture#2")), HotkeyConflict::none);
  // In order: first recording starts, Ctrl+Shift+5 is registered, second recording starts,
  // Ctrl+Shift+7 is registered, and the closing run. The first round has no closing run because
  // the cycle goes on.
  EXPECT_EQ(editingCalls, (QList<bool>{true, false, true, false, false}));
}

// Walks through the list page without recording: the row kinds with one and with two shortcuts,
// the text of the default row, removal and reset.
TEST_F(HotkeyPagesTest, ListRowsDefaultTextRemoveAndReset) {
  ThemedWindow w(Brightness::light, QSize(480, 700));
  HotkeyListScreen *page = showList(w);
  // One shortcut: no remove part.
  ASSERT_EQ(rows(page, QStringLiteral("hotkeyRow")).size(), 1);
  EXPECT_EQ(rows(page, QStringLiteral("hotkeyRow"))[0]->kind(), SettingsListRow::Kind::plain);
  ASSERT_EQ(rows(page, QStringLiteral("defaultRow")).size(), 1);
  EXPECT_EQ(rows(page, QStringLiteral("defaultRow"))[0]->options().title,
            QStringLiteral("Default (Ctrl+Shift+4)"));

  await(settings().setHotkeys({AppSettings::defaultHotkey(), ctrlShift(0x70004)}));
  // The page builds its rows again some time after the settings change, so the test waits for the
  // second row.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows(page, QStringLiteral("hotkeyRow")).size() == 2; }, 5000));
  for (SettingsListRow *row : rows(page, QStringLiteral("hotkeyRow"))) {
    EXPECT_EQ(row->kind(), SettingsListRow::Kind::split);
  }
  // Removing the first leaves the second.
  rows(page, QStringLiteral("hotkeyRow"))[0]->options().onTrailingTap();
  // The tap callback gives nothing to await, so the test waits until the settings show the
  // removal.
  ASSERT_TRUE(QTest::qWaitFor([&] { return settings().hotkeys().value().size() == 1; }, 5000));
  EXPECT_EQ(settings().hotkeys().value()[0].key, HotkeyKey(PhysicalKey{0x70004}));

  // Reset stores the default alone and registers again; no conflict, no sheet.
  await(settings().setHotkeys({ctrlShift(0x70004), ctrlShift(0x70005)}));
  // Drops whatever the steps above recorded, so the check below sees the reset alone.
  editingCalls.clear();
  await(page->reset());
  EXPECT_EQ(settings().hotkeys().value(), Hotkeys{AppSettings::defaultHotkey()});
  // 458785 is 0x70021, the 4 key, which gives the default Ctrl+Shift+4.
  EXPECT_EQ(storedCapture(),
            QStringLiteral(R"([{"identifier":"capture","key":{"usageCode":458785},"modifiers":["control","shift"],)"
                           R"("scope":"system"}])"));
  // A reset records no keys, so it makes one registration run and never announces editing.
  EXPECT_EQ(editingCalls, QList<bool>{false});
  EXPECT_FALSE(Navigator::rootOf(&w.window)->top());
}

// After a reset the conflict sheet is a warning only: the default is already chosen, and closing
// the sheet ends the reset.
TEST_F(HotkeyPagesTest, AConflictingDefaultWarnsOnceWithoutRecording) {
  ThemedWindow w(Brightness::light, QSize(480, 700));
  HotkeyListScreen *page = showList(w);
  onRegister = [] { HotkeyStatus::instance().setValue({{QStringLiteral("capture"), HotkeyConflict::taken}}); };
  // The reset waits for an answer on the sheet, so it is awaited only after the button has been
  // clicked.
  auto reset = page->reset();
  Route *sheet = openRoute(w.window);
  ASSERT_TRUE(sheet);
  auto *keep = sheet->findChild<QAbstractButton *>(QStringLiteral("sheetSecondary"));
  ASSERT_TRUE(keep);
  EXPECT_EQ(keep->text(), l().hotkeyKeepAnyway());
  keep->click();
  await(std::move(reset));
  // Either answer only closes the sheet: nothing is recorded.
  EXPECT_EQ(editingCalls, QList<bool>{false});
}

// Keys the desktop did not assign are not called taken: the row says the
// desktop assigned none, and a reset to them asks nothing.
TEST_F(HotkeyPagesTest, AShortcutTheDesktopAssignedNoKeysSaysSoAndWarnsOfNothing) {
  ThemedWindow w(Brightness::light, QSize(480, 700));
  // The status is set before the page is built, so the hint must be there from the first build.
  HotkeyStatus::instance().setValue({{QStringLiteral("capture"), HotkeyConflict::unassigned}});
  // The callback would open a slot's list; this test stays on the page, so it does nothing.
  auto *slots = new HotkeysScreen([](QWidget *, HotkeySlot) -> QCoro::Task<> { co_return; }, &w.window);
  slots->resize(w.window.size());
  slots->show();
  const QList<PillHintText *> hints = slots->findChildren<PillHintText *>(QStringLiteral("conflictHint"));
  ASSERT_EQ(hints.size(), 1);
  EXPECT_EQ(hints[0]->plainText(), l().hotkeyUnassignedByDesktop());

  HotkeyListScreen *page = showList(w);
  onRegister = [] { HotkeyStatus::instance().setValue({{QStringLiteral("capture"), HotkeyConflict::unassigned}}); };
  // With no sheet to answer, the reset finishes by itself; a question here would leave this await
  // hanging.
  await(page->reset());
  EXPECT_FALSE(Navigator::rootOf(&w.window)->top());
  EXPECT_EQ(editingCalls, QList<bool>{false});
}

// A conflict on the second shortcut must mark the whole slot on the overview, but only that one
// row on the slot's list.
TEST_F(HotkeyPagesTest, ConflictsColourTheSlotValueAndOnlyTheClashingRow) {
  ThemedWindow w(Brightness::light, QSize(480, 700));
  // The second record comes without an identifier. Its conflict is entered below under
  // "capture#2", the name of the second place.
  await(settings().setHotkeys({AppSettings::defaultHotkey(), Hotkey{QString(), PhysicalKey{0x70046}, {}, {}}}));
  HotkeyStatus::instance().setValue({{QStringLiteral("capture#2"), HotkeyConflict::taken}});
  EXPECT_EQ(HotkeysScreen::valueText(settings().hotkeys().value()),
            QStringLiteral("Ctrl+Shift+4 \u00B7 Print"));
  // One conflict among the slot's shortcuts is enough, even though the first has none.
  EXPECT_EQ(HotkeysScreen::conflictOf(settings().hotkeys().value()), HotkeyConflict::taken);

  auto *slots = new HotkeysScreen([](QWidget *, HotkeySlot) -> QCoro::Task<> { co_return; }, &w.window);
  slots->resize(w.window.size());
  slots->show();
  QList<SettingsListRow *> slotRows = rows(slots, QString());
  ASSERT_EQ(slotRows.size(), 4);
  // The expected colour is taken from the row's own theme, so the test holds when the palette
  // changes.
  const QRgb error = themeOf(slotRows[0]).colorScheme.roles.error;
  EXPECT_EQ(slotRows[0]->options().valueStyle->color, error);
  // No style at all is expected here, which leaves the row with its usual colour.
  EXPECT_FALSE(slotRows[1]->options().valueStyle);
  const QList<QWidget *> hints = slots->findChildren<QWidget *>(QStringLiteral("conflictHint"));
  ASSERT_EQ(hints.size(), 1);
  // Wrapped at the page's width and shown whole.
  EXPECT_GE(hints[0]->height(), hints[0]->heightForWidth(hints[0]->width()));

  HotkeyListScreen *list = showList(w);
  QList<SettingsListRow *> listRows = rows(list, QStringLiteral("hotkeyRow"));
  ASSERT_EQ(listRows.size(), 2);
  EXPECT_FALSE(listRows[0]->options().titleStyle);
  EXPECT_EQ(listRows[1]->options().titleStyle->color, error);
}

// Goes the user's way from the settings tab to the screen slot's list, with the pages joined as
// the app joins them.
TEST_F(HotkeyPagesTest, SettingsRowReachesTheShortcutPagesAndASlotList) {
  // Fills ShellPages, through which the shell reaches the shortcut pages; TearDown empties it
  // again.
  installHotkeyPages();
  // Registered before the shell is built, so the shell finds a window manager.
  PluginRegistry::set<WindowManager>(std::make_shared<testing::FakeWindowManager>());
  ThemedWindow w(Brightness::light, QSize(480, 700));
  auto *shell = new MainShell([this](bool editing) -> QCoro::Task<> {
    editingCalls << editing;
    co_return;
  }, &w.window);
  shell->resize(w.window.size());
  shell->show();
  SettingsListRow *shortcuts = nullptr;
  // The wanted row is found by its title among the rows in the shell.
  for (SettingsListRow *row : shell->findChildren<SettingsListRow *>())
    if (row->options().title == l().sectionHotkeys()) shortcuts = row;
  ASSERT_TRUE(shortcuts);
  ASSERT_TRUE(shortcuts->options().onTap);
  shortcuts->options().onTap();
  Route *route = openRoute(w.window);
  ASSERT_TRUE(route);
  auto *slots = route->findChild<HotkeysScreen *>();
  ASSERT_TRUE(slots);
  QList<SettingsListRow *> slotRows = rows(slots, QString());
  ASSERT_EQ(slotRows.size(), 4);
  EXPECT_EQ(slotRows[2]->options().title, l().hotkeyScreenLabel());
  slotRows[2]->options().onTap();
  HotkeyListScreen *list = nullptr;
  // Right after the tap the shortcuts page can still be on top and counts as opened, so the wait
  // goes on until a different route holds a list page.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    Route *top = openRoute(w.window);
    list = top && top != route ? top->findChild<HotkeyListScreen *>() : nullptr;
    return list != nullptr;
  }, 5000));
  EXPECT_EQ(list->fields().title(), l().hotkeyScreenLabel());
  EXPECT_EQ(list->fields().defaultKey, AppSettings::defaultScreenHotkey());
  // The addresses are compared, so the page must work on the very value the settings own and not
  // on another slot's list.
  EXPECT_EQ(list->fields().hotkeys, &settings().screenHotkeys());
  // The shell's callback brackets recording on this page too.
  auto cycle = list->capture(settings().screenHotkeys().value(), 0);
  ASSERT_TRUE(openCaptureSheet(w.window));
  press(&w.window, Qt::Key_Escape, Qt::NoModifier, kX11Esc);
  await(std::move(cycle));
  EXPECT_EQ(editingCalls, (QList<bool>{true, false}));
}

// When the session cannot register shortcuts, both pages show four commands to bind in the desktop
// instead. The test switches the fact off and on again while the pages are open.
TEST_F(HotkeyPagesTest, ASessionWithoutGlobalShortcutsShowsTheCommandsToBindInsteadOfTheRecorder) {
  auto clipboard = std::make_shared<testing::FakeTextClipboard>();
  PluginRegistry::set<TextClipboard>(clipboard);
  ThemedWindow w(Brightness::light, QSize(480, 700));
  auto *slots = new HotkeysScreen([](QWidget *, HotkeySlot) -> QCoro::Task<> { co_return; }, &w.window);
  slots->resize(w.window.size());
  slots->show();
  HotkeyListScreen *list = showList(w);
  // A session that registers: the slots and the recorder's rows, no commands.
  EXPECT_EQ(rows(slots, QString()).size(), 4);
  EXPECT_TRUE(rows(slots, QStringLiteral("commandRow")).isEmpty());
  EXPECT_EQ(rows(list, QStringLiteral("hotkeyRow")).size(), 1);
  EXPECT_EQ(rows(list, QStringLiteral("addRow")).size(), 1);

  // The fact changes while the pages are open: both build again.
  HotkeyStatus::sessionRegisters().setValue(false);
  for (QWidget *page : {static_cast<QWidget *>(slots), static_cast<QWidget *>(list)}) {
    // Names the page in a failure message, since the same checks run for both.
    SCOPED_TRACE(page->metaObject()->className());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(page, QStringLiteral("commandRow")).size() == 4; }, 5000));
    const QList<SettingsListRow *> commands = rows(page, QStringLiteral("commandRow"));
    const QStringList titles = {l().hotkeyCaptureLabel(), l().hotkeyWindowLabel(), l().hotkeyScreenLabel(),
                                l().hotkeyShareLabel()};
    const QStringList texts = {QStringLiteral("frambo capture area"), QStringLiteral("frambo capture window"), QStringLiteral("frambo capture screen"),
                               QStringLiteral("frambo capture share")};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(commands[i]->options().title, titles[i]);
      EXPECT_EQ(commands[i]->options().subtitle, texts[i]);
      EXPECT_EQ(commands[i]->trailingSurface()->toolTip(), l().actionCopy());
    }
    auto *note = page->findChild<PillHintText *>(QStringLiteral("compositorNote"));
    ASSERT_TRUE(note);
    // Shown once the rebuilt column has laid out, wrapped at the page's width and whole.
    EXPECT_TRUE(QTest::qWaitFor([&] { return note->isVisible(); }, 5000));
    // The height must reach what the wrapped text needs at this width, or its last lines would be
    // cut off.
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    // Nothing left that would record a shortcut.
    EXPECT_TRUE(rows(page, QStringLiteral("hotkeyRow")).isEmpty());
    EXPECT_TRUE(rows(page, QStringLiteral("addRow")).isEmpty());
    EXPECT_TRUE(rows(page, QStringLiteral("defaultRow")).isEmpty());
  }
  // The copy button, clicked as a user would, puts that command on the clipboard.
  SettingsListRow *screen = rows(slots, QStringLiteral("commandRow"))[2];
  InkWell *copy = screen->trailingSurface();
  QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
  // The text may reach the clipboard after the click has returned, so the test waits for it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboard->texts.isEmpty(); }, 5000));
  EXPECT_EQ(clipboard->texts, QStringList{QStringLiteral("frambo capture screen")});
  EXPECT_TRUE(editingCalls.isEmpty());

  HotkeyStatus::sessionRegisters().setValue(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows(slots, QStringLiteral("commandRow")).isEmpty(); }, 5000));
  EXPECT_EQ(rows(slots, QString()).size(), 4);
}

// Checks that the note names the right settings for a desktop and that each language has separate
// texts for GNOME, KDE and the rest.
TEST(CompositorNote, NamesTheDesktopsOwnShortcutSettings) {
  // "ubuntu:GNOME" is a list of names joined by colons and must give the GNOME text. A name
  // without its own text and an empty one both get the general wording.
  const std::pair<const char *, const char *> cases[] = {
      {"GNOME", "Settings → Keyboard → Custom Shortcuts"},
      {"ubuntu:GNOME", "Settings → Keyboard → Custom Shortcuts"},
      {"KDE", "System Settings → Shortcuts"},
      {"sway", "your compositor configuration"},
      {"", "your compositor configuration"},
  };
  for (const QString &language : AppLocalizations::supportedLanguages()) {
    const AppLocalizations &l = AppLocalizations::forLocale(language);
    // Three different texts in every language.
    EXPECT_EQ(QSet<QString>({compositorNoteText(l, QStringLiteral("GNOME")), compositorNoteText(l, QStringLiteral("KDE")),
                             compositorNoteText(l, QStringLiteral("sway"))})
                  .size(),
              3)
        << language.toStdString();
  }
  const AppLocalizations &en = AppLocalizations::forLocale(QStringLiteral("en"));
  for (const auto &[desktop, place] : cases) {
    // The places contain arrows outside Latin-1, so they are decoded as UTF-8; the desktop names
    // are plain ASCII.
    EXPECT_TRUE(compositorNoteText(en, QString::fromLatin1(desktop)).contains(QString::fromUtf8(place))) << desktop;
  }
}

}  // namespace
}  // namespace frambo
