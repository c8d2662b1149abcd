// The desktop popup menu: where it opens, how it closes, its entries.
#include "app/app_ui_kit/popup_menu.h"
#include "app/app_ui_kit/sheet_route.h"
#include "app/app_ui_kit/sheets.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "tests/support/await.h"
#include "toolkit/nav/navigator.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::ThemedWindow;

// Opens menus through showAppBottomSheet in a themed window, then checks where they land and what
// the awaited task yields. When the root widget that a content builder returns is a menu, a
// PopupMenuRoute goes on top of the root navigator, where popupOf finds it. The callback of an
// entry calls closeSheet with its value, and that value comes out of the task; a dismissal gives
// nullopt. Each test closes the menu or picks before it awaits, because the task ends with the
// menu. The last two tests cover the divider rule and a menu inside ordinary sheet content.
AppBottomSheetMenuItem entry(const QString &label, int value, bool danger = false) {
  return {QStringLiteral("content_copy"), label, [value](QWidget *from) { closeSheet(from, value); }, danger};
}

// The entries are captured by value, so the builder stays valid after the caller's vector is gone,
// and each run makes a new menu.
SheetContentBuilder menuOf(std::vector<AppBottomSheetMenuEntry> entries) {
  return [entries](QWidget *) { return new AppBottomSheetMenu(entries); };
}

SheetContentBuilder twoEntries() { return menuOf({entry(QStringLiteral("Copy"), 1), entry(QStringLiteral("Save"), 2)}); }

// Gives null when the top route is of another kind, so a null check on the result also tests that
// a popup was chosen over a sheet.
PopupMenuRoute *popupOf(QWidget &window) { return qobject_cast<PopupMenuRoute *>(Navigator::rootOf(&window)->top()); }

// Callers index this list in menu order: for twoEntries, at(0) is Copy and at(1) is Save.
QList<DesktopPopupMenuItem *> itemsOf(PopupMenuRoute *route) { return route->findChildren<DesktopPopupMenuItem *>(); }

TEST(PopupMenu, OpensNextToTheControlThatOpenedItEvenWithAnAnchorOrInsideASheet) {
  ThemedWindow w(Brightness::light, QSize(800, 600));
  auto *button = new QPushButton(QStringLiteral("Menu"), &w.window);
  button->setGeometry(20, 30, 80, 24);
  button->show();
  // A button at the centre that the centre rule would have picked.
  auto *central = new QPushButton(QStringLiteral("Centre"), &w.window);
  central->setGeometry(380, 290, 40, 20);
  central->show();
  // The anchor at (700, 500) is a decoy: the invoking button must win over it.
  auto task = showAppBottomSheet<int>(button, twoEntries(), SheetAnchor::centeredAt({700, 500}));
  PopupMenuRoute *route = popupOf(w.window);
  ASSERT_NE(route, nullptr);
  // The menu hangs 2 px below the button, with left edges aligned: x is 20, y is 30 + 24 + 2 = 56.
  EXPECT_EQ(route->contentRect().topLeft(), QPoint(20, 56));
  route->pop();
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::nullopt);

  // From a button inside an open sheet: a popup above the sheet, not a nested sheet.
  auto *inSheet = new QPushButton(QStringLiteral("More"));
  // The content here is a plain button, not a menu, so this call gives a real sheet for the next
  // one to start from.
  auto sheet = showAppBottomSheet<int>(&w.window, [inSheet](QWidget *) { return inSheet; });
  auto *sheetRoute = qobject_cast<_AdaptiveSheetRoute *>(Navigator::rootOf(&w.window)->top());
  ASSERT_NE(sheetRoute, nullptr);
  auto fromSheet = showAppBottomSheet<int>(inSheet, twoEntries());
  ASSERT_NE(popupOf(w.window), nullptr);
  // The popup has to sit on the root navigator; a nested sheet would have been opened in this
  // sheet's host instead.
  EXPECT_FALSE(sheetRoute->host()->nestedOpen());
  const QPoint at = inSheet->mapTo(&w.window, QPoint(0, inSheet->height() + 2));
  EXPECT_EQ(popupOf(w.window)->contentRect().topLeft(), at);
  popupOf(w.window)->pop();
  frambo::testing::await(std::move(fromSheet));
  sheetRoute->pop();
  frambo::testing::await(std::move(sheet));
}

