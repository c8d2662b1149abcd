/*
 * Sends synthetic pointer and key events to a capture overlay and checks the session, the calls
 * made to the host, the log lines and the cursor that result. A test starts either live, where the
 * first dragged area triggers the screen grab, or through frozenWith, where an area is already
 * frozen. The frozen screen arrives asynchronously, so tests that drag the first area themselves
 * wait for it before going on. An empty session.target() marks the end of a capture, and the loops
 * that begin several captures wait for it before starting the next. The shelf and the cursor
 * lookup are shared beyond one test, so the tests that change them reset them.
 */
#include "app/capture/overlay/panel_popover.h"
#include "app/annotations/number_annotation.h"
#include "app/annotations/path_annotations.h"
#include "app/annotations/segment_annotations.h"
#include "app/annotations/text_annotation.h"
#include "app/services/shelf_store.h"
#include "tests/app/capture/capture_overlay_fixture.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/core/cursors.h"

#include <QLabel>
#include <QPaintEvent>

#include <QEnterEvent>

namespace frambo {
namespace {

using OverlayPointerTest = testing::OverlayFixture;

TEST_F(OverlayPointerTest, TheFirstAreaFreezesTheCaptureAndATinyOneIsCleared) {
  open();
  // Press and release at one point span no area, so nothing stays selected and the overlay remains
  // live for the real drag that follows.
  click({50, 50});
  EXPECT_FALSE(session.selection().has_value());
  dragPointer({100, 100}, {400, 300});
  ASSERT_TRUE(waitFrozen());
  EXPECT_EQ(session.selection(), (Rect{100, 100, 400, 300}));
  // The count is taken here and again after the second drag. It stays at 1, which shows that
  // replacing the area asks the host for no second grab.
  EXPECT_EQ(count(capture_method::captureScreen), 1);
  // Later areas reuse the frozen screen.
  dragPointer({600, 600}, {700, 700});
  EXPECT_EQ(session.selection(), (Rect{600, 600, 700, 700}));
  EXPECT_EQ(count(capture_method::captureScreen), 1);
}

// One way to dismiss a frozen capture. The release lands at at + jitter, and a zero jitter sends
// no move event at all, so the plain click and the wobbling one take different input paths.
struct CloseCase {
  const char *name;
  Offset at;
  Qt::MouseButton button;
  Offset jitter;
};

// Where the pointer's place is told only as it enters the window, the
// crosshair and its label stand there from that moment, before any move.
TEST_F(OverlayPointerTest, ThePointerIsWhereItEnteredBeforeItMoves) {
  open();
  const QPointF at(420, 310);
  // The widget fills its own scene here, so the local position serves as the scene position too,
  // and only the global one needs mapping.
  QEnterEvent enter(at, at, overlay->mapToGlobal(at));
  // sendEvent delivers synchronously, so the presentation can be read on the next line without
  // running the event loop.
  QApplication::sendEvent(overlay.get(), &enter);
  EXPECT_EQ(overlay->presentation().pointer, std::optional(Offset{420, 310}));
  EXPECT_EQ(overlay->presentation().cursor, std::optional(Offset{420, 310}));
}

TEST_F(OverlayPointerTest, AClickOutsideOrARightClickAwayFromAnnotationsCloses) {
  const CloseCase cases[] = {
      {"outside", {900, 800}, Qt::LeftButton, {0, 0}},
      {"outside with a 3 px wobble", {900, 800}, Qt::LeftButton, {3, 0}},
      {"right click inside", {200, 200}, Qt::RightButton, {0, 0}},
  };
  bool first = true;
  for (const auto &c : cases) {
    // The first case also builds the overlay. Later ones begin a new capture on the same overlay,
    // which works because the case before has waited for its own capture to end.
    if (first) {
      frozenWith({100, 100, 500, 400});
      first = false;
    } else {
      ASSERT_EQ(testing::await(controller.begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::started);
      dragPointer({100, 100}, {500, 400});
      ASSERT_TRUE(waitFrozen()) << c.name;
    }
    press(c.at, {}, c.button);
    // With the 3 px wobble the press at 900,800 is released at 903,800. That must still count as a
    // click that closes, not as a drag that selects a new area.
    if (c.jitter != Offset{}) move(c.at + c.jitter);
    release(c.at + c.jitter, {}, c.button);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !session.target(); }, 3000)) << c.name;
  }
  // One exit for each of the three cases: no close goes missing and none is reported twice.
  EXPECT_EQ(count(capture_method::exitOverlay), 3);
}

