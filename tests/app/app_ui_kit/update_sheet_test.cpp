/*
 * Shows the update offer sheet, its notes block and the settings row as real widgets, drives them
 * with synthetic clicks and keys, and checks answers and geometry. Tests that show a sheet in a
 * window keep the pending result, wait for the sheet to appear, act on it or destroy its window,
 * and only then await the answer. Widgets are looked up by object name, so renaming one in the app
 * code makes these lookups return null. Geometry is read after events have been processed, because
 * layouts settle there.
 */
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/update_sheet.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "tests/support/await.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

// Filled by position, so the order must follow the fields of the struct; the header test reads
// back title, version and action.
const UpdateOfferTexts kTexts{QStringLiteral("New version available"), QStringLiteral("1.4.0 (41)"),
                              QStringLiteral("Released March 7, 2026"), QStringLiteral("What's new"),
                              QStringLiteral("Download")};

// Clicks and waits until the sheet has gone, so a click that does not
// close it fails the test instead of leaving its result pending.
bool clickAndWaitForClose(QWidget *sheet, QAbstractButton *button) {
  // Closing may delete the sheet; QPointer then turns null, where a raw pointer would dangle in
  // the wait below.
  QPointer<QWidget> watched(sheet);
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  return QTest::qWaitFor([&] { return !watched || !watched->isVisible(); }, 10000);
}

// Looks the sheet up again on each poll, since it may not exist yet when the show call returns.
// After 10 seconds it gives back whatever the last lookup found: null when there is no sheet,
// which callers assert on.
QWidget *waitForSheet(QWidget &window) {
  QWidget *sheet = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        sheet = window.findChild<QWidget *>(QStringLiteral("updateOfferSheet"));
        return sheet && sheet->isVisible();
      },
      10000);
  return sheet;
}

TEST(UpdateOfferSheet, OnlyTheActionAnswersTrue) {
  for (const char *closer : {"updateAction", "sheetClose"}) {
    testing::ThemedWindow host(Brightness::light, QSize(420, 640));
    auto result = showAppUpdateOfferSheet(&host.window, {QStringLiteral("Faster")}, kTexts);
    QWidget *sheet = waitForSheet(host.window);
    ASSERT_NE(sheet, nullptr) << closer;
    auto *button = sheet->findChild<QAbstractButton *>(QString::fromLatin1(closer));
    ASSERT_NE(button, nullptr) << closer;
    ASSERT_TRUE(clickAndWaitForClose(sheet, button)) << closer;
    // The QByteArray makes this a comparison of contents; two plain char pointers would compare
    // addresses. The action button expects true, the close button false.
    EXPECT_EQ(testing::await(std::move(result)), QByteArray(closer) == "updateAction") << closer;
  }
  // Enter takes the action, Escape closes.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    testing::ThemedWindow host(Brightness::light, QSize(420, 640));
    auto result = showAppUpdateOfferSheet(&host.window, {}, kTexts);
    QPointer<QWidget> sheet = waitForSheet(host.window);
    ASSERT_NE(sheet, nullptr);
    QTest::qWait(400);  // the opening transition
    // The key goes to the native window, not to the sheet, so it must find its way there as a real
    // key press would.
    QTest::keyClick(host.window.windowHandle(), key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 10000)) << key;
    EXPECT_EQ(testing::await(std::move(result)), key == Qt::Key_Return) << key;
  }
  // A sheet whose window goes away answers false too.
  auto *window = new testing::ThemedWindow(Brightness::light, QSize(420, 640));
  auto result = showAppUpdateOfferSheet(&window->window, {}, kTexts);
  ASSERT_NE(waitForSheet(window->window), nullptr);
  // Deleted only once the sheet has been seen, so the result is still pending on an open sheet
  // when its window is destroyed.
  delete window;
  EXPECT_FALSE(testing::await(std::move(result)));
}

