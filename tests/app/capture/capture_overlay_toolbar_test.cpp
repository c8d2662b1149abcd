/*
 * Drives the capture toolbar through real mouse events and checks what reaches the capture session
 * and the stored tool order. The fixture freezes a capture with a given crop and builds the
 * overlay; the tests then click or drag the toolbar's buttons. Clicks show up in the session at
 * once, while a dropped tool is written to the settings asynchronously, so those checks wait.
 * Expected orders are worked out from the order read before the drag, because the drag changes the
 * stored one. The last test compares places on the overlay only and needs no input.
 */
#include "app/capture/overlay/capture_overlay_info_panel.h"
#include "app/capture/overlay/capture_overlay_toolbar.h"
#include "app/capture/overlay/panel_popover.h"
#include "app/l10n/app_localizations.h"
#include "tests/app/capture/capture_overlay_fixture.h"

namespace frambo {
namespace {

using testing::OverlayFixture;
using testing::await;

class OverlayToolbarTest : public OverlayFixture {
 protected:
  // Asked for anew at each use, since a changed order rebuilds the bar and a button pointer kept
  // from before may be stale.
  CaptureToolbar *bar() { return overlay->toolbar(); }

  QStringList stored() { return AppSettings::instance().toolOrder().value(); }

  // Mouse events as the window system delivers them: to the widget under
  // the pointer with the global position, or to the grabber.
  void sendTo(QWidget *w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // `button` is the one that caused the event and `buttons` those held after it. So a move has
    // no button but the left one held, and a release names the left one with none held.
    QMouseEvent event(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  }
  QPoint centreOf(QWidget *w) const { return w->rect().center(); }
  // Where `target`'s centre lies in `from`'s coordinates.
  QPoint over(QWidget *from, QWidget *target) const { return from->mapFromGlobal(target->mapToGlobal(centreOf(target))); }

  // Presses on `source`, moves over `target` and releases there; the
  // source keeps the implicit grab throughout, as on a real display.
  void dragOnto(QWidget *source, QWidget *target) {
    sendTo(source, QEvent::MouseButtonPress, centreOf(source), Qt::LeftButton, Qt::LeftButton);
    // A nudge of 10 pixels comes first, so the source sees the pointer move near the press before
    // it jumps to the target.
    sendTo(source, QEvent::MouseMove, centreOf(source) + QPoint(10, 0), Qt::NoButton, Qt::LeftButton);
    // The position is in the source's coordinates and usually lies outside its rectangle, because
    // the grabber still gets the events.
    sendTo(source, QEvent::MouseMove, over(source, target), Qt::NoButton, Qt::LeftButton);
    sendTo(source, QEvent::MouseButtonRelease, over(source, target), Qt::LeftButton, Qt::NoButton);
  }

  bool storedBecomes(const QStringList &order) {
    // Runs the event loop until the write has landed, for at most 5 seconds. A timeout returns
    // false, so callers must assert the result before relying on the new order.
    return QTest::qWaitFor([&] { return stored() == order; }, 5000);
  }
};

TEST_F(OverlayToolbarTest, SevenVisibleToolsWithMoreAreFourSixtyEightWide) {
  frozenWith({100, 100, 700, 500});
  ASSERT_NE(bar(), nullptr);
  EXPECT_EQ(bar()->bodyRect().size(), QSize(468, 40));
  EXPECT_NE(bar()->moreButton(), nullptr);
  // bodyRect() is in the bar's own coordinates; adding pos() moves it into those of the overlay,
  // which toolbarPlace() uses.
  const QRect body = bar()->bodyRect().translated(bar()->pos());
  EXPECT_EQ(Rect::fromLTWH(body.x(), body.y(), body.width(), body.height()), *overlay->toolbarPlace());
  // The buttons fill the row exactly: select, 7 tools, more, undo, redo.
  EXPECT_EQ(bar()->redoButton()->geometry().right() + 1 + 4, bar()->bodyRect().right() + 1);
}

TEST_F(OverlayToolbarTest, EveryToolVisibleLeavesNoMoreButton) {
  // 0 shows all the tools just as 11, their exact number, and 20, more than there are, do. None of
  // the three leaves a tool over for a more button.
  for (qint64 count : {0, 11, 20}) {
    await(AppSettings::instance().setToolVisibleCount(count));
    frozenWith({100, 100, 900, 500});
    ASSERT_NE(bar(), nullptr) << count;
    EXPECT_EQ(bar()->moreButton(), nullptr) << count;
    // 11 tools with select, undo and redo make 14 buttons; at 40 each that is 560, and 18 more
    // gives 578.
    EXPECT_EQ(bar()->bodyRect().width(), (11 + 3) * 40 + 18) << count;
    for (Tool tool : ToolLayout::drawingTools()) EXPECT_NE(bar()->buttonOf(tool), nullptr) << count;
    // The overlay is dropped before its capture is cancelled, so the next count starts with a new
    // capture and a new bar.
    overlay.reset();
    await(controller.cancel());
  }
}

TEST_F(OverlayToolbarTest, TooltipsCarryTheToolLetters) {
  frozenWith({100, 100, 700, 500});
  const AppLocalizations &l10n = AppLocalizations::of();
  const struct {
    Tool tool;
    const char *letter;
  } cases[] = {{Tool::arrow, "A"}, {Tool::line, "L"}, {Tool::rect, "R"}, {Tool::ellipse, "O"}, {Tool::text, "T"}};
  for (const auto &c : cases) {
    IconButton *button = bar()->buttonOf(c.tool);
    ASSERT_NE(button, nullptr) << c.letter;
    // The letter follows the title after an en space (U+2002), so a plain space here would not
    // match.
    EXPECT_EQ(button->tooltip(), CaptureToolbar::titleOf(l10n, c.tool) + QChar(0x2002) + QLatin1String(c.letter));
  }
  const QStringList select = bar()->buttonOf(Tool::none)->tooltip().split(QLatin1Char('\n'));
  // Must stop the test on a mismatch, because the lines below index up to 3.
  ASSERT_EQ(select.size(), 4);
  EXPECT_EQ(select[0], l10n.toolSelect() + QChar(0x2002) + QLatin1Char('V'));
  EXPECT_EQ(select[1], QStringLiteral("Ctrl+click with any tool"));
  EXPECT_EQ(select[2], l10n.toolSelectMultiHint());
  EXPECT_EQ(select[3], l10n.toolSelectArrowsHint());
}

TEST_F(OverlayToolbarTest, ATapPicksTheToolAndUndoRedoFollowTheHistory) {
  frozenWith({100, 100, 700, 500});
  EXPECT_FALSE(bar()->undoButton()->hasAction());
  EXPECT_FALSE(bar()->redoButton()->hasAction());
  QTest::mouseClick(bar()->buttonOf(Tool::rect), Qt::LeftButton);
  EXPECT_EQ(session.tool(), Tool::rect);
  EXPECT_TRUE(bar()->buttonOf(Tool::rect)->isSelected());
  // A tap on the text tool only selects it: no text opens.
  QTest::mouseClick(bar()->buttonOf(Tool::text), Qt::LeftButton);
  EXPECT_EQ(session.tool(), Tool::text);
  // Looked up by object name, so renaming that widget would let this check pass without testing
  // anything.
  EXPECT_EQ(overlay->findChild<QWidget *>(QStringLiteral("annotation-text")), nullptr);
  addRect({200, 200, 300, 300});
  // The buttons have an action only while the history has a step that way: the added rectangle
  // enables undo, and undoing it enables redo.
  ASSERT_TRUE(bar()->undoButton()->hasAction());
  QTest::mouseClick(bar()->undoButton(), Qt::LeftButton);
  EXPECT_TRUE(session.annotations().empty());
  ASSERT_TRUE(bar()->redoButton()->hasAction());
  QTest::mouseClick(bar()->redoButton(), Qt::LeftButton);
  EXPECT_EQ(session.annotations().size(), 1u);
}

TEST_F(OverlayToolbarTest, DraggingAVisibleToolReordersAndStores) {
  frozenWith({100, 100, 700, 500});
  // Splits at 7, the number of tools the bar shows by default; the rest are the overflow behind
  // the more button.
  const ToolLayout::Split split = ToolLayout::splitTools(stored(), 7);
  std::vector<Tool> visible = split.visible;
  const Tool first = visible[0];
  // The first tool dropped on the third: it takes the third place.
  dragOnto(bar()->buttonOf(first), bar()->buttonOf(visible[2]));
  // Replays the drop on a copy. With a, b, c, d, taking a out leaves b, c, d, and inserting it at
  // index 2 gives b, c, a, d.
  visible.erase(visible.begin());
  visible.insert(visible.begin() + 2, first);
  // The settings hold one list for all the tools, so the hidden ones have to be merged back behind
  // the visible ones before comparing.
  ASSERT_TRUE(storedBecomes(ToolLayout::mergeOrder(visible, split.hidden))) << stored().join(',').toStdString();
  // The bar is rebuilt in the new order, and the drag did not pick the tool.
  EXPECT_EQ(session.tool(), Tool::none);
  // In the changed copy, index 1 is the tool that was dropped on and index 3 the former fourth, so
  // the dragged one must stand between them.
  EXPECT_LT(bar()->buttonOf(visible[1])->x(), bar()->buttonOf(first)->x());
  EXPECT_LT(bar()->buttonOf(first)->x(), bar()->buttonOf(visible[3])->x());
}

TEST_F(OverlayToolbarTest, TheMoreButtonShowsTheLastOverflowToolAndDragsItIn) {
  frozenWith({100, 100, 700, 500});
  const QStringList before = stored();
  const ToolLayout::Split split = ToolLayout::splitTools(before, 7);
  // back() on an empty vector is undefined, so an empty overflow must end the test here.
  ASSERT_FALSE(split.hidden.empty());
  const Tool hidden = split.hidden.back();
  // Before any overflow tool was chosen the button shows no tool and cannot be dragged.
  EXPECT_FALSE(bar()->moreShown());
  // Choosing a tool without a button of its own makes the more button show it, and only then can
  // that button be dragged.
  session.setTool(hidden);
  ASSERT_EQ(bar()->moreShown(), hidden);
  EXPECT_TRUE(bar()->moreButton()->isSelected());
  EXPECT_TRUE(bar()->moreButton()->tooltip().endsWith(QLatin1Char('\n') + AppLocalizations::of().toolMore()));
  const Tool target = split.visible[1];
  dragOnto(bar()->moreButton(), bar()->buttonOf(target));
  // The expected order starts from `before`: the hidden tool takes the place of the second visible
  // one.
  ASSERT_TRUE(storedBecomes(ToolLayout::moveTool(before, hidden, target)));
  // Now among the first seven, the tool has its own button on the rebuilt bar.
  EXPECT_NE(bar()->buttonOf(hidden), nullptr);
}

TEST_F(OverlayToolbarTest, DraggingARowOutOfTheMenuClosesItAndDropsOnTheBar) {
  frozenWith({100, 100, 700, 500});
  const QStringList before = stored();
  const ToolLayout::Split split = ToolLayout::splitTools(before, 7);
  const Tool hidden = split.hidden.front();
  QTest::mouseClick(bar()->moreButton(), Qt::LeftButton);
  // Menu rows carry the object name "more-" plus the tool's enum name, which is how a test finds
  // one.
  auto *row = overlay->findChild<QWidget *>(QStringLiteral("more-") + enumNameString(hidden));
  ASSERT_NE(row, nullptr);
  // Looked up while the row still sits in the open menu; the drag below closes it.
  auto *route = PanelPopoverRoute::of(row);
  ASSERT_NE(route, nullptr);
  sendTo(row, QEvent::MouseButtonPress, centreOf(row), Qt::LeftButton, Qt::LeftButton);
  // One move of 10 pixels is enough to close the menu and hand the drag to the bar.
  sendTo(row, QEvent::MouseMove, centreOf(row) + QPoint(0, -10), Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(route->isClosed());
  EXPECT_EQ(bar()->dragging(), hidden);
  // The bar has the pointer now.
  CaptureToolbar *toolbar = bar();
  IconButton *target = toolbar->buttonOf(split.visible[3]);
  // Sent to the bar and not to the row, unlike in dragOnto(), where the source keeps the grab to
  // the end.
  sendTo(toolbar, QEvent::MouseMove, over(toolbar, target), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(toolbar->hoveredTarget(), target);
  sendTo(toolbar, QEvent::MouseButtonRelease, over(toolbar, target), Qt::LeftButton, Qt::NoButton);
  ASSERT_TRUE(storedBecomes(ToolLayout::moveTool(before, hidden, split.visible[3])));
  // Dismissing by dragging picked nothing.
  EXPECT_EQ(session.tool(), Tool::none);
}

TEST_F(OverlayToolbarTest, PickingTextFromTheMenuOpensAText) {
  // Text stands eighth, one past the seven visible tools, so it lands in the menu and the row
  // "more-text" exists.
  await(AppSettings::instance().setToolOrder(ToolLayout::namesOf(
      {Tool::arrow, Tool::line, Tool::polyline, Tool::rect, Tool::ellipse, Tool::number, Tool::marker, Tool::text})));
  frozenWith({100, 100, 700, 500});
  QTest::mouseClick(bar()->moreButton(), Qt::LeftButton);
  auto *row = overlay->findChild<QWidget *>(QStringLiteral("more-text"));
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton);
  // The choice may arrive only after the menu has handled the click, so the event loop has to run
  // before the tool is checked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.tool() == Tool::text; }, 5000));
  EXPECT_EQ(bar()->moreShown(), Tool::text);
}

// On crops that reach the display's bottom the toolbar takes the band above
// the crop, where the info panel stands; both must stay readable.
TEST_F(OverlayToolbarTest, TheInfoPanelNeverHidesUnderTheToolbar) {
  // Edges are left, top, right, bottom, and each crop ends at 900. The third starts at 0 and
  // leaves no band above it; the fourth leaves one of 60.
  const Rect crops[] = {{100, 500, 500, 900}, {600, 300, 900, 900}, {100, 0, 500, 900}, {0, 60, 300, 900}};
  for (const Rect &crop : crops) {
    frozenWith(crop);
    ASSERT_TRUE(overlay->toolbarPlace());
    const QWidget *info = overlay->infoPanel();
    ASSERT_NE(info, nullptr);
    // infoPanel() hands out a plain QWidget, and bodyRect() needs the real type. The cast is
    // unchecked, so it holds only while the panel is of that class.
    const QRect body = static_cast<const CaptureOverlayInfoPanel *>(info)->bodyRect().translated(info->pos());
    const Rect infoBody = Rect::fromLTWH(body.x(), body.y(), body.width(), body.height());
    EXPECT_FALSE(infoBody.overlaps(*overlay->toolbarPlace())) << crop.left << "," << crop.top;
    // Making way for the toolbar must not push the panel closer than 8 to the top edge.
    EXPECT_GE(body.top(), 8);
    overlay.reset();
    await(controller.cancel());
  }
}

}  // namespace
}  // namespace frambo