TEST_F(OverlayPointerTest, ADragFromOutsideReplacesTheAreaKeepsTheAnnotationsAndIsLogged) {
  frozenWith({500, 300, 900, 700}, 2.0);
  addRect({600, 400, 700, 500});
  // The new area, 10,20 to 310,220, doesn't touch the rectangle at 600,400. The annotation must
  // survive even though it now lies wholly outside the area.
  dragPointer({10, 20}, {310, 220});
  EXPECT_EQ(session.selection(), (Rect{10, 20, 310, 220}));
  EXPECT_EQ(session.annotations().size(), 1u);
  EXPECT_TRUE(session.target().has_value());
  // The log mixes two units: the area is in logical pixels (310 - 10 = 300 wide), the frozen size
  // in device pixels (1440 x 2 = 2880 by 900 x 2 = 1800).
  EXPECT_EQ(lines.filter(QStringLiteral("[overlay] ")),
            QStringList{QStringLiteral("[overlay] selected 10,20 300x200 on frozen 2880x1800 scale=2.0")});
}

// A display scale and the exact line expected for it. 4/3 has no finite decimal form, so its case
// pins the number of digits written, while 1.0 pins the trailing zero.
struct ScaleCase {
  double scale;
  const char *line;
};

TEST_F(OverlayPointerTest, TheSelectionLogWritesTheScaleInFull) {
  const ScaleCase cases[] = {
      {1.0, "[overlay] selected 10,20 300x200 on frozen 1440x900 scale=1.0"},
      {1.5, "[overlay] selected 10,20 300x200 on frozen 2160x1350 scale=1.5"},
      {4.0 / 3, "[overlay] selected 10,20 300x200 on frozen 1920x1200 scale=1.3333333333333333"},
  };
  makeOverlay();
  for (const auto &c : cases) {
    display(c.scale);
    ASSERT_EQ(testing::await(controller.begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::started);
    dragPointer({500, 300}, {900, 700});
    ASSERT_TRUE(waitFrozen()) << c.line;
    // Drops whatever the first drag logged, since the comparison below joins all remaining overlay
    // lines and must see just the one from the second drag.
    lines.clear();
    // Fractional on purpose: the area measures 300.4 x 199.6 and the log must round it to 300x200.
    dragPointer({10, 20}, {310.4, 219.6});
    EXPECT_EQ(lines.filter(QStringLiteral("[overlay] ")).join(QLatin1Char('\n')).toStdString(), c.line);
    // Nothing is drawn, so Esc simply closes. The wait after it keeps the next scale from starting
    // while this capture is still open.
    key(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !session.target(); }, 3000)) << c.line;
  }
}

// A click without a drag arms the arrow: it leaves a draft that follows the pointer, and the
// second click commits it. Until then the annotation list stays empty.
TEST_F(OverlayPointerTest, TwoClickDrawing) {
  frozenWith({50, 50, 600, 600});
  session.setTool(Tool::arrow);
  click({100, 100});
  ASSERT_NE(session.draft(), nullptr);
  EXPECT_TRUE(session.annotations().empty());
  // The pointer passes through 180,140 with no button held. The finished arrow must end at the
  // second click, 200,150, not at this hover.
  hover({180, 140});
  click({200, 150});
  ASSERT_EQ(session.annotations().size(), 1u);
  const auto arrow = std::dynamic_pointer_cast<const ArrowAnnotation>(session.annotations()[0]);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->start(), (Offset{100, 100}));
  EXPECT_EQ(arrow->end(), (Offset{200, 150}));

  // A right click instead of the second click drops the draft and keeps
  // the capture open.
  click({300, 300});
  ASSERT_NE(session.draft(), nullptr);
  click({400, 400}, {}, Qt::RightButton);
  EXPECT_EQ(session.draft(), nullptr);
  EXPECT_EQ(session.annotations().size(), 1u);
  EXPECT_TRUE(session.target().has_value());

  // The highlighter never arms.
  session.setTool(Tool::marker);
  // The same pair of clicks that would make an arrow leaves neither a draft nor an annotation
  // here, so the count stays at the one arrow from above.
  click({120, 500});
  EXPECT_EQ(session.draft(), nullptr);
  click({520, 520});
  EXPECT_EQ(session.annotations().size(), 1u);
}

