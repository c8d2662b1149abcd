/*
 * Checks what keys do in the overlay: tool letters, nudging with the arrows, editing shortcuts,
 * finishing, closing, and the pick cursor that follows Ctrl and Super. Key events are built by
 * hand and sent to the focused widget, so focus decides whether the editor or an open popover gets
 * them. Results are read from the session (tool, marks, selection, undo stack, target) and from
 * the calls recorded by the fake host. Changes to the marks are checked right after the event,
 * whereas endings are awaited because they finish asynchronously.
 */
#include "app/capture/overlay/capture_overlay_toolbar.h"
#include "app/capture/overlay/panel_popover.h"
#include "app/capture/overlay/tool_keys.h"
#include "app/services/shelf_store.h"
#include "tests/app/capture/capture_overlay_fixture.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/keys/key_table.h"

#include <QKeyEvent>

namespace frambo {
namespace {

class OverlayKeysTest : public testing::OverlayFixture {
 protected:
  // A key press as the platform delivers it, to whatever has the focus.
  void keyDown(int k, Qt::KeyboardModifiers m = {}, bool repeat = false, quint32 scanCode = 0) {
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : overlay.get();
    // Unlike QTest::keyClick, this constructor can set the native scan code and the auto-repeat
    // flag. A scan code of 0 stands for no known position, and the Qt key then decides.
    QKeyEvent event(QEvent::KeyPress, k, m, scanCode, 0, 0, QString(), repeat);
    QApplication::sendEvent(target, &event);
  }
  void keyUp(int k, Qt::KeyboardModifiers m = {}) {
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : overlay.get();
    QKeyEvent event(QEvent::KeyRelease, k, m);
    QApplication::sendEvent(target, &event);
  }
  void tap(int k, Qt::KeyboardModifiers m = {}) {
    keyDown(k, m);
    keyUp(k, m);
  }
  Rect rectAt(int index) const {
    // The cast is unchecked, so the mark at this index must be a rectangle.
    return std::static_pointer_cast<const RectAnnotation>(session.annotations().at(index))->rect();
  }
  // A frozen area with one selected rectangle.
  void withSelectedRect() {
    frozenWith({100, 100, 600, 500});
    addRect({200, 200, 300, 300});
    session.select(0);
  }
};

TEST(ToolKeys, LettersFollowTheKeyPositionNotTheCharacter) {
  // Dereferences the lookup without a check, so the name must exist in the key table.
  const auto usage = [](const char *name) { return keyByName(QString::fromLatin1(name))->usbHid; };
  EXPECT_EQ(toolForKey(usage("V")), Tool::none);
  EXPECT_EQ(toolForKey(usage("E")), Tool::mask);
  EXPECT_EQ(toolForKey(usage("K")), Tool::check);
  // An unbound key gives nullopt, which differs from V: that one is bound, to Tool::none.
  EXPECT_EQ(toolForKey(usage("B")), std::nullopt);
  EXPECT_EQ(toolLetterOf(Tool::ellipse), QLatin1Char('O'));
  // Every tool has exactly one letter.
  for (std::size_t i = 0; i < enumCount<Tool>(); ++i) {
    const Tool tool = enumAt<Tool>(i);
    const QChar letter = toolLetterOf(tool);
    ASSERT_FALSE(letter.isNull()) << enumName(tool);
    // Going from tool to letter and back would fail for one of two tools sharing a letter. The
    // temporary byte array lives until the end of the full expression, so its pointer stays valid
    // during the lookup.
    EXPECT_EQ(toolForKey(usage(QByteArray(1, char(letter.unicode())).constData())), tool) << enumName(tool);
  }
}

TEST_F(OverlayKeysTest, EscDropsAnArmedDraftThenDeselectsThenRequestsClosing) {
  frozenWith({100, 100, 600, 500});
  addRect({400, 400, 450, 450});
  // A click with a drawing tool arms a two-click draft.
  session.setTool(Tool::rect);
  session.select(0);
  click({200, 200});
  ASSERT_NE(session.draft(), nullptr);
  // Selects the mark again after the click, so that a draft and a selection both exist when the
  // first Esc arrives.
  session.select(0);

  key(Qt::Key_Escape);
  EXPECT_EQ(session.draft(), nullptr);
  EXPECT_TRUE(session.hasSelectedAnnotations()) << "the first Esc only drops the draft";
  key(Qt::Key_Escape);
  EXPECT_FALSE(session.hasSelectedAnnotations());
  EXPECT_TRUE(session.target().has_value());
  // With "discard" stored the last Esc ends the capture without a sheet, although a mark is still
  // there.
  AppSettings::instance().escAction().setValue(EscAction::discard);
  key(Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !session.target(); }, 3000));
}

