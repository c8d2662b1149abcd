/*
 * Checks how the capture session selects, moves, resizes, deletes and restores marks, and what
 * each of these does to the undo history. Most tests lay marks down with place(), which leaves no
 * undo step, then select by index and edit. An edit is opened with beginEdit(), and its first real
 * change records the single undo step for the whole gesture. Indices follow the stacking order and
 * shift when a mark is deleted; undo clears the selection, so tests select again after it. As in
 * the draft tests, `notified` counts change notifications, and operations without effect must send
 * none.
 */
#include "app/annotations/annotation_handles.h"
#include "tests/app/capture/capture_session_fixture.h"

#include "toolkit/core/errors.h"

#include <cmath>

namespace frambo::testing {
namespace {

class SessionEditing : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The capture has to run before marks are placed, so it is started here for each test.
    startCapture();
  }
  // The cast is unchecked, so index i must hold a box mark such as a rectangle. The result is a
  // copy and outlives later edits.
  Rect rectAt(int i) const { return static_cast<const BoxAnnotation &>(*session->annotations()[i]).rect(); }
};

TEST_F(SessionEditing, SelectByIndexNotifiesOnlyOnChange) {
  place({rect(0, 0, 10, 10), rect(20, 20, 30, 30)});
  struct Step {
    std::optional<int> index;
    int notifications;
    std::vector<int> selected;
  };
  // The steps share one session, so each starts from the selection the last one left. With two
  // marks, index 2 is out of range and clears the selection, which notifies because 0 was
  // selected; -1 with nothing selected is silent.
  const Step steps[] = {
      {std::nullopt, 0, {}}, {-1, 0, {}}, {1, 1, {1}}, {1, 0, {1}}, {0, 1, {0}}, {2, 1, {}}, {std::nullopt, 0, {}},
  };
  for (const Step &s : steps) {
    // -99 merely labels the empty index in a failure message.
    EXPECT_EQ(notified([&] { session->select(s.index); }), s.notifications) << s.index.value_or(-99);
    EXPECT_EQ(session->selectedIndices(), s.selected);
  }
}

