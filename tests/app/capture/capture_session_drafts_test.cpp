/*
 * Checks how a press, moves and a release turn into an annotation in the capture session.
 * beginDraft() opens a draft, updateDraft() follows the pointer, and commitDraft() either adds the
 * mark as one selected undo step or drops it when it is too small. Polylines take their own path:
 * addPolylineVertex() fixes points until a click near the start or finishPolyline() ends them.
 * Number badges skip the draft and are placed at the press. `notified` counts the change
 * notifications an operation sends, so the tests also fix when the session must stay silent.
 */
#include "tests/app/capture/capture_session_fixture.h"

#include <cmath>

namespace frambo::testing {
namespace {

class SessionDrafts : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // Comes after the base set-up, so `session` is already capturing when a test begins. Sessions
    // from make() are separate and have to be started by the test.
    startCapture();
  }
};

TEST_F(SessionDrafts, DraftsAreKeptOnlyWhenBigEnough) {
  struct Case {
    Tool tool;
    Offset from, to;
    bool kept;
  };
  // A rectangle needs one side of 3, so 10 x 0 stays and 2.9 x 2.9 goes. The ellipse, mask, cross
  // and check rows need both sides: 10 x 2 goes, 3 x 3 stays. Lines and arrows go by length from 4
  // on: (2, 3) is about 3.6 long and is dropped.
  const Case cases[] = {
      {Tool::rect, {10, 10}, {20, 10}, true},  // flat, but 10 wide
      {Tool::rect, {10, 10}, {12.9, 12.9}, false},
      {Tool::ellipse, {10, 10}, {20, 12}, false},
      {Tool::ellipse, {10, 10}, {13, 13}, true},
      {Tool::mask, {10, 10}, {40, 11}, false},
      {Tool::cross, {10, 10}, {13, 13}, true},
      {Tool::check, {10, 10}, {9, 30}, false},
      {Tool::line, {10, 10}, {13.9, 10}, false},
      {Tool::line, {10, 10}, {10, 14}, true},
      {Tool::arrow, {10, 10}, {14, 10}, true},  // length 4 exactly
      {Tool::arrow, {10, 10}, {12, 13}, false},
  };
  for (const Case &c : cases) {
    // A new session for each row, so marks and undo steps of earlier rows do not count.
    auto s = make();
    s->start(display(), CaptureMode::region);
    s->setTool(c.tool);
    s->beginDraft(c.from);
    s->updateDraft(c.to, false);
    // Has to be asked before the commit, which clears the draft whether it is kept or not.
    EXPECT_EQ(s->draftIsMeaningful(), c.kept) << enumName(c.tool);
    s->commitDraft();
    EXPECT_FALSE(s->draft());
    EXPECT_EQ(s->annotations().size(), c.kept ? 1u : 0u) << enumName(c.tool);
    // A dropped draft must leave no undo step, or undo would seem to do nothing.
    EXPECT_EQ(s->undoStack().size(), c.kept ? 1u : 0u);
    EXPECT_EQ(s->selectedIndices(), c.kept ? std::vector<int>{0} : std::vector<int>{});
  }
}

TEST_F(SessionDrafts, MarkerStrokesNeedAFourPixelSpan) {
  struct Case {
    std::vector<Offset> points;
    bool kept;
  };
  // What counts is the longer side of the box round all the points. The first stroke is over 6
  // long with a diagonal of about 4.2, yet its box is 3 x 3 and it is dropped; the second is flat
  // but 4 wide.
  const Case cases[] = {
      {{{10, 10}, {13, 13}, {11, 12}}, false},  // inside a 3 x 3 box
      {{{10, 10}, {14, 10}}, true},
      {{{10, 10}}, false},
  };
  for (const Case &c : cases) {
    auto s = make();
    s->start(display(), CaptureMode::region);
    s->setTool(Tool::marker);
    // The press gives the first point and each move one more, so the single-point row is a press
    // released without moving.
    s->beginDraft(c.points[0]);
    for (std::size_t i = 1; i < c.points.size(); ++i) s->updateDraft(c.points[i], true);
    s->commitDraft();
    EXPECT_EQ(s->annotations().size(), c.kept ? 1u : 0u);
  }
}