// Shift means three things, decided by what lies under the press and whether the pointer then
// travels: add to the selection, draw a constrained shape, or move along one axis. The rectangle
// is pressed on its edges, between its handles.
TEST_F(OverlayPointerTest, ShiftPicking) {
  frozenWith({50, 50, 600, 600});
  addRect({100, 100, 200, 200});
  session.setTool(Tool::rect);
  // A Shift click on an unselected annotation adds it to the selection.
  click({100, 150}, Qt::ShiftModifier);
  EXPECT_EQ(session.selectedIndices(), std::vector<int>{0});
  EXPECT_EQ(session.annotations().size(), 1u);

  // A Shift drag from an unselected one draws a constrained shape over it.
  session.select(std::nullopt);
  dragPointer({100, 150}, {160, 180}, Qt::ShiftModifier);
  ASSERT_EQ(session.annotations().size(), 2u);
  const Rect square = std::static_pointer_cast<const RectAnnotation>(session.annotations()[1])->rect();
  // The drag travels 60 by 30, so equal sides can come only from the constraint.
  EXPECT_EQ(square.width(), square.height());

  // A Shift drag on a selected one moves the selection along one axis.
  session.select(0);
  const Rect before = session.annotations()[0]->bounds();
  // The travel is 30 across and 6 down. The larger one wins and the other is dropped, hence a
  // shift of exactly 30,0 and no new annotation.
  dragPointer({200, 120}, {230, 126}, Qt::ShiftModifier);
  EXPECT_EQ(session.annotations()[0]->bounds(), before.translate(30, 0));
  EXPECT_EQ(session.annotations().size(), 2u);
}

TEST_F(OverlayPointerTest, MarqueeSelection) {
  frozenWith({50, 50, 600, 600});
  addRect({100, 100, 150, 150});
  addRect({300, 300, 350, 350});
  // This marquee, 80 to 200 on both axes, encloses the first rectangle and stays clear of the
  // second, which starts at 300.
  dragPointer({80, 80}, {200, 200});
  EXPECT_EQ(session.selectedIndices(), std::vector<int>{0});
  // With Shift the marquee adds to the selection.
  dragPointer({280, 280}, {400, 400}, Qt::ShiftModifier);
  EXPECT_EQ(session.selectedIndices(), (std::vector<int>{0, 1}));
  // A plain press on empty space deselects; a marquee under 4 px selects nothing.
  dragPointer({500, 500}, {503, 502});
  EXPECT_TRUE(session.selectedIndices().empty());
}

// One drag that several gestures could claim. mark and markSelected set the scene, and the three
// After fields tell which gesture won, since resizing the area, reshaping the mark, moving it and
// starting a marquee each leave a different result.
struct PressOrderCase {
  const char *name;
  Tool tool;
  Rect mark;
  bool markSelected;
  Qt::KeyboardModifiers modifiers;
  Offset from, to;
  Rect markAfter;
  std::vector<int> selectedAfter;
  Rect areaAfter;
};

