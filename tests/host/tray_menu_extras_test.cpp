/*
 * Checks how shortcuts and badges, sent as channel values and keyed by item label, end up on the
 * tray's menus. The first tests cover parsing and key conversion without a menu. The fixture tests
 * then load the extras in SetUp, build a menu and look at its items, since the extras must be in
 * place before an item is added. The last tests check the size, colours and layout of the badged
 * row itself.
 */
#include "host/badged_menu_item_view.h"
#include "host/tray_menu_extras.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWidgetAction>
#include <gtest/gtest.h>

// The tray's context menus are recognised by their class name alone.
namespace trayplugin {
// Q_OBJECT gives the class its own meta-object, so its class name reads trayplugin::TrayMenu;
// without it the meta-object would be QMenu's. This is also why the .moc file is included at the
// end.
class TrayMenu : public QMenu {
  Q_OBJECT
};
}  // namespace trayplugin

namespace frambo {
namespace {

// Builds one shortcut entry. A null `modifiers` leaves the field out altogether, so "Plain" tests
// a missing field and not a null one.
ChannelValue item(const char *label, ChannelValue key, ChannelValue modifiers = {}) {
  ChannelValue::Map m{{QStringLiteral("label"), QString::fromUtf8(label)}, {QStringLiteral("key"), key}};
  if (!modifiers.isNull()) m.insert(QStringLiteral("modifiers"), modifiers);
  return m;
}

TEST(TrayShortcutsUpdate, KeepsWellFormedEntriesTheLaterOfTwoLabelsWins) {
  TrayMenuExtras extras;
  // Ten entries leave five labels. Dropped are the empty key, the numeric key, the numeric label
  // and the value that is not a map; the two "Capture" entries share one label.
  extras.update({item("Capture", "s", ChannelValue::List{"meta", "shift"}),
                 item("Capture", "c", ChannelValue::List{"control", "alt"}),
                 item("Plain", "p"),
                 item("Unknown", "u", ChannelValue::List{"Meta", "cmd"}),
                 item("Mixed", "m", ChannelValue::List{"meta", 3}),
                 item("NotAList", "n", "meta"),
                 item("Empty", ""),
                 item("NoKey", 5),
                 ChannelValue::Map{{QStringLiteral("label"), 1}, {QStringLiteral("key"), "x"}},
                 "not a map"},
                {});
  const auto &by = extras.byLabel();
  EXPECT_EQ(by.size(), 5);
  EXPECT_EQ(by.value(QStringLiteral("Capture")).key, QStringLiteral("c"));
  // Control and alt from the second entry alone: the later entry replaces the earlier one, and
  // meta and shift are not merged in.
  EXPECT_EQ(by.value(QStringLiteral("Capture")).mask, quint64(0x40000 | 0x80000));
  // Bad modifiers cost an entry its mask but not its place. In "Mixed" the valid "meta" is lost
  // too, because the list also holds a number.
  for (const char *noModifiers : {"Plain", "Unknown", "Mixed", "NotAList"}) {
    ASSERT_TRUE(by.contains(QString::fromLatin1(noModifiers))) << noModifiers;
    EXPECT_EQ(by.value(QString::fromLatin1(noModifiers)).mask, 0u) << noModifiers;
  }
  extras.update({}, {});
  EXPECT_TRUE(extras.byLabel().isEmpty()) << "labels no longer listed lose their shortcut";
}

// The mask bits map as 0x100000 to META, 0x20000 to SHIFT, 0x40000 to CTRL and 0x80000 to ALT.
// Private-use characters such as 0xF705 stand for function and arrow keys, and a key of two
// characters gives an empty sequence.
TEST(TrayShortcutsUpdate, KeyEquivalentsBecomeKeySequences) {
  const struct {
    QString key;
    quint64 mask;
    QKeySequence expected;
  } cases[] = {
      {QStringLiteral("s"), 0x100000 | 0x20000, QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_S)},
      {QStringLiteral("4"), 0x40000, QKeySequence(Qt::CTRL | Qt::Key_4)},
      {QString(QChar(0xF705)), 0x80000, QKeySequence(Qt::ALT | Qt::Key_F2)},
      {QString(QChar(0xF700)), 0, QKeySequence(Qt::Key_Up)},
      {QString(QChar(0x1B)), 0, QKeySequence(Qt::Key_Escape)},
      {QStringLiteral("ab"), 0, QKeySequence()},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TrayMenuExtras::keySequence({c.key, c.mask}), c.expected) << c.key.toStdString();
}

class TrayMenuTest : public ::testing::Test {
 protected:
  TrayMenuExtras extras;
  void SetUp() override {
    extras.update({item("Capture", "s", ChannelValue::List{"meta", "shift"}), item("Settings", ",")},
                  {{QStringLiteral("Settings"), QStringLiteral("1")}, {QStringLiteral("Update"), QString()}});
  }
  // Finds the badged row by title. A plain QAction fails the first cast, so an item without a
  // badge gives nullptr, just like a title that is not in the menu.
  static BadgedMenuItemView *viewOf(QMenu &menu, const QString &title) {
    for (QAction *a : menu.actions()) {
      auto *wa = qobject_cast<QWidgetAction *>(a);
      if (wa && wa->text() == title) return qobject_cast<BadgedMenuItemView *>(wa->defaultWidget());
    }
    return nullptr;
  }
};

TEST_F(TrayMenuTest, TrayMenuItemsGetKeyEquivalentsAndBadgesOtherMenusStayPlain) {
  trayplugin::TrayMenu tray;
  QAction *capture = tray.addAction(QStringLiteral("Capture"));
  tray.addAction(QStringLiteral("Settings"));
  tray.addAction(QStringLiteral("Quit"));
  EXPECT_EQ(capture->shortcut(), QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_S));
  ASSERT_EQ(tray.actions().size(), 3);
  // The row is a QWidgetAction, a different object from the QAction that addAction returned. It
  // takes that action's position, so the count stays at three.
  EXPECT_EQ(tray.actions().at(1)->text(), QStringLiteral("Settings")) << "the badged item keeps its place";
  ASSERT_NE(viewOf(tray, QStringLiteral("Settings")), nullptr);
  EXPECT_EQ(viewOf(tray, QStringLiteral("Quit")), nullptr);

