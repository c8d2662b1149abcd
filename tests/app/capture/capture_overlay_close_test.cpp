/*
 * Checks how a capture is closed, or kept open, from the overlay: by Esc, by right clicks, by the
 * panel's close and remove buttons, and by the sheet or question these bring up. A test freezes a
 * capture through the fixture, sends input, then polls the event loop, because sheets and endings
 * arrive asynchronously. Two pieces of state tell the outcomes apart: session.target() is empty
 * once the capture has ended, and the item count in ShelfStore separates setting aside from
 * discarding. That store is shared by the whole process, so it is reset around each test and
 * between counted cases.
 */
#include "app/capture/overlay/action_panel.h"
#include "app/capture/overlay/close_sheet.h"
#include "app/app_ui_kit/ink.h"
#include "app/app_ui_kit/settings.h"
#include "app/capture/overlay/panel_widgets.h"
#include "app/app_ui_kit/sheet_blocks.h"
#include "app/services/shelf_store.h"
#include "tests/app/capture/capture_overlay_fixture.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>

namespace frambo {
namespace {

class OverlayCloseTest : public testing::OverlayFixture {
 protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    ShelfStore::resetForTests();
  }
  // The base class destroys the overlay first, so the store is reset when no overlay is left to
  // use it.
  void TearDown() override {
    OverlayFixture::TearDown();
    ShelfStore::resetForTests();
  }

  // The close sheets on screen.
  QList<CloseSheetKeys *> sheets() const {
    QList<CloseSheetKeys *> shown;
    for (auto *s : overlay->window()->findChildren<CloseSheetKeys *>()) {
      // A sheet that is hidden but not yet deleted does not count, which lets sheetGone() succeed
      // before the object itself is destroyed.
      if (s->isVisible()) shown << s;
    }
    return shown;
  }
  // Waits for exactly one sheet: with two visible ones this runs into its 3 second limit and
  // returns false.
  bool sheetShown() {
    return QTest::qWaitFor([this] { return sheets().size() == 1; }, 3000);
  }
  bool sheetGone() {
    return QTest::qWaitFor([this] { return sheets().isEmpty(); }, 3000);
  }
  bool closed() {
    return QTest::qWaitFor([this] { return !session.target(); }, 5000);
  }
  // Keys as the platform delivers them, to the focused widget.
  void keyDown(int k, Qt::KeyboardModifiers m = {}) {
    // Once a sheet has the focus it must get the key, so this differs from the fixture's key(),
    // which sends to the overlay whatever is focused. The overlay is the fallback when nothing has
    // focus.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : overlay.get();
    QTest::keyClick(target, Qt::Key(k), m);
  }
  // Null when there is no panel or no button with that icon, so callers assert on the result
  // before using it.
  IconButton *panelButton(const char *icon) const {
    ActionPanel *panel = overlay->actionPanel();
    if (panel == nullptr) return nullptr;
    for (IconButton *b : panel->buttons()) {
      if (b->icon() == QLatin1String(icon)) return b;
    }
    return nullptr;
  }
  // Needs a sheet on screen, since front() of an empty list is undefined; the same holds for the
  // row helpers below. All labels of the bar are joined with '|', so an unexpected second label
  // fails the comparison too.
  QString sheetTitle() const {
    auto *bar = sheets().front()->findChild<SheetTitleBar *>();
    QStringList texts;
    for (auto *l : bar->findChildren<QLabel *>()) texts << l->text();
    return texts.join(QLatin1Char('|'));
  }
  // The tests rely on the order of the rows: 0 sets aside, 1 discards, 2 is the remember switch.
  QList<SettingsListRow *> rows() const { return sheets().front()->findChildren<SettingsListRow *>(); }
  QString subtitleOf(int row) const { return rows()[row]->options().subtitle.value_or(QString()); }
  void tapRow(int row) { QTest::mouseClick(rows()[row]->mainSurface(), Qt::LeftButton); }
  int shelved() const { return int(ShelfStore::instance().items().value().size()); }