TEST_F(OverlayPointerTest, APressTakesTheFirstMatchingGesture) {
  const Rect area{50, 50, 600, 600};
  // In the first case the area and the mark share the corner 50,50: the area's corner goes to
  // 30,30 and the mark stays put. In the text tool case the travel is just 2,1, yet the mark moves
  // by 2,0, so a Shift pick needs no minimum distance there and still keeps to one axis.
  const PressOrderCase cases[] = {
      {"a crop handle wins over the selected mark's handle", Tool::none, {50, 50, 150, 150}, true, {}, {50, 50},
       {30, 30}, {50, 50, 150, 150}, {0}, {30, 30, 600, 600}},
      {"the selected mark's handle wins over a Shift pick", Tool::rect, {100, 100, 200, 200}, true,
       Qt::ShiftModifier, {200, 200}, {240, 240}, {100, 100, 240, 240}, {0}, area},
      {"Shift with the text tool adds the mark and moves it at once", Tool::text, {100, 100, 200, 200}, false,
       Qt::ShiftModifier, {100, 150}, {102, 151}, {102, 100, 202, 200}, {0}, area},
      // On its left edge, between the handles.
      {"a drawing tool on a selected mark moves it", Tool::rect, {100, 100, 200, 200}, true, {}, {100, 125},
       {130, 145}, {130, 120, 230, 220}, {0}, area},
      // The pick modifier is Ctrl; Super picks too where the desktop lets
      // it through.
      {"Ctrl with a drawing tool picks and moves", Tool::rect, {100, 100, 200, 200}, false, Qt::ControlModifier,
       {100, 150}, {130, 170}, {130, 120, 230, 220}, {0}, area},
      {"Super with a drawing tool picks and moves", Tool::ellipse, {100, 100, 200, 200}, false, Qt::MetaModifier,
       {100, 150}, {130, 170}, {130, 120, 230, 220}, {0}, area},
      {"Ctrl on empty space deselects for a new marquee", Tool::rect, {100, 100, 200, 200}, true,
       Qt::ControlModifier, {300, 300}, {320, 320}, {100, 100, 200, 200}, {}, area},
      {"Ctrl and Shift on an unselected mark add it and move it", Tool::arrow, {100, 100, 200, 200}, false,
       Qt::ControlModifier | Qt::ShiftModifier, {100, 150}, {130, 150}, {130, 100, 230, 200}, {0}, area},
  };
  frozenWith(area);
  for (const auto &c : cases) {
    // Each case needs a clean start: the previous mark is removed, and the area is set again
    // because the first case drags its corner away. The checks index annotation 0 and expect
    // exactly one.
    session.selectAll();
    session.deleteSelected();
    session.setSelection(area);
    session.setTool(c.tool);
    addRect(c.mark);
    if (c.markSelected) session.select(0);
    dragPointer(c.from, c.to, c.modifiers);
    ASSERT_EQ(session.annotations().size(), 1u) << c.name;
    EXPECT_EQ(std::static_pointer_cast<const RectAnnotation>(session.annotations()[0])->rect(), c.markAfter)
        << c.name;
    EXPECT_EQ(session.selectedIndices(), c.selectedAfter) << c.name;
    EXPECT_EQ(session.selection(), c.areaAfter) << c.name;
    // A drawing tool is active in several cases, so a leftover draft would mean that the press had
    // also begun a shape.
    EXPECT_EQ(session.draft(), nullptr) << c.name;
  }
}

// A click that ends a polyline under way, given by place and button. With no draft, the same kinds
// of click would close the capture.
struct PolylineCase {
  const char *name;
  Offset at;
  Qt::MouseButton button;
};

TEST_F(OverlayPointerTest, AnOutsideOrRightClickFinishesAPolylineInsteadOfDroppingIt) {
  const PolylineCase cases[] = {
      {"outside", {800, 800}, Qt::LeftButton},
      {"right click", {400, 400}, Qt::RightButton},
  };
  frozenWith({50, 50, 600, 600});
  session.setTool(Tool::polyline);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Each round draws on its own row, y = 100 and then 200, so the second polyline's clicks don't
    // land on the first one.
    const double y = 100 + 100 * double(i);
    click({100, y});
    click({300, y});
    // Moves the loose end of the draft away from the last vertex. The finished polyline must still
    // have two points: neither this place nor the finishing click becomes a vertex.
    hover({300, y + 50});
    click(cases[i].at, {}, cases[i].button);
    ASSERT_EQ(session.annotations().size(), i + 1) << cases[i].name;
    const auto poly = std::dynamic_pointer_cast<const PolylineAnnotation>(session.annotations()[i]);
    ASSERT_NE(poly, nullptr) << cases[i].name;
    EXPECT_EQ(poly->points().size(), 2u) << cases[i].name;
    EXPECT_EQ(session.draft(), nullptr) << cases[i].name;
  }
  // Lets the event loop run for a moment, so that a close set off by the last click would show up
  // before the checks that the capture is still open.
  QTest::qWait(20);
  EXPECT_TRUE(session.target().has_value());
  EXPECT_EQ(count(capture_method::exitOverlay), 0);
}

