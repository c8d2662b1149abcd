// The ready-made sheets: their layout rules and their answers.
#include "app/app_ui_kit/buttons.h"
#include "app/app_ui_kit/multi_toggle_sheet.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/sheets.h"
#include "app/app_ui_kit/single_choice_sheet.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "tests/support/await.h"
#include "toolkit/nav/navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::ThemedWindow;

// Opens the ready-made sheets in a themed window, works their controls and compares the awaited
// answer. Each show function returns a task at once, and the sheet it opened is then found as a
// child of the root navigator's top route, which topOf returns. A choice or a confirm ends the
// task with a value, while closing in another way ends it with nullopt. Since the task ends with
// the sheet, the tests click or pop before they await, and they look the sheet up again after
// opening another.
Route *topOf(QWidget &w) { return Navigator::rootOf(&w)->top(); }

// The title is centred when there is an icon. The message is centred when there is an icon but no
// title, so that it stands in for the title below the icon.
TEST(ConfirmSheet, TitleAndMessageAreCentredByTheIconRule) {
  struct Case {
    const char *what;
    QString icon, title;
    bool titleCentred, messageCentred;
  };
  const Case cases[] = {
      {"icon and title", QStringLiteral("warning"), QStringLiteral("Discard?"), true, false},
      {"icon, no title", QStringLiteral("warning"), QString(), false, true},
      {"title, no icon", QString(), QStringLiteral("Discard?"), false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ThemedWindow w(Brightness::light, QSize(800, 600));
    auto task = showAppConfirmBottomSheet(&w.window, QStringLiteral("Keep"), QStringLiteral("Discard"),
                                          {.icon = c.icon, .message = QStringLiteral("The marks go."), .title = c.title});
    Route *route = topOf(w.window);
    auto *title = route->findChild<QLabel *>(QStringLiteral("sheetTitle"));
    auto *message = route->findChild<QLabel *>(QStringLiteral("sheetMessage"));
    ASSERT_NE(message, nullptr);
    // Empty strings must leave the icon and the title out altogether, not create blank widgets.
    EXPECT_EQ(route->findChild<AppBottomSheetInfoIcon *>() != nullptr, !c.icon.isEmpty());
    EXPECT_EQ(title != nullptr, !c.title.isEmpty());
    // The second case has no title label, so the alignment is read where one exists.
    if (title) EXPECT_EQ(bool(title->alignment() & Qt::AlignHCenter), c.titleCentred);
    EXPECT_EQ(bool(message->alignment() & Qt::AlignHCenter), c.messageCentred);
    route->pop();
    frambo::testing::await(std::move(task));
  }
}

// The answer has three states: a dismissal gives nullopt, which a caller can tell from the false
// of the secondary button.
TEST(ConfirmSheet, ButtonsAnswerTrueOrFalseAClickOutsideNone) {
  for (const char *how : {"primary", "secondary", "outside"}) {
    SCOPED_TRACE(how);
    ThemedWindow w(Brightness::light, QSize(800, 600));
    auto task = showAppConfirmBottomSheet(&w.window, QStringLiteral("Keep"), QStringLiteral("Discard"),
                                          {.anchor = SheetAnchor::centeredAt({200, 200}), .title = QStringLiteral("Discard?")});
    Route *route = topOf(w.window);
    // Clicks are aimed at window positions, which are settled once the sheet has finished opening.
    ASSERT_TRUE(QTest::qWaitFor([&] { return route->hasOpened(); }, 5000));
    const QString which = QString::fromLatin1(how);
    // Near the bottom right corner of the 800 x 600 window, far from a sheet anchored round (200,
    // 200). The button cases overwrite it.
    QPoint at(790, 590);
    if (which != QStringLiteral("outside")) {
      auto *button = route->findChild<KitButton *>(which == QStringLiteral("primary") ? QStringLiteral("sheetPrimary")
                                                                                     : QStringLiteral("sheetSecondary"));
      at = button->mapTo(&w.window, button->rect().center());
    }
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, at);
    const std::optional<bool> expected =
        which == QStringLiteral("primary") ? std::optional(true)
                                           : which == QStringLiteral("secondary") ? std::optional(false) : std::nullopt;
    EXPECT_EQ(frambo::testing::await(std::move(task)), expected);
  }
}