  // A capture with one mark.
  void marked() {
    // Rect takes left, top, right, bottom: this crop is 800 wide and 550 high, with its centre at
    // (600, 425). addRect leaves the mark unselected, so the first Esc is a request to close and
    // not a deselection.
    frozenWith({200, 150, 1000, 700});
    addRect({300, 300, 400, 400});
  }
  // The capture set aside and reopened.
  void reopened() {
    marked();
    testing::await(controller.shelve());
    // Reopening does not take the item off the shelf, so tests that start here begin with a count
    // of 1.
    ASSERT_EQ(shelved(), 1);
    ASSERT_EQ(testing::await(controller.reopen(ShelfStore::instance().items().value().first())),
              CaptureStart::started);
    ASSERT_TRUE(waitFrozen());
  }
};

TEST_F(OverlayCloseTest, EscFollowsTheStoredChoice) {
  struct Case {
    EscAction setting;
    bool sheet;
    int shelvedAfter;
  };
  for (const Case c : {Case{EscAction::ask, true, 0}, Case{EscAction::shelve, false, 1},
                       Case{EscAction::discard, false, 0}}) {
    SCOPED_TRACE(int(c.setting));
    // The singleton outlives an iteration; without the reset the item shelved by the second case
    // would still be counted in the third.
    ShelfStore::resetForTests();
    AppSettings::instance().escAction().setValue(c.setting);
    marked();
    key(Qt::Key_Escape);
    if (c.sheet) {
      ASSERT_TRUE(sheetShown());
      EXPECT_TRUE(session.target().has_value());
      // A second Esc, now sent to the sheet, dismisses it and leaves the capture running.
      keyDown(Qt::Key_Escape);
      ASSERT_TRUE(sheetGone());
    }
    // The sheet case short-circuits here, as its capture is meant to stay open and closed() would
    // wait its full 5 seconds.
    ASSERT_TRUE(c.sheet || closed());
    EXPECT_EQ(shelved(), c.shelvedAfter);
    // Ends the capture that the dismissed sheet left open, so that the next case can begin a new
    // one.
    if (session.target()) testing::await(controller.cancel());
  }
}

TEST_F(OverlayCloseTest, WithoutMarksEscClosesAtOnce) {
  frozenWith({200, 150, 1000, 700});
  key(Qt::Key_Escape);
  EXPECT_TRUE(closed());
  EXPECT_TRUE(sheets().isEmpty());
}

TEST_F(OverlayCloseTest, TheSheetsKeysPickDismissOrSetAside) {
  struct Case {
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    // Whether the key ends the capture. When it does, shelvedAfter tells picking "set aside" (1)
    // from discarding (0).
    bool ends;
    int shelvedAfter;
  };
  const Case cases[] = {
      {"Enter", Qt::Key_Return, {}, true, 1},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true, 1},
      {"Super+Shift+D", Qt::Key_D, Qt::MetaModifier | Qt::ShiftModifier, true, 1},
      {"Ctrl+Shift+D", Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, true, 1},
      {"Backspace", Qt::Key_Backspace, {}, true, 0},
      {"Delete", Qt::Key_Delete, {}, true, 0},
      {"Esc", Qt::Key_Escape, {}, false, 0},
      {"a letter", Qt::Key_V, {}, false, 0},
  };
  for (const Case &c : cases) {
    ShelfStore::resetForTests();
    marked();
    key(Qt::Key_Escape);
    ASSERT_TRUE(sheetShown()) << c.name;
    keyDown(c.key, c.modifiers);
    if (c.ends) {
      EXPECT_TRUE(closed()) << c.name;
    } else {
      // Lets queued work run first, so that a close wrongly set off by the key would show in the
      // checks below.
      QCoreApplication::processEvents();
      EXPECT_TRUE(session.target().has_value()) << c.name;
      EXPECT_EQ(session.tool(), Tool::none) << c.name << ": the overlay got the key";
      // Esc has already dismissed the sheet. The letter must leave it up, so a separate Esc takes
      // it down.
      if (c.key != Qt::Key_Escape) {
        EXPECT_EQ(sheets().size(), 1) << c.name;
        keyDown(Qt::Key_Escape);
      }
      EXPECT_TRUE(sheetGone()) << c.name;
      EXPECT_FALSE(overlay->isClosing()) << c.name;
      testing::await(controller.cancel());
    }
    EXPECT_EQ(shelved(), c.shelvedAfter) << c.name;
  }
}