TEST_F(OverlayPointerTest, ARightClickOnAnAnnotationSelectsItAndOffersDuplicate) {
  frozenWith({50, 50, 600, 600});
  addRect({100, 100, 200, 200});
  click({100, 150}, {}, Qt::RightButton);
  EXPECT_EQ(session.selectedIndices(), std::vector<int>{0});
  auto *route = overlay->findChild<PanelPopoverRoute *>();
  ASSERT_NE(route, nullptr);
  std::vector<QWidget *> rows;
  // Goes through all descendant widgets and keeps the menu rows by dynamic_cast. The checks below
  // rely on the rows coming in child order, Duplicate before Delete.
  for (QWidget *w : route->findChildren<QWidget *>()) {
    if (dynamic_cast<PopoverItemBase *>(w)) rows.push_back(w);
  }
  // Must be an ASSERT, because the lines below index rows[0] and rows[1].
  ASSERT_EQ(rows.size(), 2u);
  // Each row's label and, at its end, the keys that do the same.
  const auto texts = [](QWidget *row) {
    QStringList out;
    for (QLabel *label : row->findChildren<QLabel *>()) out << label->text();
    return out;
  };
  EXPECT_EQ(texts(rows[0]), (QStringList{"Duplicate", "Ctrl+D"}));
  EXPECT_EQ(texts(rows[1]), (QStringList{"Delete", "Delete"}));
  QTest::mouseClick(rows[0], Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([this] { return session.annotations().size() == 2; }, 3000));
  EXPECT_TRUE(session.target().has_value());
}

TEST_F(OverlayPointerTest, EscCancelsWhileTheFrozenScreenIsStillAwaited) {
  open();
  std::optional<MethodResult> pending;
  // The stub keeps the reply object instead of answering, which holds the capture in its waiting
  // state until the test chooses to answer through pending.
  host.then(capture_method::captureScreen,
            Reply::by([&](const MethodCall &, const MethodResult &result) { pending = result; }));
  dragPointer({100, 100}, {400, 300});
  // Esc must come after the grab was asked for. Sent sooner, it would test a plain cancel in live
  // mode.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pending.has_value(); }, 3000));
  EXPECT_EQ(session.screen(), nullptr);
  key(Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !session.target(); }, 3000));
  EXPECT_EQ(count(capture_method::exitOverlay), 1);
  // The late image finds no capture and is dropped.
  EXPECT_FALSE(controller.busy());
  pending->success(testing::captureReply(1440, 900, [](int, int) { return 0xFF000000u; }, 1, 1.0));
  // Replies arrive in order: once a later call is answered, the late image
  // has been delivered (and the abandoned freeze has ended before the
  // fixture's controller goes away).
  EXPECT_TRUE(testing::await(ScreenCapture::hasPermission()));
  // Still null after the late reply: the image must not attach to a session that has already been
  // cancelled.
  EXPECT_EQ(session.screen(), nullptr);
  EXPECT_FALSE(controller.busy());
}