  QMenu other;
  QAction *plain = other.addAction(QStringLiteral("Capture"));
  other.addAction(QStringLiteral("Settings"));
  EXPECT_TRUE(plain->shortcut().isEmpty());
  EXPECT_EQ(viewOf(other, QStringLiteral("Settings")), nullptr);
}

TEST_F(TrayMenuTest, AClickClosesTheMenuThenRunsTheActionOnceAndDisabledItemsIgnoreClicks) {
  trayplugin::TrayMenu tray;
  QAction *settings = tray.addAction(QStringLiteral("Settings"));
  // Spies on the action the caller got from addAction, not on the widget action shown in the menu:
  // callers connect to the former, so a click on the row has to reach it.
  QSignalSpy triggered(settings, &QAction::triggered);
  tray.popup(QPoint(10, 10));
  BadgedMenuItemView *view = viewOf(tray, QStringLiteral("Settings"));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray));
  QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
  EXPECT_FALSE(tray.isVisible());
  EXPECT_EQ(triggered.count(), 0) << "the action waits until the menu has closed";
  // Runs the event loop so that the deferred trigger can arrive; the count of 0 above was read
  // before any events were processed.
  QTest::qWait(20);
  EXPECT_EQ(triggered.count(), 1);

  // Disables the caller's action after the row was made; the menu's own action has to pick up the
  // change.
  settings->setEnabled(false);
  tray.popup(QPoint(10, 10));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray));
  QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
  QTest::qWait(20);
  EXPECT_EQ(triggered.count(), 1);
  EXPECT_FALSE(tray.actions().at(0)->isEnabled()) << "the badged item follows the item's state";
  tray.close();
}