TEST_F(SessionDrafts, ShiftSnapsLinesAndSquaresBoxesButNotArrows) {
  drag(Tool::arrow, {0, 0}, {100, 7}, true);
  // The arrow ends exactly at the pointer: Shift is ignored while drawing one. The cast is valid
  // because the tool decides the mark's type.
  const auto &a = static_cast<const ArrowAnnotation &>(*session->annotations().back());
  EXPECT_EQ(a.end(), Offset(100, 7));

  drag(Tool::line, {0, 0}, {100, 7}, true);
  const auto &l = static_cast<const LineAnnotation &>(*session->annotations().back());
  // (100, 7) points about 4 degrees off the horizontal and snaps onto it. The length is kept, so
  // the end lies at about 100.24 and not at 100.
  EXPECT_NEAR(l.end().dy, 0, 1e-9);
  EXPECT_NEAR(l.end().dx, std::hypot(100, 7), 1e-9);

  drag(Tool::rect, {10, 10}, {50, 30}, true);
  const Rect r = static_cast<const RectAnnotation &>(*session->annotations().back()).rect();
  // The drag spans 40 x 20; the box becomes square while the corner at the press stays put.
  EXPECT_EQ(r.width(), r.height());
  EXPECT_EQ(r.topLeft(), Offset(10, 10));
}

TEST_F(SessionDrafts, DraftsUseTheToolsRememberedStyle) {
  session->setTool(Tool::ellipse);
  const ToolStyle red = ToolStyle::defaultFor(Tool::ellipse).copyWith({.color = 0xFFFF0000});
  // setStyle() names no tool, so the ellipse has to be chosen before it.
  session->setStyle(red);
  session->beginDraft({5, 5});
  ASSERT_TRUE(session->draft());
  EXPECT_EQ(session->draft()->tool(), Tool::ellipse);
  EXPECT_EQ(session->draft()->style(), red);
  EXPECT_EQ(session->dragOrigin(), Offset(5, 5));
}

TEST_F(SessionDrafts, BadgesArePlacedAtThePressWithTheNextNumber) {
  // The rectangle between the badges shows that only badges are counted: the next number is 4
  // although four marks exist.
  place({badge({10, 10}, 1), rect(0, 0, 5, 5), badge({20, 20}, 2), badge({30, 30}, 3)});
  session->setTool(Tool::number);
  EXPECT_EQ(notified([&] { session->beginDraft({100, 100}); }), 1);
  EXPECT_FALSE(session->draft());
  EXPECT_EQ(badgeNumbers(), (std::vector<std::int64_t>{1, 2, 3, 4}));
  // Index 4 is the fifth mark in the list and happens to equal the new badge's number.
  EXPECT_EQ(session->selectedIndices(), std::vector<int>{4});
  EXPECT_EQ(static_cast<const NumberAnnotation &>(*session->annotations()[4]).center(), Offset(100, 100));
  // The badge was finished at the press, so the release must add neither a mark nor an undo step.
  session->commitDraft();  // the release
  EXPECT_EQ(session->annotations().size(), 5u);
  EXPECT_EQ(session->undoStack().size(), 1u);
}

// A press with a tool that draws no draft still empties the selection,
// which the view must hear about.
TEST_F(SessionDrafts, PressWithoutDraftNotifiesOnlyWhenItDeselected) {
  place({rect(0, 0, 50, 50)});
  for (Tool t : {Tool::none, Tool::text, Tool::polyline}) {
    session->setTool(t);
    // Selected again for each tool, because the press of the round before emptied the selection.
    session->select(0);
    EXPECT_EQ(notified([&] { session->beginDraft({10, 10}); }), 1) << enumName(t);
    EXPECT_TRUE(session->selectedIndices().empty());
    EXPECT_FALSE(session->draft());
    // With nothing left to deselect, the second press is silent, yet it still moves the drag
    // origin.
    EXPECT_EQ(notified([&] { session->beginDraft({20, 20}); }), 0) << enumName(t);
    EXPECT_EQ(session->dragOrigin(), Offset(20, 20));
  }
}

TEST_F(SessionDrafts, NotificationsOfTheDraftOperations) {
  session->setTool(Tool::rect);
  // Without a draft, updating, cancelling and committing change nothing and must not notify.
  EXPECT_EQ(notified([&] { session->updateDraft({5, 5}, false); }), 0);  // no draft
  EXPECT_EQ(notified([&] { session->cancelDraft(); }), 0);
  EXPECT_EQ(notified([&] { session->commitDraft(); }), 0);
  EXPECT_EQ(notified([&] { session->beginDraft({10, 10}); }), 1);
  EXPECT_EQ(notified([&] { session->updateDraft({40, 40}, false); }), 1);
  EXPECT_EQ(notified([&] { session->updateDraft({40, 40}, false); }), 0);  // same shape
  EXPECT_EQ(notified([&] { session->cancelDraft(); }), 1);
  EXPECT_FALSE(session->draft());
  EXPECT_EQ(notified([&] { session->beginDraft({10, 10}); }), 1);
  // Even a draft that is thrown away notifies, because it vanishes from the view.
  EXPECT_EQ(notified([&] { session->commitDraft(); }), 1);  // dropped: too small
  EXPECT_TRUE(session->annotations().empty());
}