TEST(UpdateOfferSheet, HeaderShowsTitleVersionAndIcon) {
  std::unique_ptr<QWidget> sheet(buildUpdateOfferSheet({}, kTexts));
  QStringList texts;
  for (QLabel *label : sheet->findChildren<QLabel *>()) texts << label->text();
  EXPECT_TRUE(texts.contains(kTexts.title));
  EXPECT_TRUE(texts.contains(kTexts.version));
  EXPECT_NE(sheet->findChild<QWidget *>(QStringLiteral("updateIcon")), nullptr);
  auto *action = sheet->findChild<QAbstractButton *>(QStringLiteral("updateAction"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), kTexts.action);
}

TEST(UpdateNotesBlock, ShowsWhatItIsGiven) {
  const std::optional<QString> none;
  const QString released = QStringLiteral("Released March 7, 2026");
  const QStringList notes{QStringLiteral("Faster capture"), QStringLiteral("Fewer clicks")};
  const struct {
    const char *name;
    std::optional<QString> releasedOn;
    QStringList notes;
    // Whether the heading is expected: it depends on the notes alone, so a release line without
    // notes gets none.
    bool label;
  } cases[] = {
      {"both", released, notes, true},
      {"notes only", none, notes, true},
      {"release line only", released, {}, false},
      {"neither", none, {}, false},
  };
  for (const auto &c : cases) {
    testing::ThemedWindow host(Brightness::light, QSize(360, 400));
    auto *block = new UpdateNotesBlock(c.releasedOn, QStringLiteral("What's new"), c.notes, &host.window);
    block->setFixedWidth(320);
    block->adjustSize();
    block->show();
    // Lets pending layout work run; the positions and heights checked below could otherwise be
    // stale.
    QCoreApplication::processEvents();
    auto *releasedLabel = block->findChild<QLabel *>(QStringLiteral("releasedOn"));
    auto *label = block->findChild<QLabel *>(QStringLiteral("whatsNew"));
    EXPECT_EQ(releasedLabel != nullptr, c.releasedOn.has_value()) << c.name;
    EXPECT_EQ(label != nullptr, c.label) << c.name;
    EXPECT_EQ(block->findChildren<QLabel *>(QStringLiteral("noteLine")).size(), c.notes.size()) << c.name;
    EXPECT_EQ(block->isEmpty(), !c.releasedOn && c.notes.isEmpty()) << c.name;
    if (block->isEmpty()) {
      EXPECT_EQ(block->height(), 0) << c.name;
    }
    if (label && !releasedLabel) {
      EXPECT_EQ(label->y(), 0) << c.name << ": no gap above the label";
    }
    if (label && releasedLabel) {
      // QRect's bottom() is the last row inside, so this demands a real gap: a release line at y 0
      // and 16 high has bottom 15, and the heading must start at 17 or lower.
      EXPECT_GT(label->y(), releasedLabel->geometry().bottom() + 1) << c.name;
    }
  }
}

TEST(UpdateNotesBlock, BulletsStandLevelWithTheFirstRowOfWrappedLines) {
  testing::ThemedWindow host(Brightness::light, QSize(300, 400));
  const QString longLine = QStringLiteral("A note long enough to wrap over several rows in a narrow sheet body");
  auto *block = new UpdateNotesBlock(std::nullopt, QStringLiteral("What's new"), {longLine}, &host.window);
  block->setFixedWidth(200);
  block->adjustSize();
  block->show();
  QCoreApplication::processEvents();
  auto *bullet = block->findChild<QLabel *>(QStringLiteral("noteBullet"));
  auto *line = block->findChild<QLabel *>(QStringLiteral("noteLine"));
  ASSERT_TRUE(bullet && line);
  // Guards the checks that follow: with a line of a single row, level tops would prove nothing
  // about wrapping.
  EXPECT_GE(line->height(), 2 * bullet->height()) << "the line wraps";
  EXPECT_EQ(bullet->y(), line->y());
  EXPECT_GT(line->x(), bullet->geometry().right());
  EXPECT_LE(line->geometry().right(), block->width());
}