TEST_F(OverlayKeysTest, DeleteAndBackspaceRemoveTheSelectionWhateverModifiersAreHeld) {
  const std::pair<int, Qt::KeyboardModifiers> cases[] = {
      {Qt::Key_Delete, {}},
      {Qt::Key_Backspace, {}},
      {Qt::Key_Backspace, Qt::ControlModifier},
      {Qt::Key_Delete, Qt::ShiftModifier | Qt::MetaModifier},
  };
  withSelectedRect();
  for (const auto &[k, m] : cases) {
    // Each round adds one mark and deletes one, so the count goes from 2 to 1 every time.
    addRect({200, 200, 300, 300});
    session.select(0);
    const std::size_t before = session.annotations().size();
    tap(k, m);
    EXPECT_EQ(session.annotations().size(), before - 1) << k << " with " << m;
  }
}

struct LetterCase {
  const char *name;
  int key;
  Qt::KeyboardModifiers modifiers;
  // Native key position, or 0 to leave the choice to the Qt key.
  quint32 scanCode;
  Tool expected;
};

TEST_F(OverlayKeysTest, ToolLettersActOnlyWithoutModifiersAndByPosition) {
  // X11 keycodes (evdev + 8): V is 55, K is 45.
  const LetterCase cases[] = {
      {"A", Qt::Key_A, {}, 0, Tool::arrow},
      {"V", Qt::Key_V, {}, 0, Tool::none},
      {"R with Shift", Qt::Key_R, Qt::ShiftModifier, 0, Tool::none},
      {"R with Alt", Qt::Key_R, Qt::AltModifier, 0, Tool::none},
      {"R with Ctrl", Qt::Key_R, Qt::ControlModifier, 0, Tool::none},
      {"R with Super", Qt::Key_R, Qt::MetaModifier, 0, Tool::none},
      {"the V position typing K", Qt::Key_K, {}, 55, Tool::none},
      {"the K position typing V", Qt::Key_V, {}, 45, Tool::check},
  };
  frozenWith({100, 100, 600, 500});
  for (const auto &c : cases) {
    // Clears the tool picked by the previous case: the arrow chosen by A would otherwise still be
    // set when V is tested.
    session.setTool(Tool::none);
    keyDown(c.key, c.modifiers, false, c.scanCode);
    EXPECT_EQ(session.tool(), c.expected) << c.name;
  }
}