TEST_F(SessionDrafts, PolylinesGrowVertexByVertexAndCloseNearTheirStart) {
  session->setTool(Tool::polyline);
  // The first click fixes a vertex and adds a moving last point, which updateDraft() then drags
  // along.
  session->addPolylineVertex({0, 0});
  EXPECT_EQ(session->polylineStart(), Offset(0, 0));
  session->updateDraft({100, 3}, true);  // snapped about the fixed vertex
  const auto *poly = static_cast<const PolylineAnnotation *>(session->draft().get());
  EXPECT_NEAR(poly->points().back().dy, 0, 1e-9);
  session->addPolylineVertex({100, 0});
  EXPECT_FALSE(session->polylineCanClose());
  // Two fixed vertices: a click on the start adds a third instead of closing.
  session->addPolylineVertex({3, 3});
  // Fetched again, since the earlier pointer may belong to a draft that has been replaced.
  poly = static_cast<const PolylineAnnotation *>(session->draft().get());
  // Three fixed vertices plus the moving point. Closing is possible from three fixed ones on, so
  // the click at (3, 3) was added although it lay within 8 of the start.
  EXPECT_EQ(poly->points().size(), 4u);
  EXPECT_TRUE(session->polylineCanClose());
  EXPECT_EQ(notified([&] { session->commitDraft(); }), 0);  // a release does not end a polyline
  EXPECT_EQ(notified([&] { session->cancelDraft(); }), 0);

  session->addPolylineVertex({100, 100});
  // (5, 5) is about 7.1 from the start, and with four fixed vertices the click closes the shape.
  EXPECT_EQ(notified([&] { session->addPolylineVertex({5, 5}); }), 1);  // within 8 of the start
  EXPECT_FALSE(session->draft());
  ASSERT_EQ(session->annotations().size(), 1u);
  const auto &closed = static_cast<const PolylineAnnotation &>(*session->annotations()[0]);
  EXPECT_TRUE(closed.closed());
  // Just the four fixed vertices: neither the closing click nor the moving point becomes one.
  EXPECT_EQ(closed.points().size(), 4u);
  EXPECT_EQ(session->selectedIndices(), std::vector<int>{0});
  EXPECT_EQ(session->undoStack().size(), 1u);
}

TEST_F(SessionDrafts, FinishPolylineDropsAShortLastSegment) {
  struct Case {
    std::vector<Offset> vertices;  // fixed ones; the moving point sits on the last
    std::size_t committed;         // points of the committed polyline, 0 = dropped
  };
  // The last segment of 2 goes and leaves two points, while the one of 40 stays. The third row
  // shrinks to nothing at a length of 4, which would be enough for a plain line.
  const Case cases[] = {
      {{{0, 0}, {50, 0}, {52, 0}}, 2},
      {{{0, 0}, {50, 0}, {50, 40}}, 3},
      {{{0, 0}, {4, 0}}, 0},
      {{{0, 0}}, 0},
  };
  for (const Case &c : cases) {
    auto s = make();
    s->start(display(), CaptureMode::region);
    s->setTool(Tool::polyline);
    for (Offset v : c.vertices) s->addPolylineVertex(v);
    s->finishPolyline();
    EXPECT_FALSE(s->draft());
    if (c.committed == 0) {
      EXPECT_TRUE(s->annotations().empty());
      // A polyline that comes to nothing leaves no undo step either.
      EXPECT_FALSE(s->canUndo());
      continue;
    }
    ASSERT_EQ(s->annotations().size(), 1u);
    const auto &p = static_cast<const PolylineAnnotation &>(*s->annotations()[0]);
    EXPECT_EQ(p.points().size(), c.committed);
    EXPECT_FALSE(p.closed());
  }
  // `session` never began a polyline, so finishing one is silent.
  EXPECT_EQ(notified([&] { session->finishPolyline(); }), 0);
}

TEST_F(SessionDrafts, CancelDraftAndCancelPolylineKeepToTheirKind) {
  session->setTool(Tool::polyline);
  session->addPolylineVertex({0, 0});
  // cancelDraft() leaves a polyline alone; just cancelPolyline() ends it, and that one in turn
  // leaves the rectangle draft below alone.
  session->cancelDraft();
  EXPECT_TRUE(session->draft());
  EXPECT_EQ(notified([&] { session->cancelPolyline(); }), 1);
  EXPECT_FALSE(session->draft());

  session->setTool(Tool::rect);
  session->beginDraft({0, 0});
  EXPECT_EQ(notified([&] { session->cancelPolyline(); }), 0);
  EXPECT_TRUE(session->draft());
  // A vertex click replaces a draft of another kind.
  session->addPolylineVertex({9, 9});
  EXPECT_EQ(session->draft()->tool(), Tool::polyline);
  // The vertex click also moves the drag origin, away from the rectangle's press at (0, 0).
  EXPECT_EQ(session->dragOrigin(), Offset(9, 9));
}

}  // namespace
}  // namespace frambo::testing