TEST_F(OverlayPointerTest, AScreenCaptureTakesNoPointerInputUntilItsScreenArrives) {
  display(1.0);
  std::optional<MethodResult> pending;
  host.then(capture_method::captureScreen,
            Reply::by([&](const MethodCall &, const MethodResult &result) { pending = result; }));
  makeOverlay();
  // A screen capture's start completes with its freeze.
  auto started = controller.begin(CaptureIntent::capture, CaptureMode::screen);
  // The start is kept as a future and not awaited yet: it completes only with the reply sent
  // further down, so awaiting it here would block.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pending.has_value(); }, 3000));
  // Whatever area the screen mode set at the start is recorded, so the check below shows that the
  // drag left it alone without assuming its value.
  const std::optional<Rect> preset = session.selection();
  dragPointer({100, 100}, {400, 300});
  // On a frozen capture a right click away from annotations closes it. Here it must do nothing, so
  // the target is still there after the short wait.
  click({900, 800}, {}, Qt::RightButton);
  QTest::qWait(20);
  EXPECT_EQ(session.selection(), preset);
  EXPECT_TRUE(session.target().has_value());
  EXPECT_EQ(overlay->actionPanel(), nullptr);
  pending->success(testing::captureReply(1440, 900, [](int, int) { return 0xFF000000u; }, 1, 1.0));
  EXPECT_EQ(testing::await(std::move(started)), CaptureStart::started);
  ASSERT_TRUE(waitFrozen());
  EXPECT_NE(overlay->actionPanel(), nullptr);
}

TEST_F(OverlayPointerTest, EscInLiveModeCloses) {
  open();
  key(Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !session.target(); }, 3000));
}

TEST_F(OverlayPointerTest, HandlesReshapeTheAreaAndTheSelectedAnnotation) {
  frozenWith({100, 100, 500, 400});
  // The press is on the area's bottom-right corner, so the top-left stays at 100,100 and only the
  // two far edges follow the pointer.
  dragPointer({500, 400}, {600, 450});
  EXPECT_EQ(session.selection(), (Rect{100, 100, 600, 450}));

  addRect({200, 200, 300, 300});
  session.select(0);
  // Taken after the rectangle is added, so any step from adding it is already in the baseline and
  // the drag alone accounts for the one extra.
  const std::size_t steps = session.undoStack().size();
  // Its bottom-right handle; one undo step for the whole drag.
  dragPointer({300, 300}, {340, 320});
  EXPECT_EQ(std::static_pointer_cast<const RectAnnotation>(session.annotations()[0])->rect(),
            (Rect{200, 200, 340, 320}));
  EXPECT_EQ(session.undoStack().size(), steps + 1);
}

// The tie in the axis choice: the travel is 20 on both axes, and the result must be a move by
// 20,0. Without a fixed rule for equal travel the mark could go either way.
TEST_F(OverlayPointerTest, AShiftMoveWithEqualTravelKeepsTheHorizontalAxis) {
  frozenWith({50, 50, 600, 600});
  addRect({100, 100, 200, 200});
  session.select(0);
  const Rect before = session.annotations()[0]->bounds();
  // Inside the selected rectangle, away from its handles.
  dragPointer({120, 100}, {140, 120}, Qt::ShiftModifier);
  EXPECT_EQ(session.annotations()[0]->bounds(), before.translate(20, 0));
}

TEST_F(OverlayPointerTest, ADoubleClickFinishesThePolyline) {
  frozenWith({50, 50, 600, 600});
  session.setTool(Tool::polyline);
  click({100, 100});
  click({300, 100});
  click({300, 200});
  // One pixel from the third click on each axis, so it pairs with it as a double click. It
  // finishes the shape and adds no vertex, which leaves three points from four clicks.
  click({301, 201});
  ASSERT_EQ(session.annotations().size(), 1u);
  const auto poly = std::static_pointer_cast<const PolylineAnnotation>(session.annotations()[0]);
  EXPECT_EQ(poly->points().size(), 3u);
  EXPECT_EQ(session.draft(), nullptr);
}

// A stored Esc choice and the number of shelf items it should leave behind.
struct EscCase {
  const char *name;
  EscAction action;
  int shelved;
};