TEST_F(TrayMenuTest, TheKeyboardHighlightsABadgedItemAndEnterRunsItsActionOnce) {
  trayplugin::TrayMenu tray;
  QAction *capture = tray.addAction(QStringLiteral("Capture"));
  QAction *settings = tray.addAction(QStringLiteral("Settings"));
  QSignalSpy captured(capture, &QAction::triggered);
  QSignalSpy triggered(settings, &QAction::triggered);
  BadgedMenuItemView *view = viewOf(tray, QStringLiteral("Settings"));
  ASSERT_NE(view, nullptr);
  tray.popup(QPoint(10, 10));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray));
  const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
  // Reads one pixel at half the width, two rows below the top edge, which is meant to hit
  // background rather than text. Comparing it with the palette's highlight shows that the row
  // really paints the selection and does not just report it.
  const auto painted = [&] {
    const QImage image = view->grab().toImage();
    return QColor(image.pixel(image.width() / 2, 2)) == highlight;
  };
  EXPECT_FALSE(view->highlighted());
  // Presses Down until the badged item is active, without assuming where the first press lands;
  // the limit of three keeps a failure from looping forever.
  for (int i = 0; i < 3 && tray.activeAction() != tray.actions().at(1); ++i) QTest::keyClick(&tray, Qt::Key_Down);
  ASSERT_EQ(tray.activeAction(), tray.actions().at(1));
  EXPECT_TRUE(view->highlighted());
  EXPECT_TRUE(painted()) << "the selection shows behind the title";
  QTest::keyClick(&tray, Qt::Key_Up);
  EXPECT_FALSE(view->highlighted());
  // Up moved the selection off the badged row, so Down has to bring it back before Return is
  // pressed.
  QTest::keyClick(&tray, Qt::Key_Down);
  QTest::keyClick(&tray, Qt::Key_Return);
  EXPECT_FALSE(tray.isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return triggered.count() == 1; }, 2000));
  // The wait above ends at the first trigger; this one gives a second, unwanted trigger time to
  // show up.
  QTest::qWait(20);
  EXPECT_EQ(triggered.count(), 1);
  EXPECT_EQ(captured.count(), 0);
}

TEST_F(TrayMenuTest, ALaterUpdateWithoutBadgesLeavesNewMenusPlain) {
  extras.update({}, {});
  trayplugin::TrayMenu tray;
  tray.addAction(QStringLiteral("Settings"));
  EXPECT_EQ(viewOf(tray, QStringLiteral("Settings")), nullptr);
  EXPECT_EQ(tray.actions().size(), 1);
}

TEST(BadgedMenuItemView, PillIsARedRoundedBarAroundItsText) {
  const QImage empty = BadgedMenuItemView::pillImage(QString());
  EXPECT_EQ(empty.size(), QSize(14, 18));
  EXPECT_EQ(QColor(empty.pixel(7, 9)), QColor(222, 59, 59));
  EXPECT_LT(qAlpha(empty.pixel(0, 0)), 128) << "rounded corners";
  const QImage two = BadgedMenuItemView::pillImage(QStringLiteral("12"));
  EXPECT_GT(two.width(), 14);
  EXPECT_EQ(two.height(), 18);
  // Counts near-white pixels, leaving out 7 columns at either end. The fill (222, 59, 59) fails
  // both thresholds, so what is counted comes from the text.
  int whitish = 0;
  for (int x = 7; x < two.width() - 7; ++x)
    for (int y = 0; y < 18; ++y) whitish += qRed(two.pixel(x, y)) > 240 && qGreen(two.pixel(x, y)) > 200;
  EXPECT_GT(whitish, 5) << "white text inside the pill";
}

TEST(BadgedMenuItemView, LayoutClipsALongTitleBeforeThePillAndNeverGoesNegative) {
  QAction action(QStringLiteral("A rather long title for a tray menu item"));
  BadgedMenuItemView view(&action, QStringLiteral("3"));
  EXPECT_EQ(view.sizeHint().height(), 22);
  view.resize(view.sizeHint());
  // QRect::right() is the last column inside the rectangle, hence the + 1. From the left the row
  // is a 14 pixel margin, the title, a gap of 8, the pill and a margin of 12.
  EXPECT_EQ(view.pillRect().right() + 1, view.width() - 12);
  EXPECT_EQ(view.pillRect().height(), 18);
  EXPECT_EQ(view.labelRect().left(), 14);
  EXPECT_EQ(view.labelRect().right() + 1, view.pillRect().left() - 8);
  view.resize(30, 22);
  // At width 30 a pill 14 wide would start at 30 - 12 - 14 = 4 and the title would have to end at
  // -4, left of its start at 14. The width is held at 0 instead of going negative.
  EXPECT_EQ(view.labelRect().width(), 0);
}

}  // namespace
}  // namespace frambo

#include "tray_menu_extras_test.moc"
