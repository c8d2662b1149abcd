// Enter and Escape on sheets: the newest sheet with a main answer takes
// them, unless a text field, a covering route or a nested sheet with its own
// main answer has them.
#include "app/app_ui_kit/buttons.h"
#include "app/app_ui_kit/popup_menu.h"
#include "app/app_ui_kit/primary_action_shortcuts.h"
#include "app/app_ui_kit/sheet_route.h"
#include "app/app_ui_kit/sheets.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "tests/support/await.h"
#include "toolkit/nav/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::ThemedWindow;

// Drives confirm, info and popup sheets with synthetic key presses and checks which answer comes
// back. The tests open a sheet on a fresh 800x600 window, send the key to the native window rather
// than to a chosen widget, then await the task the sheet returned. Focus and route stacking
// therefore decide who gets the key. The depth counts routes on the window's root navigator; a
// sheet nested inside another one lives on its host's navigator and does not add to it.
struct KeyWindow : ThemedWindow {
  KeyWindow() : ThemedWindow(Brightness::light, QSize(800, 600)) {}
  // Through the window, as the X server delivers keys.
  void press(int key) { QTest::keyClick(window.windowHandle(), Qt::Key(key)); }
  Route *top() { return Navigator::rootOf(&window)->top(); }
  int depth() { return int(Navigator::rootOf(&window)->routes().size()); }
};

// The context decides where the sheet lands: the window puts it on the root navigator, a widget
// inside an open sheet nests it there. Discard answers true, Cancel false, and a dismissal that
// uses neither gives nullopt. Options are taken by value so that an empty title can be filled in
// without touching the caller's copy.
QCoro::Task<std::optional<bool>> confirm(QWidget *context, ConfirmSheetOptions options = {}) {
  options.title = options.title.isEmpty() ? QStringLiteral("Discard?") : options.title;
  return showAppConfirmBottomSheet(context, QStringLiteral("Cancel"), QStringLiteral("Discard"), options);
}

TEST(PrimaryActionShortcuts, EnterAnswersTrueEscapeFalseWithoutAClickFirst) {
  // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both need a
  // round. A fresh window per round keeps one answer from affecting the next.
  for (const auto &[key, expected] : {std::pair{int(Qt::Key_Return), true}, std::pair{int(Qt::Key_Enter), true},
                                      std::pair{int(Qt::Key_Escape), false}}) {
    KeyWindow w;
    // A QCoro task starts running when it is called, so the sheet is already on the navigator when
    // the key is pressed.
    auto task = confirm(&w.window);
    w.press(key);
    EXPECT_EQ(frambo::testing::await(std::move(task)), std::optional<bool>(expected)) << key;
  }
}

TEST(PrimaryActionShortcuts, KeyRepeatsAndOtherKeysDoNothing) {
  KeyWindow w;
  auto task = confirm(&w.window);
  // The last argument marks the event as an auto-repeat. A key still held down from before the
  // sheet opened arrives like this and must not confirm it.
  QTest::simulateEvent(w.window.windowHandle(), true, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
  QTest::simulateEvent(w.window.windowHandle(), false, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
  w.press(Qt::Key_A);
  w.press(Qt::Key_Space);
  EXPECT_EQ(w.depth(), 1);
  // A real press still answers after the ignored ones, which shows that they did not use up or
  // disable the shortcut.
  w.press(Qt::Key_Return);
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::optional<bool>(true));
  EXPECT_EQ(w.depth(), 0);
}

TEST(PrimaryActionShortcuts, ATextFieldWithTheCaretKeepsEnterAndEscape) {
  KeyWindow w;
  auto *field = new QLineEdit;
  int returns = 0;
  // Counts the field's own Enter handling, so the test can tell "the field got the key" from
  // "nobody got it".
  QObject::connect(field, &QLineEdit::returnPressed, [&] { ++returns; });
  ConfirmSheetOptions options;
  options.content = field;
  auto task = confirm(&w.window, options);
  // The caret has to be in the field for this case; the typed "a" below confirms that keys really
  // arrive there.
  field->setFocus();
  w.press(Qt::Key_A);
  w.press(Qt::Key_Return);
  EXPECT_EQ(field->text(), QStringLiteral("a"));
  EXPECT_EQ(returns, 1);
  EXPECT_EQ(w.depth(), 1);
  // Escape is not the sheet's cancel either: the route's own dismissal
  // answers none.
  w.press(Qt::Key_Escape);
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::nullopt);
}