TEST_F(OverlayPointerTest, EscWithAnnotationsFollowsTheStoredChoiceAndNeverLosesWork) {
  const EscCase cases[] = {
      {"shelve", EscAction::shelve, 1},
      {"discard", EscAction::discard, 0},
  };
  display(1.0);
  makeOverlay();
  for (const auto &c : cases) {
    // The shelf is a process-wide store. Emptying it for each case keeps the item shelved by the
    // first from being counted in the second, where 0 is expected.
    ShelfStore::resetForTests();
    AppSettings::instance().escAction().setValue(c.action);
    ASSERT_EQ(testing::await(controller.begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::started);
    dragPointer({100, 100}, {500, 400});
    ASSERT_TRUE(waitFrozen()) << c.name;
    addRect({200, 200, 300, 300});
    key(Qt::Key_Escape);
    // The shelf is read only once the capture has ended, since closing runs on after the key event
    // returns.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !session.target(); }, 5000)) << c.name;
    EXPECT_EQ(ShelfStore::instance().items().value().size(), c.shelved) << c.name;
  }
  ShelfStore::resetForTests();
}

// Collects the regions the overlay repaints.
class PaintSpy : public QObject {
 public:
  // Adds up over all paint events since the filter was installed, so its bounding rectangle covers
  // everything repainted, not just the last paint.
  QRegion painted;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent *>(event)->region();
    // False passes the event on, so the overlay still paints as usual while being watched.
    return false;
  }
};

TEST_F(OverlayPointerTest, AHoverRepaintsOnlyTheCrosshair) {
  open();
  hover({100, 100});
  // Works off the repaint of the first hover before the spy is installed; otherwise it could be
  // counted with the one under test.
  QCoreApplication::processEvents();
  PaintSpy spy;
  overlay->installEventFilter(&spy);
  hover({110, 105});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.painted.isEmpty(); }, 2000));
  const QRect bounds = spy.painted.boundingRect();
  EXPECT_TRUE(bounds.contains(QPoint(110, 105)));
  // The limits are far below the overlay's own size, so a full repaint fails, while the crosshair
  // and the move of 10,5 fit well within them.
  EXPECT_LT(bounds.width(), 400);
  EXPECT_LT(bounds.height(), 200);
}

// A tool, a hover position and the cursor shape expected there. The positions refer to the area
// 100,100 to 500,400 and the rectangle 200,200 to 300,300 that the test sets up.
struct CursorCase {
  const char *name;
  Tool tool;
  Offset at;
  Qt::CursorShape shape;
};

TEST_F(OverlayPointerTest, CursorRule) {
  open();
  hover({300, 300});
  EXPECT_EQ(overlay->cursor().shape(), Qt::BlankCursor);  // the painter's crosshair
  dragPointer({100, 100}, {500, 400});
  ASSERT_TRUE(waitFrozen());
  addRect({200, 200, 300, 300});
  const CursorCase cases[] = {
      {"outside, select tool", Tool::none, {700, 700}, Qt::CrossCursor},
      {"outside, drawing tool", Tool::rect, {700, 700}, Qt::ArrowCursor},
      {"top-left handle", Tool::rect, {100, 100}, Qt::SizeFDiagCursor},
      {"top-centre handle", Tool::rect, {300, 100}, Qt::SizeVerCursor},
      {"top-right handle", Tool::rect, {500, 100}, Qt::SizeBDiagCursor},
      {"centre-left handle", Tool::rect, {100, 250}, Qt::SizeHorCursor},
      {"text tool inside", Tool::text, {400, 350}, Qt::IBeamCursor},
      {"drawing tool inside", Tool::ellipse, {400, 350}, Qt::CrossCursor},
      {"select tool on an annotation", Tool::none, {200, 250}, Qt::OpenHandCursor},
      {"select tool on nothing", Tool::none, {400, 350}, Qt::ArrowCursor},
  };
  for (const auto &c : cases) {
    // The tool is set before the hover, so the shape is worked out for the new tool at the new
    // place. The same spot, 400,350, gives three different shapes depending on the tool.
    session.setTool(c.tool);
    hover(c.at);
    EXPECT_EQ(overlay->cursor().shape(), c.shape) << c.name;
  }
}