TEST_F(OverlayKeysTest, ArrowTapsWithinTheWindowAreOneUndoStepAndAPauseStartsAnother) {
  withSelectedRect();
  const std::size_t steps = session.undoStack().size();
  // Five taps of one pixel move the left edge from 200 to 205. The 100 ms gaps are short enough
  // for the taps to merge into one undo step.
  for (int i = 0; i < 5; ++i) {
    tap(Qt::Key_Right);
    QTest::qWait(100);
  }
  EXPECT_EQ(rectAt(0), (Rect{205, 200, 305, 300}));
  EXPECT_EQ(session.undoStack().size(), steps + 1);
  // Long enough to end the merging, so the next tap adds its own step. With Shift a tap moves ten
  // pixels, taking the top from 200 to 210.
  QTest::qWait(900);
  tap(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(rectAt(0), (Rect{205, 210, 305, 310}));
  EXPECT_EQ(session.undoStack().size(), steps + 2);
  // Two undos cover all six taps: one for the single move down, one for the five merged moves
  // right.
  session.undo();
  session.undo();
  EXPECT_EQ(rectAt(0), (Rect{200, 200, 300, 300}));
}

TEST_F(OverlayKeysTest, HoldingAnArrowMovesOnEveryRepeatAsOneStep) {
  withSelectedRect();
  const std::size_t steps = session.undoStack().size();
  keyDown(Qt::Key_Left, Qt::ShiftModifier);
  // The press and its three repeats move ten pixels each, 40 in all, so the left edge goes from
  // 200 to 160.
  for (int i = 0; i < 3; ++i) keyDown(Qt::Key_Left, Qt::ShiftModifier, true);
  keyUp(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(rectAt(0), (Rect{160, 200, 260, 300}));
  EXPECT_EQ(session.undoStack().size(), steps + 1);
  // Another key closes the window at once.
  tap(Qt::Key_V);
  // Comes right after the V with no pause, so a second step can be due to that key alone.
  tap(Qt::Key_Left);
  EXPECT_EQ(session.undoStack().size(), steps + 2);
}

TEST_F(OverlayKeysTest, ArrowsWithoutASelectionOrWithAnArmedDraftAreLeftAlone) {
  frozenWith({100, 100, 600, 500});
  addRect({200, 200, 300, 300});
  // addRect left the mark unselected, so there is nothing for the arrow to move.
  tap(Qt::Key_Right);
  EXPECT_EQ(rectAt(0), (Rect{200, 200, 300, 300}));
  session.select(0);
  session.setTool(Tool::ellipse);
  click({400, 400});
  ASSERT_NE(session.draft(), nullptr);
  // Now a mark is selected, yet the armed draft still keeps the arrow from moving it.
  session.select(0);
  tap(Qt::Key_Right);
  EXPECT_EQ(rectAt(0), (Rect{200, 200, 300, 300}));
}

TEST_F(OverlayKeysTest, TheThemeKeyIsLetThroughAndSuperShiftZRedoes) {
  withSelectedRect();
  // Undoing the added rectangle leaves something to redo, without which the two shortcuts could
  // not be told apart.
  session.undo();
  ASSERT_TRUE(session.annotations().empty());
  keyDown(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(session.annotations().empty()) << "Ctrl+Shift+Z belongs to the theme";
  keyDown(Qt::Key_Z, Qt::MetaModifier | Qt::ShiftModifier);
  EXPECT_EQ(session.annotations().size(), 1u);
  keyDown(Qt::Key_Z, Qt::MetaModifier);
  EXPECT_TRUE(session.annotations().empty());
}

TEST_F(OverlayKeysTest, CommandShortcutsEditTheMarks) {
  withSelectedRect();
  addRect({350, 350, 400, 400});
  session.select(0);
  // Duplicating takes the marks from two to three. Selecting all in between adds no undo step, so
  // Ctrl+Z takes back the duplicate.
  keyDown(Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(session.annotations().size(), 3u);
  keyDown(Qt::Key_A, Qt::MetaModifier | Qt::ShiftModifier);
  EXPECT_EQ(session.selectedIndices().size(), 3u);
  keyDown(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(session.annotations().size(), 2u);
}

TEST_F(OverlayKeysTest, SuperShiftCCopiesAndEnds) {
  withSelectedRect();
  keyDown(Qt::Key_C, Qt::MetaModifier | Qt::ShiftModifier);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !session.target(); }, 5000));
  // Exactly one copy reaches the host: ending the capture must not add a second.
  EXPECT_EQ(count(capture_method::copyPng), 1);
}

TEST_F(OverlayKeysTest, EnterFinishesWithACopyForAPlainCapture) {
  withSelectedRect();
  // Held Shift does not stop Enter from finishing.
  keyDown(Qt::Key_Enter, Qt::ShiftModifier);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !session.target(); }, 5000));
  EXPECT_EQ(count(capture_method::copyPng), 1);
}

TEST_F(OverlayKeysTest, SuperShiftDSetsTheCaptureAside) {
  // This class does not reset the store in its SetUp or TearDown, so the test does it at both
  // ends.
  ShelfStore::resetForTests();
  withSelectedRect();
  keyDown(Qt::Key_D, Qt::MetaModifier | Qt::ShiftModifier);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !session.target(); }, 5000));
  EXPECT_EQ(ShelfStore::instance().items().value().size(), 1);
  ShelfStore::resetForTests();
}

TEST_F(OverlayKeysTest, InLiveRegionModeOnlyEscActs) {
  // No area is dragged out, so the capture stays live and there are no marks to edit.
  open();
  // Compared with the tool at the start instead of a fixed one, so the check does not depend on
  // the initial choice.
  const Tool tool = session.tool();
  for (int k : {int(Qt::Key_R), int(Qt::Key_Delete), int(Qt::Key_Return), int(Qt::Key_Right)}) tap(k);
  keyDown(Qt::Key_C, Qt::MetaModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(session.tool(), tool);
  EXPECT_TRUE(session.target().has_value());
  EXPECT_EQ(count(capture_method::copyPng), 0);
  tap(Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !session.target(); }, 3000));
}