// Passing the window itself as the context leaves no control to hang the menu from, so the
// window's centre decides.
TEST(PopupMenu, WithoutAnInvokingControlTheCentreRuleHolds) {
  struct Case {
    const char *what;
    bool buttonAtCentre;
    QPoint expected;
  };
  // The centre of the 800 x 600 window is (400, 300). A button covering it is used like an
  // invoking one: x 380, y 290 + 20 + 2 = 312. With nothing there the menu opens 2 px below the
  // centre itself, at (400, 302).
  for (const Case c : {Case{"button at the centre", true, {380, 312}}, Case{"nothing there", false, {400, 302}}}) {
    SCOPED_TRACE(c.what);
    // A new window for each case keeps the first case's button out of the second.
    ThemedWindow w(Brightness::light, QSize(800, 600));
    if (c.buttonAtCentre) {
      auto *central = new QPushButton(QStringLiteral("Centre"), &w.window);
      central->setGeometry(380, 290, 40, 20);
      central->show();
    }
    auto task = showAppBottomSheet<int>(&w.window, twoEntries());
    ASSERT_NE(popupOf(w.window), nullptr);
    EXPECT_EQ(popupOf(w.window)->contentRect().topLeft(), c.expected);
    popupOf(w.window)->pop();
    frambo::testing::await(std::move(task));
  }
}