TEST(SingleChoiceSheet, ChecksOnlyTheSelectedOptionAndAnswersTheTappedValue) {
  ThemedWindow w(Brightness::light, QSize(500, 600));
  // Each option pairs the label shown with the value returned, so the answer is "system" and not
  // "System".
  const std::vector<SheetOption<QString>> options{{QStringLiteral("Light"), QStringLiteral("light")},
                                                  {QStringLiteral("Dark"), QStringLiteral("dark")},
                                                  {QStringLiteral("System"), QStringLiteral("system")}};
  auto task = showSingleChoiceSheet<QString>(&w.window, options, QStringLiteral("dark"), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return topOf(w.window)->hasOpened(); }, 5000));
  auto *sheet = topOf(w.window)->findChild<_SingleChoiceSheet *>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_GT(sheet->rows()[2]->height(), 0);
  EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("sheetTitle")), nullptr);  // empty title: no line
  ASSERT_EQ(sheet->rows().size(), 3);
  EXPECT_FALSE(sheet->rows()[0]->isChecked_());
  EXPECT_TRUE(sheet->rows()[1]->isChecked_());
  EXPECT_FALSE(sheet->rows()[2]->isChecked_());
  // Tapping an option is enough: the sheet closes and answers without a confirm step.
  QTest::mouseClick(sheet->rows()[2], Qt::LeftButton);
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::optional<QString>(QStringLiteral("system")));

  // The value "sepia" is not among the options. No row may be checked then, rather than falling
  // back to the first.
  auto none = showSingleChoiceSheet<QString>(&w.window, options, QStringLiteral("sepia"), QStringLiteral("Theme"));
  sheet = topOf(w.window)->findChild<_SingleChoiceSheet *>();
  EXPECT_NE(sheet->findChild<QLabel *>(QStringLiteral("sheetTitle")), nullptr);
  for (ChoiceRow *row : sheet->rows()) EXPECT_FALSE(row->isChecked_());
  topOf(w.window)->pop();
  EXPECT_EQ(frambo::testing::await(std::move(none)), std::nullopt);
}

TEST(MultiToggleSheet, TheAllRowSwitchesEverythingAndOnlyConfirmAnswers) {
  ThemedWindow w(Brightness::light, QSize(500, 700));
  const std::vector<SheetOption<int>> options{{QStringLiteral("Info"), 1}, {QStringLiteral("Warning"), 2},
                                              {QStringLiteral("Error"), 3}};
  // All three values in another order than the options: being fully selected must depend on
  // membership, not on order.
  const std::vector<int> selected{3, 1, 2};
  auto task = showMultiToggleSheet<int>(&w.window, QStringLiteral("All"), options, selected, QStringLiteral("Levels"));
  auto *sheet = topOf(w.window)->findChild<_MultiToggleSheet *>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->allSwitch()->value());
  sheet->allSwitch()->click();  // all on: everything off
  EXPECT_FALSE(sheet->allSwitch()->value());
  for (SettingsSwitch *s : sheet->switches()) EXPECT_FALSE(s->value());
  // One of three switched on by hand leaves the "All" switch off, since it shows whether every
  // option is on.
  sheet->switches()[1]->click();
  EXPECT_TRUE(sheet->switches()[1]->value());
  EXPECT_FALSE(sheet->allSwitch()->value());
  sheet->allSwitch()->click();  // one off: everything on
  for (SettingsSwitch *s : sheet->switches()) EXPECT_TRUE(s->value());
  // Everything was on, so turning off the first option, value 1, leaves 2 and 3. The answer
  // follows the order of the options, not the 3, 1, 2 passed in.
  sheet->switches()[0]->click();
  sheet->titleBar()->confirmButton()->click();
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::optional<std::vector<int>>({2, 3}));

  auto dropped = showMultiToggleSheet<int>(&w.window, QStringLiteral("All"), options, {2}, QStringLiteral("Levels"));
  sheet = topOf(w.window)->findChild<_MultiToggleSheet *>();
  // Confirming now would have answered 1 and 2; the close button must drop the change and give no
  // answer.
  sheet->switches()[0]->click();
  sheet->titleBar()->closeButton()->click();
  EXPECT_EQ(frambo::testing::await(std::move(dropped)), std::nullopt);
}

TEST(SheetTitleBar, InANestedSheetTheCloseButtonGoesUnlessThereIsAConfirm) {
  ThemedWindow w(Brightness::light, QSize(800, 600));
  // This button is the content of the outer sheet, so sheets opened from it count as nested.
  auto *more = new QPushButton(QStringLiteral("More"));
  auto outer = showAppBottomSheet<int>(&w.window, [more](QWidget *) { return more; });
  SheetTitleBar *plain = nullptr;
  // The builder stores its title bar in the captured pointer. It has run by the time the call
  // returns, which the assertion below relies on.
  auto nested = showAppBottomSheet<int>(more, [&plain](QWidget *) { return plain = new SheetTitleBar(QStringLiteral("Plain")); });
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->closeButton()->isVisible());
  SheetTitleBar *confirmed = nullptr;
  // The extra arguments give this bar a confirm button. Its close button must then stay, so that
  // the user can leave without confirming.
  auto second = showAppBottomSheet<int>(more, [&confirmed](QWidget *) {
    return confirmed = new SheetTitleBar(QStringLiteral("Pick"), QStringLiteral("one"), QStringLiteral("check"), [] {});
  });
  EXPECT_TRUE(confirmed->closeButton()->isVisible());
  EXPECT_TRUE(confirmed->confirmButton()->isVisible());
  // A 44 x 44 square flush with the top right corner.
  EXPECT_EQ(confirmed->confirmButton()->geometry(), QRect(confirmed->width() - 44, 0, 44, 44));
  // One pop of the root navigator's top route takes the nested sheets with it, so all three tasks
  // can be awaited afterwards.
  Navigator::rootOf(&w.window)->top()->pop();
  frambo::testing::await(std::move(outer));
  EXPECT_EQ(frambo::testing::await(std::move(nested)), std::nullopt);
  EXPECT_EQ(frambo::testing::await(std::move(second)), std::nullopt);
}

}  // namespace
}  // namespace frambo