// While a popover is up it has the keys: Esc closes only the popover (with
// "discard" stored it would otherwise throw the capture and its marks
// away), and no other key reaches the editor behind it.
TEST_F(OverlayKeysTest, AnOpenPopoverOwnsTheKeys) {
  AppSettings::instance().escAction().setValue(EscAction::discard);
  frozenWith({100, 100, 600, 500});
  addRect({200, 200, 300, 300});
  // Looks the popover up afresh on each call, because a kept pointer would dangle once the closed
  // popover is deleted.
  const auto route = [this] { return overlay->findChild<PanelPopoverRoute *>(); };
  const auto openMenu = [&] {
    if (!QTest::qWaitFor([&] { return route() == nullptr; }, 5000)) return false;
    overlay->toolbar()->showMore();
    return route() != nullptr && !route()->isClosed();
  };
  // X11 keycode 27 is R.
  const struct {
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode;
  } behind[] = {
      {"a tool letter", Qt::Key_R, {}, 27},
      {"Enter", Qt::Key_Return, {}, 0},
      {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, 0},
      {"Delete", Qt::Key_Delete, {}, 0},
      {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, 0},
  };
  ASSERT_TRUE(openMenu());
  // Selected, so Delete and Ctrl+Z would have something to act on.
  session.select(0);
  // None of these keys may close the popover or change the tool, the marks or the capture behind
  // it.
  for (const auto &k : behind) {
    keyDown(k.key, k.modifiers, false, k.scanCode);
    keyUp(k.key, k.modifiers);
    QCoreApplication::processEvents();
    EXPECT_EQ(session.tool(), Tool::none) << k.name;
    EXPECT_EQ(session.annotations().size(), 1u) << k.name;
    EXPECT_TRUE(session.target().has_value()) << k.name;
    EXPECT_EQ(count(capture_method::copyPng), 0) << k.name;
    EXPECT_FALSE(route()->isClosed()) << k.name;
  }
  // With nothing selected, an Esc leaking to the editor would go straight to discarding the
  // capture instead of just deselecting.
  session.select(std::nullopt);
  tap(Qt::Key_Escape);
  EXPECT_TRUE(route()->isClosed());
  // Gives a leaked Esc time to end the capture before the check, since endings are asynchronous.
  QTest::qWait(50);
  EXPECT_TRUE(session.target().has_value()) << "Esc behind the menu discarded the capture";
  EXPECT_EQ(session.annotations().size(), 1u);
  // The keys are the editor's again once the popover is gone.
  EXPECT_EQ(QApplication::focusWidget(), overlay.get());
  // The same position that had no effect behind the menu now picks the rectangle tool, which shows
  // that the editor has the keys back.
  keyDown(Qt::Key_R, {}, false, 27);
  EXPECT_EQ(session.tool(), Tool::rect);
  tap(Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !session.target(); }, 5000)) << "Esc with the menu gone closes";
}

// Either pick modifier, Ctrl or Super, refreshes the cursor at its own
// press and release; one let go while the other is held still picks. On
// X11 a key event of a modifier carries the state before it.
TEST_F(OverlayKeysTest, APickModifierSwitchesThePickCursorAtItsPressAndRelease) {
  frozenWith({100, 100, 600, 500});
  addRect({200, 200, 300, 300});
  session.setTool(Tool::rect);
  const auto shape = [this] { return overlay->cursor().shape(); };
  // Two places are needed because the picking cursor depends on what lies under the pointer: (450,
  // 400) is inside the area but clear of the mark, and (200, 250) is on its left edge.
  const struct {
    const char *name;
    Offset at;
    Qt::CursorShape plain;
    Qt::CursorShape picking;
  } spots[] = {
      {"over nothing", {450, 400}, Qt::CrossCursor, Qt::ArrowCursor},
      {"over the rectangle's edge", {200, 250}, Qt::CrossCursor, Qt::OpenHandCursor},
  };
  const std::pair<Qt::Key, Qt::KeyboardModifier> keys[] = {{Qt::Key_Control, Qt::ControlModifier},
                                                           {Qt::Key_Super_L, Qt::MetaModifier}};
  for (const auto &spot : spots) {
    for (const auto &[key, modifier] : keys) {
      hover(spot.at);
      EXPECT_EQ(shape(), spot.plain) << spot.name;
      // The press carries no modifier yet and the release still carries its own, so the cursor has
      // to follow from the key itself as well as the reported state.
      keyDown(key, Qt::NoModifier);
      EXPECT_EQ(shape(), spot.picking) << spot.name << ": pressed";
      keyUp(key, modifier);
      EXPECT_EQ(shape(), spot.plain) << spot.name << ": released";
    }
    hover(spot.at);
    keyDown(Qt::Key_Control, Qt::NoModifier);
    keyDown(Qt::Key_Super_L, Qt::ControlModifier);
    // Both modifiers are reported as the state before this release. Taking away Ctrl leaves Super,
    // so picking goes on; the next release reports Super alone and leaves none.
    keyUp(Qt::Key_Control, Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_EQ(shape(), spot.picking) << spot.name << ": Super still held";
    keyUp(Qt::Key_Super_L, Qt::MetaModifier);
    EXPECT_EQ(shape(), spot.plain) << spot.name << ": both released";
  }
}

}  // namespace
}  // namespace frambo