TEST(PrimaryActionShortcuts, OnlyTheNewerOfTwoStackedSheetsReacts) {
  KeyWindow w;
  auto older = confirm(&w.window);
  auto newer = confirm(&w.window, {.title = QStringLiteral("Second")});
  w.press(Qt::Key_Escape);
  // The newer sheet is awaited first because the older one must still be open: one Escape gives
  // one answer, and the depth drops from 2 to 1, not to 0.
  EXPECT_EQ(frambo::testing::await(std::move(newer)), std::optional<bool>(false));
  EXPECT_EQ(w.depth(), 1);
  w.press(Qt::Key_Return);
  EXPECT_EQ(frambo::testing::await(std::move(older)), std::optional<bool>(true));
}

TEST(PrimaryActionShortcuts, APopupAboveTheSheetKeepsTheKeysFromIt) {
  KeyWindow w;
  auto sheet = confirm(&w.window);
  auto menu = showAppBottomSheet<int>(&w.window, [](QWidget *) {
    return new AppBottomSheetMenu({AppBottomSheetMenuItem{QStringLiteral("content_copy"), QStringLiteral("Copy"),
                                                          [](QWidget *from) { closeSheet(from, 1); }}});
  });
  // Menu content makes the same call open a popup route instead of a sheet. Without this check the
  // test could pass on two plain stacked sheets.
  ASSERT_TRUE(qobject_cast<PopupMenuRoute *>(w.top()));
  w.press(Qt::Key_Return);  // nothing highlighted in the menu
  EXPECT_EQ(w.depth(), 2);
  w.press(Qt::Key_Escape);  // closes the popup only
  EXPECT_EQ(frambo::testing::await(std::move(menu)), std::nullopt);
  EXPECT_EQ(w.depth(), 1);
  w.press(Qt::Key_Escape);
  EXPECT_EQ(frambo::testing::await(std::move(sheet)), std::optional<bool>(false));
}

TEST(PrimaryActionShortcuts, EnterOnATabbedToButtonRunsThatButton) {
  KeyWindow w;
  auto task = confirm(&w.window);
  auto *route = w.top();
  auto *cancel = route->findChild<SecondaryButton *>(QStringLiteral("sheetSecondary"));
  ASSERT_NE(cancel, nullptr);
  // With focus on Cancel, Enter must answer false. The sheet's main answer would be true, so the
  // result tells which of the two ran.
  cancel->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(w.window.focusWidget(), cancel);
  w.press(Qt::Key_Return);
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::optional<bool>(false));
}