TEST(UpdateOfferSheet, ALongListScrollsBetweenTheFixedHeaderAndButton) {
  testing::ThemedWindow host(Brightness::light, QSize(420, 600));
  QStringList notes;
  // Even at 8 pixels a row, 80 notes need 640 pixels, more than the whole 600 pixel window, so the
  // list has to scroll.
  for (int i = 1; i <= 80; ++i) notes << QStringLiteral("Change number %1").arg(i);
  auto result = showAppUpdateOfferSheet(&host.window, notes, kTexts);
  QWidget *sheet = waitForSheet(host.window);
  ASSERT_NE(sheet, nullptr);
  QTest::qWait(400);  // the opening animation
  auto *scroll = sheet->findChild<QScrollArea *>(QStringLiteral("sheetScroll"));
  ASSERT_NE(scroll, nullptr);
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  // The sheet may take 85% of the window height, here 510 pixels, plus one for rounding.
  EXPECT_LE(sheet->height(), int(0.85 * 600) + 1);
  auto *action = sheet->findChild<QAbstractButton *>(QStringLiteral("updateAction"));
  ASSERT_NE(action, nullptr);
  // Mapped into the sheet's coordinates, because a widget's own geometry is relative to its direct
  // parent, which may be nested deeper.
  const QRect inSheet(action->mapTo(sheet, QPoint()), action->size());
  EXPECT_TRUE(sheet->rect().contains(inSheet)) << "the button stays on the sheet";
  // The button must start below the last row of the scroll area: for one at y 80 and 350 high that
  // row is 429, so 430 is the first position allowed.
  EXPECT_GT(action->mapTo(sheet, QPoint()).y(), scroll->mapTo(sheet, QPoint()).y() + scroll->height() - 1);
  ASSERT_TRUE(clickAndWaitForClose(sheet, action));
  EXPECT_TRUE(testing::await(std::move(result)));
}

TEST(UpdateAvailableRow, ATapAnywhereRunsItsAction) {
  testing::ThemedWindow host(Brightness::light, QSize(360, 200));
  int taps = 0;
  const QString subtitle = QStringLiteral("1.4.0 (41) with a subtitle long enough to need more than two lines in "
                                          "this narrow row, so that it is cut with an ellipsis at the end");
  auto *row = new UpdateAvailableRow(QStringLiteral("New version available"), subtitle, [&] { ++taps; }, &host.window);
  // No layout places the row here, so its height is asked for at the same width it is given.
  row->setGeometry(0, 0, 300, row->heightForWidth(300));
  row->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(row->row()->options().icon, QStringLiteral("system_update"));
  EXPECT_TRUE(row->row()->options().showChevron);
  auto *dot = row->findChild<QWidget *>(QStringLiteral("updateDot"));
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->size(), QSize(8, 8));
  EXPECT_GT(dot->geometry().left(), row->row()->subtitleRect().right()) << "the dot trails the texts";
  EXPECT_LT(dot->mapTo(row, QPoint()).x(), row->row()->endIconRect().left()) << "and stands before the chevron";
  EXPECT_EQ(row->row()->subtitleLines(), 2);
  // Together with the line count this shows that the text was cut at two lines, not that it
  // happened to fit.
  EXPECT_TRUE(row->row()->subtitleElided());
  for (const QPoint at : {QPoint(10, row->height() / 2), QPoint(290, row->height() / 2)}) {
    // QTest delivers a click straight to the widget it is given, so the child under the point is
    // looked up first, as a real click would find it. The points lie 10 pixels from either end of
    // the 300 pixel row.
    QWidget *target = row->childAt(at);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(row, at));
  }
  // Exactly two: each click runs the action once, even if it lands on a nested child.
  EXPECT_EQ(taps, 2);
}

}  // namespace
}  // namespace frambo