// The sheet acts on presses only: Esc held a moment too long opens it and
// its auto-repeats leave it up; so do repeats of its other keys.
TEST_F(OverlayCloseTest, TheSheetIgnoresAutoRepeats) {
  marked();
  key(Qt::Key_Escape);
  ASSERT_TRUE(sheetShown());
  for (int k : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Backspace}) {
    // Built by hand because the last argument marks the event as an auto-repeat, which
    // QTest::keyClick does not offer.
    QKeyEvent repeat(QEvent::KeyPress, k, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(QApplication::focusWidget(), &repeat);
    QTest::qWait(20);
    EXPECT_EQ(sheets().size(), 1) << k;
    EXPECT_TRUE(session.target().has_value()) << k;
  }
  EXPECT_EQ(shelved(), 0);
  // A fresh press still works after the ignored repeats.
  keyDown(Qt::Key_Escape);
  EXPECT_TRUE(sheetGone());
  EXPECT_TRUE(session.target().has_value());
}

TEST_F(OverlayCloseTest, TheCloseButtonAndTheRowsOfTheSheet) {
  marked();
  key(Qt::Key_Escape);
  ASSERT_TRUE(sheetShown());
  EXPECT_EQ(sheetTitle(), QStringLiteral("Annotations not saved"));
  ASSERT_EQ(rows().size(), 3);
  EXPECT_EQ(subtitleOf(0), QStringLiteral("Come back to it from the Frambo menu: “Set aside”. Key Enter"));
  EXPECT_EQ(subtitleOf(1), QStringLiteral("The annotations will be lost. Key Delete"));
  QAbstractButton *close = sheets().front()->findChild<SheetTitleBar *>()->closeButton();
  QTest::mouseClick(close, Qt::LeftButton);
  ASSERT_TRUE(sheetGone());
  EXPECT_TRUE(session.target().has_value());
  EXPECT_FALSE(overlay->isClosing());

  // A tap on the discard row ends the capture without keeping it.
  key(Qt::Key_Escape);
  ASSERT_TRUE(sheetShown());
  tapRow(1);
  EXPECT_TRUE(closed());
  EXPECT_EQ(shelved(), 0);
}

TEST_F(OverlayCloseTest, ARememberedChoiceIsStoredAndNotAskedAgain) {
  marked();
  key(Qt::Key_Escape);
  ASSERT_TRUE(sheetShown());
  // A tap on the remember row flips the switch.
  tapRow(2);
  ASSERT_TRUE(sheets().front()->findChild<SettingsSwitch *>()->value());
  // The row tapped while the switch is on is the choice that gets stored, here EscAction::shelve.
  tapRow(0);
  ASSERT_TRUE(closed());
  EXPECT_EQ(shelved(), 1);
  EXPECT_EQ(AppSettings::instance().escAction().value(), EscAction::shelve);

  // The store is deliberately not reset: the first capture left one item, and this one goes
  // straight to the shelf as the second.
  marked();
  key(Qt::Key_Escape);
  EXPECT_TRUE(closed());
  EXPECT_TRUE(sheets().isEmpty());
  EXPECT_EQ(shelved(), 2);
}

TEST_F(OverlayCloseTest, TwoQuickRequestsShowOneSheet) {
  marked();
  // Right clicks away from the marks, delivered before the sheet is drawn.
  press({900, 600}, {}, Qt::RightButton);
  press({900, 600}, {}, Qt::RightButton);
  ASSERT_TRUE(sheetShown());
  QCoreApplication::processEvents();
  // Counts hidden sheets as well, unlike sheets(), so a second sheet created but not shown is
  // caught.
  EXPECT_EQ(overlay->window()->findChildren<CloseSheetKeys *>().size(), 1);
  keyDown(Qt::Key_Escape);
  ASSERT_TRUE(sheetGone());
}