TEST(PrimaryActionShortcuts, ANestedSheetWithoutShortcutsLeavesTheKeysToTheOuterSheet) {
  for (const auto &[key, expected] : {std::pair{int(Qt::Key_Return), true}, std::pair{int(Qt::Key_Escape), false}}) {
    KeyWindow w;
    auto *more = new QPushButton(QStringLiteral("More"));
    // Keeps the button from taking the focus, since a focused button would claim Enter for itself
    // and the outer sheet's shortcut would not be tested.
    more->setFocusPolicy(Qt::NoFocus);
    ConfirmSheetOptions options;
    options.content = more;
    auto outer = confirm(&w.window, options);
    // QPointer turns null when the route is destroyed, which lets the test watch for the deletion
    // without touching a dangling pointer.
    QPointer<_AdaptiveSheetRoute> route = qobject_cast<_AdaptiveSheetRoute *>(w.top());
    auto nested = showAppBottomSheet<int>(more, [](QWidget *) { return new QLabel(QStringLiteral("Details")); });
    ASSERT_TRUE(route->host()->nestedOpen());
    QPointer<Route> inner = route->host()->nestedNavigator()->top();
    // One press, one answer: the outer sheet's, and the nested one goes with it.
    w.press(key);
    EXPECT_EQ(frambo::testing::await(std::move(outer)), std::optional<bool>(expected)) << key;
    // The answer arrives before the route object is gone, so its deletion is waited for. The
    // nested route is then checked without another wait: it must not outlive its host.
    ASSERT_TRUE(QTest::qWaitFor([&] { return route.isNull(); }, 5000)) << "outer route kept";
    ASSERT_TRUE(inner.isNull());
    EXPECT_EQ(frambo::testing::await(std::move(nested)), std::nullopt);
    EXPECT_EQ(w.depth(), 0);
  }
}

TEST(PrimaryActionShortcuts, EnterOnAButtonTabbedToInANestedSheetRunsThatButton) {
  KeyWindow w;
  auto *more = new QPushButton(QStringLiteral("More"));
  ConfirmSheetOptions options;
  options.content = more;
  auto outer = confirm(&w.window, options);
  auto *route = qobject_cast<_AdaptiveSheetRoute *>(w.top());
  QPointer<QPushButton> pick;
  auto nested = showAppBottomSheet<int>(more, [&pick](QWidget *) {
    pick = new QPushButton(QStringLiteral("Pick"));
    // The button is also the connection's context object, so the connection ends with it. The
    // answer 7 can come from nowhere but this click.
    QObject::connect(pick, &QPushButton::clicked, pick, [b = pick.data()] { closeSheet(b, 7); });
    return pick.data();
  });
  ASSERT_TRUE(pick);
  pick->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(w.window.focusWidget(), pick.data());
  w.press(Qt::Key_Return);
  EXPECT_EQ(frambo::testing::await(std::move(nested)), std::optional<int>(7));
  // The Enter that ran the nested button must not confirm the outer sheet as well; the Escape that
  // follows needs it still open.
  EXPECT_TRUE(route->isActive());
  w.press(Qt::Key_Escape);
  EXPECT_EQ(frambo::testing::await(std::move(outer)), std::optional<bool>(false));
}

TEST(PrimaryActionShortcuts, ANestedSheetWithShortcutsTakesTheKeysAndGivesThemBack) {
  KeyWindow w;
  auto *more = new QPushButton(QStringLiteral("More"));
  ConfirmSheetOptions options;
  options.content = more;
  auto outer = confirm(&w.window, options);
  // Opened from a button inside the outer sheet, so this one nests in it and the root depth stays
  // 1 throughout.
  auto inner = confirm(more, {.title = QStringLiteral("Sure?")});
  w.press(Qt::Key_Return);
  EXPECT_EQ(frambo::testing::await(std::move(inner)), std::optional<bool>(true));
  EXPECT_EQ(w.depth(), 1);
  w.press(Qt::Key_Return);
  EXPECT_EQ(frambo::testing::await(std::move(outer)), std::optional<bool>(true));
}

TEST(PrimaryActionShortcuts, InfoSheetClosesOnEitherKey) {
  for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
    KeyWindow w;
    auto task = showInfoBottomSheet(&w.window, QStringLiteral("OK"), QStringLiteral("Up to date"));
    EXPECT_EQ(w.depth(), 1);
    w.press(key);
    // The info sheet has no yes or no to compare, so the check is that the task finishes and the
    // route leaves the navigator.
    frambo::testing::await(std::move(task));
    EXPECT_EQ(w.depth(), 0);
  }
}

}  // namespace
}  // namespace frambo