TEST_F(SessionEditing, ShiftClickTogglesInAscendingOrder) {
  AnnotationList list;
  for (int i = 0; i < 6; ++i) list.push_back(rect(i * 20, 0, i * 20 + 10, 10));
  place(list);
  // Toggled as 5, then 2, but kept as 2, 5: the order of the clicks is not remembered.
  session->toggleSelect(5);
  session->toggleSelect(2);
  EXPECT_EQ(session->selectedIndices(), (std::vector<int>{2, 5}));
  // There is a single selected index only while exactly one mark is selected.
  EXPECT_FALSE(session->selectedIndex());
  EXPECT_TRUE(session->isSelected(5));
  session->toggleSelect(5);
  EXPECT_EQ(session->selectedIndices(), std::vector<int>{2});
  EXPECT_EQ(session->selected(), session->annotations()[2]);
  // 6 is one past the last mark; like -1 it is ignored and, unlike in select(), does not clear the
  // selection.
  EXPECT_EQ(notified([&] { session->toggleSelect(6); }), 0);
  EXPECT_EQ(notified([&] { session->toggleSelect(-1); }), 0);
  EXPECT_EQ(notified([&] { session->selectAll(); }), 1);
  EXPECT_EQ(session->selectedIndices(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(notified([&] { session->selectAll(); }), 0);
}

TEST_F(SessionEditing, MarqueeTakesMarksWhollyInsideItsHalfOpenArea) {
  // Bounds of a width-4 rectangle reach 2 outside it: (8, 8, 52, 52) and
  // (98, 8, 122, 32).
  place({rect(10, 10, 50, 50), rect(100, 10, 120, 30)});
  struct Case {
    Rect marquee;
    bool adding;
    std::vector<int> before, after;
  };
  // Left and top edges count as inside, right and bottom ones do not: a marquee starting at 8
  // takes the first mark, one ending at 52 does not, and 52.5 does. With `adding` the earlier
  // selection stays; without it even an empty catch replaces it.
  const Case cases[] = {
      {{0, 0, 52, 100}, false, {}, {}},  // the right edge lies on the bound
      {{0, 0, 52.5, 100}, false, {}, {0}},
      {{8, 8, 200, 200}, false, {}, {0, 1}},
      {{8.5, 0, 200, 200}, false, {}, {1}},
      {{90, 0, 200, 200}, true, {0}, {0, 1}},
      {{90, 0, 200, 200}, false, {0}, {1}},
      {{300, 300, 400, 400}, false, {1}, {}},
  };
  for (const Case &c : cases) {
    // Cleared first, so that toggling builds exactly the `before` selection.
    session->select(std::nullopt);
    for (int i : c.before) session->toggleSelect(i);
    session->selectAllIn(c.marquee, c.adding);
    EXPECT_EQ(session->selectedIndices(), c.after) << c.marquee.left << "," << c.marquee.right;
  }
}

TEST_F(SessionEditing, HitTestsPreferOutlinesAnywhereInTheStack) {
  // The box lies above the arrow, so going by stacking order alone would always find the box.
  place({arrow({20, 50}, {80, 50}), rect(0, 0, 100, 100)});
  EXPECT_EQ(session->hitAnnotation({50, 50}), 0);  // the arrow's stroke, inside the later box
  EXPECT_EQ(session->hitAnnotation({50, 85}), 1);  // the box's inside
  EXPECT_EQ(session->hitAnnotation({0, 50}), 1);   // the box's outline
  EXPECT_EQ(session->hitAnnotation({300, 300}), std::nullopt);

  // The same point hits the box, but hitSelected() looks at selected marks alone and none is
  // selected yet.
  EXPECT_FALSE(session->hitSelected({50, 85}));
  session->select(1);
  EXPECT_TRUE(session->hitSelected({50, 85}));
  // The pointer is 5 and 6 away from the corner at (100, 100), which makes about 7.8 and is still
  // a hit.
  EXPECT_EQ(session->hitSelectedHandle({105, 106}), 4);  // bottom-right, 7.8 away
  // Handles count clockwise from the top left, so 1 is the middle of the top edge, here 7 away.
  EXPECT_EQ(session->hitSelectedHandle({50, 7}), 1);
  EXPECT_EQ(session->hitSelectedHandle({50, 50}), -1);
  session->toggleSelect(0);
  EXPECT_EQ(session->hitSelectedHandle({100, 100}), -1);  // two selected
}

TEST_F(SessionEditing, OneGestureIsOneUndoStep) {
  place({rect(0, 0, 10, 10)});
  session->select(0);
  session->beginEdit();
  // Each move notifies so that the view can follow, but the three share the step of the one
  // beginEdit().
  for (int i = 0; i < 3; ++i) EXPECT_EQ(notified([&] { session->moveSelected({1, 0}); }), 1);
  EXPECT_EQ(rectAt(0), Rect(3, 0, 13, 10));
  EXPECT_EQ(session->undoStack().size(), 1u);
  session->undo();
  // A single undo takes back all three moves, not just the last.
  EXPECT_EQ(rectAt(0), Rect(0, 0, 10, 10));
  EXPECT_FALSE(session->canUndo());
  EXPECT_TRUE(session->canRedo());
}

// A plain click on a mark opens an edit that changes nothing: the history,
// redo included, must stay as it was.
TEST_F(SessionEditing, AnEditThatChangesNothingLeavesTheHistoryAlone) {
  place({rect(0, 0, 10, 10)});
  session->select(0);
  // Makes a real change and undoes it, so there is a redo entry that the empty edit could wrongly
  // destroy.
  session->beginEdit();
  session->moveSelected({5, 5});
  session->undo();
  ASSERT_TRUE(session->canRedo());

  session->select(0);
  // Neither a move by zero nor dragging handle 4 to (10, 10), its present place, counts as a
  // change.
  EXPECT_EQ(notified([&] {
              session->beginEdit();
              session->moveSelected({0, 0});
              session->resizeSelected(4, {10, 10}, false);  // where the handle already is
            }),
            0);
  EXPECT_FALSE(session->canUndo());
  EXPECT_TRUE(session->canRedo());
  session->redo();
  EXPECT_EQ(rectAt(0), Rect(5, 5, 15, 15));

  session->select(0);
  session->beginEdit();
  session->resizeSelected(4, {30, 30}, false);
  // The redone move and this resize are the two steps. Redo is emptied by the first real change,
  // not by beginEdit().
  EXPECT_EQ(session->undoStack().size(), 2u);
  EXPECT_FALSE(session->canRedo());
}

TEST_F(SessionEditing, ShiftConstrainsHandleDrags) {
  struct Case {
    AnnotationPtr mark;
    int handle;
    Offset pointer, expected;  // where the dragged handle ends up
  };
  // Three points, so that vertices 0 and 2 both have the middle one, (100, 0), as their only
  // neighbour.
  auto poly = std::make_shared<PolylineAnnotation>(PointList{{0, 0}, {100, 0}, {100, 100}}, false,
                                                   ToolStyle::defaultFor(Tool::polyline));
  // Corners are squared about the opposite corner, which is (20, 20) for handle 0 of the mask.
  // Arrow ends snap about the other end and polyline ends about their neighbour. The edge handle 3
  // follows the pointer in x alone and stays at y 5, the middle of 0 to 10.
  const Case cases[] = {
      {rect(0, 0, 10, 10), 4, {50, 30}, squareCorner({0, 0}, {50, 30})},
      {rect(0, 0, 10, 10), 3, {50, 30}, {50, 5}},  // an edge handle moves freely
      {mask(10, 10, 20, 20), 0, {-20, 0}, squareCorner({20, 20}, {-20, 0})},
      {arrow({0, 0}, {10, 10}), 1, {100, 8}, snapAngle({0, 0}, {100, 8})},
      {arrow({0, 0}, {10, 10}), 0, {-3, 80}, snapAngle({10, 10}, {-3, 80})},
      {poly, 0, {-50, 4}, snapAngle({100, 0}, {-50, 4})},
      {poly, 2, {96, 60}, snapAngle({100, 0}, {96, 60})},
  };
  for (const Case &c : cases) {
    place({c.mark});
    session->select(0);
    session->beginEdit();
    session->resizeSelected(c.handle, c.pointer, true);
    // Reading the handle back under the same index works because none of these drags turns the
    // mark inside out.
    const Offset got = session->annotations()[0]->handles()[c.handle];
    EXPECT_NEAR(got.dx, c.expected.dx, 1e-9) << enumName(c.mark->tool()) << " handle " << c.handle;
    EXPECT_NEAR(got.dy, c.expected.dy, 1e-9) << enumName(c.mark->tool()) << " handle " << c.handle;
  }
}

TEST_F(SessionEditing, ResizeChangesOnlyAOneMarkSelectionWithHandles) {
  auto marker = std::make_shared<MarkerAnnotation>(PointList{{0, 0}, {30, 30}}, ToolStyle::defaultFor(Tool::marker));
  place({marker, rect(50, 50, 60, 60)});
  session->select(0);
  // A marker stroke has no handles, so index 0 names nothing to drag.
  EXPECT_EQ(notified([&] { session->resizeSelected(0, {5, 5}, false); }), 0);
  // Now the rectangle is selected too, and with two marks a handle index would be ambiguous, so
  // resizing does nothing.
  session->selectAll();
  EXPECT_EQ(notified([&] { session->resizeSelected(0, {5, 5}, false); }), 0);
  EXPECT_EQ(notified([&] { session->moveSelected({0, 0}); }), 0);
  EXPECT_EQ(rectAt(1), Rect(50, 50, 60, 60));
}

TEST_F(SessionEditing, ScalingABadgeRemembersItsFontSize) {
  place({badge({100, 100}, 1)});
  session->select(0);
  session->beginEdit();
  // Taken before the drag, because the target is measured from the badge's old corner.
  const Rect box = session->annotations()[0]->bounds();
  session->resizeSelected(2, box.bottomRight() + Offset(28, 28), false);
  const double size = session->annotations()[0]->style().fontSize();
  EXPECT_GT(size, ToolStyle::defaultFor(Tool::number).fontSize());
  // The new size becomes the tool's remembered style, so the next badge starts with it, and the
  // change is reported outside once.
  EXPECT_EQ(session->styleOf(Tool::number).fontSize(), size);
  ASSERT_EQ(styleChanges.size(), 1u);
  EXPECT_EQ(styleChanges[0].first, Tool::number);
}

TEST_F(SessionEditing, BadgesRenumberOnDeleteAndContinueOnDuplicate) {
  place({badge({10, 10}, 1), badge({50, 10}, 2), badge({90, 10}, 3)});
  // Removing badge 2 turns badge 3 into 2; the centre checked below shows that it keeps its place.
  EXPECT_EQ(notified([&] { session->deleteAt(1); }), 1);
  EXPECT_EQ(badgeNumbers(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(static_cast<const NumberAnnotation &>(*session->annotations()[1]).center(), Offset(90, 10));
  EXPECT_TRUE(session->selectedIndices().empty());
  // Undo brings back the old numbers along with the deleted badge.
  session->undo();
  EXPECT_EQ(badgeNumbers(), (std::vector<std::int64_t>{1, 2, 3}));

  session->toggleSelect(0);
  session->toggleSelect(2);
  // Copies go on top of the stack, become the selection and continue the numbering at 4 and 5.
  // Each is shifted by 12 both ways, so (90, 10) becomes (102, 22).
  EXPECT_EQ(notified([&] { session->duplicateSelected(); }), 1);
  EXPECT_EQ(badgeNumbers(), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(session->selectedIndices(), (std::vector<int>{3, 4}));
  const auto list = session->annotations();
  EXPECT_EQ(static_cast<const NumberAnnotation &>(*list[3]).center(), Offset(22, 22));
  EXPECT_EQ(static_cast<const NumberAnnotation &>(*list[4]).center(), Offset(102, 22));
  // Both copies came from one step, so one undo removes them together.
  session->undo();
  EXPECT_EQ(badgeNumbers(), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(SessionEditing, DeletingTheLastMarkHandsTheSelectToolBack) {
  // A drawing tool is chosen before the select tool, so the session has one to return to.
  session->setTool(Tool::ellipse);
  session->setTool(Tool::none);
  place({rect(0, 0, 10, 10), rect(20, 20, 30, 30)});
  session->deleteAt(0);
  EXPECT_EQ(session->tool(), Tool::none);
  // Index 0 again: the first deletion moved the remaining mark down. With no mark left the select
  // tool has nothing to act on.
  session->deleteAt(0);
  EXPECT_EQ(session->tool(), Tool::ellipse);
  // The one entry comes from choosing the ellipse at the start; neither the change to the select
  // tool nor the return adds another.
  EXPECT_EQ(toolChanges, std::vector<Tool>{Tool::ellipse});  // not reported again
}

TEST_F(SessionEditing, OperationsThatFindNothingDoNotNotify) {
  place({rect(0, 0, 10, 10)});
  // Nothing is selected, the history is empty, and indices 3 and -1 lie outside the one-mark list,
  // so each operation has nothing to work on.
  const std::pair<const char *, std::function<void()>> ops[] = {
      {"deleteSelected", [&] { session->deleteSelected(); }},
      {"duplicateSelected", [&] { session->duplicateSelected(); }},
      {"moveSelected", [&] { session->moveSelected({5, 5}); }},
      {"deleteAt", [&] { session->deleteAt(3); }},
      {"replaceAt", [&] { session->replaceAt(-1, rect(1, 1, 2, 2)); }},
      {"redo", [&] { session->redo(); }},
      {"undo", [&] { session->undo(); }},
      {"beginEdit", [&] { session->beginEdit(); }},
  };
  for (const auto &[name, op] : ops) EXPECT_EQ(notified(op), 0) << name;
  EXPECT_EQ(session->annotations().size(), 1u);
  EXPECT_FALSE(session->canUndo());
}

TEST_F(SessionEditing, AddAndReplaceAreUndoSteps) {
  EXPECT_EQ(notified([&] { session->addAnnotation(rect(0, 0, 10, 10)); }), 1);
  EXPECT_EQ(notified([&] { session->addAnnotation(rect(20, 0, 30, 10)); }), 1);
  // A new mark becomes the selection, and so does a replaced one.
  EXPECT_EQ(session->selectedIndices(), std::vector<int>{1});
  const AnnotationPtr replacement = rect(0, 0, 5, 5);
  EXPECT_EQ(notified([&] { session->replaceAt(0, replacement); }), 1);
  // Compares pointers: the list holds the very object passed in.
  EXPECT_EQ(session->annotations()[0], replacement);
  EXPECT_EQ(session->selectedIndices(), std::vector<int>{0});
  EXPECT_EQ(session->undoStack().size(), 3u);
  // A null mark is refused with an exception, and the list keeps its two marks.
  EXPECT_THROW(session->addAnnotation(nullptr), StateError);
  EXPECT_EQ(session->annotations().size(), 2u);
}

TEST_F(SessionEditing, UndoDropsADraftFirstAndNewStepsEmptyRedo) {
  drag(Tool::rect, {0, 0}, {40, 40});
  drag(Tool::rect, {50, 50}, {90, 90});
  session->beginDraft({100, 100});
  session->updateDraft({150, 150}, false);
  EXPECT_TRUE(session->canUndo());
  // While a draft is open, undo only drops it and touches no finished mark; the next undo removes
  // one.
  EXPECT_EQ(notified([&] { session->undo(); }), 1);
  EXPECT_FALSE(session->draft());
  EXPECT_EQ(session->annotations().size(), 2u);
  session->undo();
  EXPECT_EQ(session->annotations().size(), 1u);
  EXPECT_TRUE(session->selectedIndices().empty());
  EXPECT_TRUE(session->canRedo());

  // A new mark starts another branch, so the undone rectangle at (50, 50) can no longer be redone.
  drag(Tool::rect, {200, 200}, {240, 240});
  EXPECT_FALSE(session->canRedo());
  EXPECT_EQ(notified([&] { session->redo(); }), 0);
  EXPECT_EQ(session->annotations().size(), 2u);

  session->undo();
  session->undo();
  EXPECT_TRUE(session->annotations().empty());
  session->redo();
  session->redo();
  EXPECT_EQ(session->annotations().size(), 2u);
  // Redo brings the marks back in the order they were drawn, so the later rectangle is on top
  // again.
  EXPECT_EQ(rectAt(1), Rect(200, 200, 240, 240));
}

TEST_F(SessionEditing, RestoredMarksAreNotUndoable) {
  // Drawn and undone to leave a redo entry, which restoring has to clear as well.
  drag(Tool::rect, {0, 0}, {40, 40});
  session->undo();
  // The null in the middle is skipped, so three entries give two marks.
  const AnnotationList stored{rect(1, 1, 9, 9), nullptr, badge({5, 5}, 1)};
  EXPECT_EQ(notified([&] { session->restoreAnnotations(stored); }), 1);
  EXPECT_EQ(session->annotations().size(), 2u);
  EXPECT_FALSE(session->canUndo());
  EXPECT_FALSE(session->canRedo());
  EXPECT_EQ(notified([&] { session->restoreAnnotations({}); }), 1);
  // The list is already empty, so restoring nothing a second time is silent.
  EXPECT_EQ(notified([&] { session->restoreAnnotations({}); }), 0);
}

}  // namespace
}  // namespace frambo::testing