TEST_F(OverlayCloseTest, AReopenedCaptureAsksEvenWithoutMarks) {
  reopened();
  // Drops the marks, so being reopened is the one reason left to ask.
  session.restoreAnnotations({});
  key(Qt::Key_Escape);
  ASSERT_TRUE(sheetShown());
  EXPECT_EQ(sheetTitle(), QStringLiteral("Set-aside screenshot"));
  EXPECT_EQ(subtitleOf(1), QStringLiteral("Changes will be lost, the set-aside copy stays as it was. Key Delete"));
  keyDown(Qt::Key_Backspace);
  ASSERT_TRUE(closed());
  EXPECT_EQ(shelved(), 1) << "discarding keeps the set-aside copy";
}

// Where the card stands: in the crop's corner next to the close button when
// closed from it, centred on the crop otherwise.
TEST_F(OverlayCloseTest, TheSheetOpensNextToTheCloseButtonOrCentredOnTheCrop) {
  marked();
  const Rect crop = *session.selection();
  IconButton *close = panelButton("close");
  ASSERT_NE(close, nullptr);
  const QPoint button = close->mapTo(overlay.get(), close->rect().center());
  QTest::mouseClick(close, Qt::LeftButton);
  ASSERT_TRUE(sheetShown());
  // The geometry is read after the animation, when the card is at rest.
  QTest::qWait(400);  // the card's entrance
  const QRect card(sheets().front()->mapTo(overlay.get(), QPoint(0, 0)), sheets().front()->size());
  const Offset middle = crop.center();
  // Compares sides instead of fixed coordinates: if the button lies right of x = 600, the card's
  // centre must too, and likewise for y = 425.
  EXPECT_EQ(card.center().x() >= middle.dx, button.x() >= middle.dx);
  EXPECT_EQ(card.center().y() >= middle.dy, button.y() >= middle.dy);
  EXPECT_TRUE(crop.contains(Offset::fromQt(QPointF(card.topLeft()))) &&
              crop.contains(Offset::fromQt(QPointF(card.bottomRight()))));
  keyDown(Qt::Key_Escape);
  ASSERT_TRUE(sheetGone());

  key(Qt::Key_Escape);
  ASSERT_TRUE(sheetShown());
  QTest::qWait(400);
  const QRect centred(sheets().front()->mapTo(overlay.get(), QPoint(0, 0)), sheets().front()->size());
  // The tolerance accepts a centre from 570 to 630 across, and from 395 to 455 down in the next
  // check.
  EXPECT_NEAR(centred.center().x(), middle.dx, 30);
  EXPECT_NEAR(centred.center().y(), middle.dy, 30);
  keyDown(Qt::Key_Escape);
}

TEST_F(OverlayCloseTest, TheRemoveButtonConfirmsBeforeTakingTheCaptureOffTheList) {
  reopened();
  IconButton *remove = panelButton("bookmark_remove_outlined");
  ASSERT_NE(remove, nullptr);
  QTest::mouseClick(remove, Qt::LeftButton);
  // Finds the question by its visible text, so the same lambda serves to wait for it to appear and
  // to go.
  const auto message = [this] {
    for (auto *l : overlay->window()->findChildren<QLabel *>()) {
      if (l->isVisible() && l->text() == QStringLiteral("Remove this screenshot from “Set aside”?")) return true;
    }
    return false;
  };
  ASSERT_TRUE(QTest::qWaitFor(message, 3000));
  // The overlay counts as closing while the question is up; answering No has to clear that again.
  EXPECT_TRUE(overlay->isClosing());
  keyDown(Qt::Key_Escape);  // No
  ASSERT_TRUE(QTest::qWaitFor([&] { return !message(); }, 3000));
  EXPECT_TRUE(session.target().has_value());
  EXPECT_EQ(shelved(), 1);
  EXPECT_FALSE(overlay->isClosing());

  QTest::mouseClick(remove, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(message, 3000));
  // Yes both ends the capture and takes its item off the shelf, bringing the count from 1 to 0.
  keyDown(Qt::Key_Return);  // Yes
  EXPECT_TRUE(closed());
  EXPECT_EQ(shelved(), 0);
}

}  // namespace
}  // namespace frambo