TEST(PopupMenu, EntryPicksAClickOutsideOrEscapeDismisses) {
  ThemedWindow w(Brightness::light, QSize(800, 600));
  QWindow *win = w.window.windowHandle();
  auto picked = showAppBottomSheet<int>(&w.window, twoEntries());
  PopupMenuRoute *route = popupOf(w.window);
  // The click below goes to a position in the window, so the menu must have finished opening
  // first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return route->hasOpened(); }, 3000));
  DesktopPopupMenuItem *save = itemsOf(route).at(1);
  // Sent through the native window rather than to the item, so that normal hit testing has to find
  // the entry.
  QTest::mouseClick(win, Qt::LeftButton, {}, save->mapTo(&w.window, save->rect().center()));
  EXPECT_EQ(frambo::testing::await(std::move(picked)), std::optional<int>(2));

  auto outside = showAppBottomSheet<int>(&w.window, twoEntries());
  // This menu opens at (400, 302), so (10, 10) lies well outside its card.
  QTest::mouseClick(win, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(frambo::testing::await(std::move(outside)), std::nullopt);

  auto escaped = showAppBottomSheet<int>(&w.window, twoEntries());
  QTest::keyClick(popupOf(w.window), Qt::Key_Escape);
  EXPECT_EQ(frambo::testing::await(std::move(escaped)), std::nullopt);
}

TEST(PopupMenu, ArrowKeysMoveTheHighlightAndEnterPicks) {
  ThemedWindow w(Brightness::light, QSize(800, 600));
  auto down = showAppBottomSheet<int>(&w.window, twoEntries());
  PopupMenuRoute *route = popupOf(w.window);
  // The first Down highlights entry 0 and the second entry 1, so Return picks Save with the value
  // 2.
  QTest::keyClick(route, Qt::Key_Down);
  QTest::keyClick(route, Qt::Key_Down);
  EXPECT_TRUE(itemsOf(route).at(1)->isHighlighted());
  EXPECT_FALSE(itemsOf(route).at(0)->isHighlighted());
  QTest::keyClick(route, Qt::Key_Return);
  EXPECT_EQ(frambo::testing::await(std::move(down)), std::optional<int>(2));

  auto wrap = showAppBottomSheet<int>(&w.window, twoEntries());
  // The earlier route closed with its pick, so the pointer must be fetched again.
  route = popupOf(w.window);
  QTest::keyClick(route, Qt::Key_Enter);  // nothing highlighted: nothing picked
  EXPECT_TRUE(route->isActive());
  QTest::keyClick(route, Qt::Key_Up);  // from nothing, Up starts at the last
  QTest::keyClick(route, Qt::Key_Down);  // and wraps to the first
  QTest::keyClick(route, Qt::Key_Enter);
  EXPECT_EQ(frambo::testing::await(std::move(wrap)), std::optional<int>(1));
}

TEST(PopupMenu, CardIsAsWideAsItsEntryAtMostFourHundredAndScrollsWhenTall) {
  ThemedWindow w(Brightness::light, QSize(800, 300));
  auto one = showAppBottomSheet<int>(&w.window, menuOf({entry(QStringLiteral("Copy"), 1)}));
  PopupMenuRoute *route = popupOf(w.window);
  const int natural = itemsOf(route).at(0)->sizeHint().width();
  // With a single short entry the card takes exactly the entry's preferred width, with no minimum
  // that would widen it.
  EXPECT_EQ(route->contentRect().width(), natural);
  EXPECT_EQ(itemsOf(route).at(0)->width(), natural);  // the label is not cut
  EXPECT_LT(natural, 400);
  route->pop();
  frambo::testing::await(std::move(one));

  // Two hundred wide letters ask for far more than the limit, so the width is cut to 400.
  auto wide = showAppBottomSheet<int>(&w.window, menuOf({entry(QString(200, QLatin1Char('W')), 1)}));
  EXPECT_EQ(popupOf(w.window)->contentRect().width(), 400);
  popupOf(w.window)->pop();
  frambo::testing::await(std::move(wide));

  std::vector<AppBottomSheetMenuEntry> many;
  for (int i = 0; i < 30; ++i) many.push_back(entry(QStringLiteral("Entry %1").arg(i), i));
  auto tall = showAppBottomSheet<int>(&w.window, menuOf(many));
  route = popupOf(w.window);
  // Thirty entries do not fit in a window 300 high. The card stops at 284, which leaves 8 px free
  // above and below.
  EXPECT_EQ(route->contentRect().height(), 300 - 16);
  EXPECT_GE(route->contentRect().top(), 8);
  // A maximum above zero means the content is taller than the viewport, so the remaining entries
  // can be scrolled to.
  EXPECT_GT(route->card()->scrollArea()->verticalScrollBar()->maximum(), 0);
  route->pop();
  frambo::testing::await(std::move(tall));
}

TEST(SheetMenu, DangerEntriesAreSetOffByOneDivider) {
  auto item = [](const char *label, bool danger = false) {
    return AppBottomSheetMenuItem{QString(), QLatin1String(label), {}, danger};
  };
  // Writes a menu as a string, labels as they are and a divider as a bar, so that a whole layout
  // compares in one step.
  auto shape = [](const std::vector<std::variant<AppBottomSheetMenuItem, AppBottomSheetMenuDivider>> &out) {
    QString s;
    for (const auto &e : out) {
      if (const auto *i = std::get_if<AppBottomSheetMenuItem>(&e)) s += i->label;
      else s += QLatin1Char('|');
    }
    return s;
  };
  // A bare horizontal-line frame, to show that such a widget counts as a divider too.
  auto *plain = new QFrame;
  plain->setFrameShape(QFrame::HLine);
  struct Case {
    std::vector<AppBottomSheetMenuEntry> entries;
    QString expected;
  };
  // A danger entry at the start gets no divider. A, B, D, E gets one before D and none between D
  // and E. A divider already in front of D is not doubled.
  const Case cases[] = {
      {{item("D", true)}, QStringLiteral("D")},
      {{item("A"), item("B"), item("D", true), item("E", true)}, QStringLiteral("AB|DE")},
      {{item("A"), AppBottomSheetMenuDivider{}, item("D", true)}, QStringLiteral("A|D")},
      {{item("A"), plain, item("B")}, QStringLiteral("A|B")},
  };
  for (const Case &c : cases) EXPECT_EQ(shape(_withDangerDividers(c.entries)), c.expected);
}

TEST(SheetMenu, InASheetItShowsRowsAndPicksByTap) {
  ThemedWindow w(Brightness::light, QSize(800, 600));
  // A menu as part of a sheet's content stays a list of rows.
  auto task = showAppBottomSheet<int>(&w.window, [](QWidget *) {
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    // The menu is a child of holder, not the root of the content, and that is what keeps this a
    // sheet.
    layout->addWidget(new AppBottomSheetMenu({entry(QStringLiteral("Copy"), 1), entry(QStringLiteral("Delete"), 9, true)}));
    return holder;
  });
  Route *route = Navigator::rootOf(&w.window)->top();
  ASSERT_TRUE(qobject_cast<_AdaptiveSheetRoute *>(route));
  EXPECT_FALSE(DesktopPopupMenuScope::isIn(route->findChild<AppBottomSheetMenu *>()));
  const QList<SheetMenuRow *> rows = route->findChildren<SheetMenuRow *>();
  ASSERT_EQ(rows.size(), 2);
  // The entries hold no divider; the one found was added because Delete is a danger entry.
  EXPECT_EQ(route->findChildren<AppBottomSheetMenuDividerView *>().size(), 1);
  QTest::mouseClick(rows[1], Qt::LeftButton);
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::optional<int>(9));
}

}  // namespace
}  // namespace frambo