TEST_F(OverlayPointerTest, DiagonalHandlesUseTheHostsCursorsWhenItHasThem) {
  // Two bitmap cursors told apart by their hot spots.
  const auto bitmap = [](int hot) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::black);
    return QCursor(pixmap, hot, hot);
  };
  // The lookup is shared by the whole process and this one refers to the local bitmap helper, so
  // the previous lookup has to be put back before the test returns.
  const Cursors::Lookup previous = Cursors::setLookup([&](const QString &kind) -> std::optional<QCursor> {
    if (kind == QLatin1String("resizeUpLeftDownRight")) return bitmap(3);
    if (kind == QLatin1String("resizeUpRightDownLeft")) return bitmap(5);
    // No cursor from the host means the Qt shape is used, which the top-centre handle in the last
    // case checks.
    return std::nullopt;
  });
  frozenWith({100, 100, 500, 400});
  session.setTool(Tool::rect);
  // Opposite corners share a diagonal and so a cursor: hot spot 3 for top-left and bottom-right, 5
  // for the other two. The 0 in the last case is never compared.
  const struct {
    Offset at;
    Qt::CursorShape shape;
    int hot;
  } cases[] = {{{100, 100}, Qt::BitmapCursor, 3}, {{500, 100}, Qt::BitmapCursor, 5},
               {{500, 400}, Qt::BitmapCursor, 3}, {{100, 400}, Qt::BitmapCursor, 5},
               {{300, 100}, Qt::SizeVerCursor, 0}};
  for (const auto &c : cases) {
    hover(c.at);
    EXPECT_EQ(overlay->cursor().shape(), c.shape) << c.at.dx << "," << c.at.dy;
    if (c.shape == Qt::BitmapCursor) EXPECT_EQ(overlay->cursor().hotSpot(), QPoint(c.hot, c.hot));
  }
  Cursors::setLookup(previous);
}

// A mark and the cursor expected over each of its handles. byHandle follows the order of the
// mark's handles(), so a change in that order has to be made here too.
struct HandleCursorCase {
  const char *name;
  AnnotationPtr mark;
  std::vector<Qt::CursorShape> byHandle;
};

TEST_F(OverlayPointerTest, CursorOverTheSelectedMarksHandlesFollowsItsKind) {
  frozenWith({100, 100, 500, 400});
  const HandleCursorCase cases[] = {
      // Corners, then the right and left edges.
      {"text",
       std::make_shared<TextAnnotation>(Offset(220, 220), QStringLiteral("Hello there"), TextAnnotation::kNoWrap,
                                        ToolStyle::defaultFor(Tool::text)),
       {Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
        Qt::SizeHorCursor}},
      {"number", std::make_shared<NumberAnnotation>(Offset(250, 250), 1, ToolStyle::defaultFor(Tool::number)),
       {Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor}},
      {"arrow",
       std::make_shared<ArrowAnnotation>(Offset(200, 200), Offset(350, 300), ToolStyle::defaultFor(Tool::arrow)),
       {Qt::OpenHandCursor, Qt::OpenHandCursor}},
      {"rectangle", std::make_shared<RectAnnotation>(Rect{200, 200, 400, 300}, ToolStyle::defaultFor(Tool::rect)),
       {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor, Qt::SizeFDiagCursor,
        Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor}},
  };
  // A drawing tool stays active throughout, so the shapes seen come from the selected mark's
  // handles and not from the select tool.
  session.setTool(Tool::rect);
  for (const auto &c : cases) {
    session.selectAll();
    session.deleteSelected();
    session.addAnnotation(c.mark);
    session.select(0);
    // The positions come from the mark itself, so the test doesn't repeat how each kind places its
    // handles.
    const std::vector<Offset> handles = c.mark->handles();
    // Besides checking the number of handles, this keeps byHandle[i] in range in the loop below.
    ASSERT_EQ(handles.size(), c.byHandle.size()) << c.name;
    for (std::size_t i = 0; i < handles.size(); ++i) {
      hover(handles[i]);
      EXPECT_EQ(overlay->cursor().shape(), c.byHandle[i]) << c.name << " handle " << i;
    }
  }
  // On the selected rectangle's edge, away from its handles: grab, then
  // grabbing while it moves.
  hover({200, 225});
  EXPECT_EQ(overlay->cursor().shape(), Qt::OpenHandCursor);
  press({200, 225});
  move({210, 230});
  // Read between the move and the release, as the closed hand belongs to the drag in progress.
  EXPECT_EQ(overlay->cursor().shape(), Qt::ClosedHandCursor);
  release({210, 230});
}

}  // namespace
}  // namespace frambo
