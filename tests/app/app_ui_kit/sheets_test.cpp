// Adaptive sheets: card or bottom sheet by the window's width, the switch
// while open, nesting inside the sheet's host, the grab handle's drag.
#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/sheet_host.h"
#include "app/app_ui_kit/sheet_route.h"
#include "app/app_ui_kit/sheet_surface.h"
#include "app/app_ui_kit/sheets.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "tests/support/await.h"
#include "toolkit/nav/navigator.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::ThemedWindow;

// Content of a known height with a text field and a button.
struct Content {
  QWidget *widget = new QWidget;
  QLineEdit *field = new QLineEdit;
  QPushButton *button = new QPushButton(QStringLiteral("More"));
  int clicks = 0;
  explicit Content(int height = 200) {
    // The layout makes the field and the button children of the widget, so whoever owns the widget
    // owns them too.
    auto *layout = new QVBoxLayout(widget);
    layout->addWidget(field);
    layout->addWidget(button);
    layout->addStretch();
    widget->setMinimumHeight(height);
    // The handler writes to this object, so a Content must stay where it is, neither copied nor
    // moved, while its button can still be clicked.
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
  }
  // Hands out the one existing widget instead of building a new one, so a Content serves a single
  // sheet and the test keeps direct pointers to what is inside it.
  SheetContentBuilder builder() {
    return [w = widget](QWidget *) { return w; };
  }
};

// Fixes just the least height; the width stays free, so a sheet showing it takes its full width.
QWidget *fixedBox(int height) {
  auto *box = new QWidget;
  box->setMinimumHeight(height);
  return box;
}

QWidget *fixedSizeBox(QSize size) {
  auto *box = new QWidget;
  box->setFixedSize(size);
  return box;
}

Route *topOf(QWidget &window) { return Navigator::rootOf(&window)->top(); }

// Waits up to five seconds for the opening animation to end. Positions read earlier would still be
// moving. A null route, as from a failed cast, gives false and so fails the caller's assertion.
bool opened(Route *route) {
  return route && QTest::qWaitFor([route] { return route->hasOpened(); }, 5000);
}

// Mouse events are sent to the native window, so points inside a widget have to be turned into
// window coordinates first.
QPoint inWindow(QWidget *w, QPoint local) { return w->mapTo(w->window(), local); }

TEST(AdaptiveSheet, CardFromSixHundredWideBottomSheetBelow) {
  // The two widths sit on either side of the switch: 600 is the first that gets a card, 599 the
  // last that gets a bottom sheet.
  for (const int width : {600, 599}) {
    SCOPED_TRACE(width);
    ThemedWindow w(Brightness::light, QSize(width, 500));
    Content content;
    auto task = showAppBottomSheet<int>(&w.window, content.builder());
    auto *route = qobject_cast<_AdaptiveSheetRoute *>(topOf(w.window));
    ASSERT_TRUE(opened(route));
    const QRect sheet = route->sheetRect();
    if (width == 600) {
      EXPECT_TRUE(route->isWide());
      EXPECT_EQ(sheet.width(), 480);
      // QRect's right edge is left + width - 1, so a 480 wide card at 60 ends at 539 and its
      // centre rounds down to 299.
      EXPECT_EQ(sheet.center().x(), 300 - 1);
      EXPECT_EQ(sheet.top(), (500 - sheet.height()) / 2);
      EXPECT_EQ(route->surface()->mode(), SheetSurface::Mode::card);
    } else {
      EXPECT_FALSE(route->isWide());
      EXPECT_EQ(sheet.width(), 599);
      // For the same reason, a sheet resting on the lower edge of a 500 high window has its bottom
      // at 499.
      EXPECT_EQ(sheet.bottom(), 499);
      EXPECT_EQ(route->surface()->mode(), SheetSurface::Mode::bottom);
    }
    // Any widget inside the sheet can serve to find it; dismissing this way gives no answer.
    dismissSheet(content.widget);
    EXPECT_EQ(frambo::testing::await(std::move(task)), std::nullopt);
  }
}

TEST(AdaptiveSheet, ContentTallerThanTheLimitGetsEightyFivePercent) {
  for (const int width : {800, 400}) {
    ThemedWindow w(Brightness::light, QSize(width, 400));
    auto task = showAppBottomSheet<int>(&w.window, [](QWidget *) { return fixedBox(2000); });
    auto *route = qobject_cast<_AdaptiveSheetRoute *>(topOf(w.window));
    ASSERT_TRUE(opened(route));
    // 0.85 * 400 = 340, the same limit for the card and the bottom sheet, although the content
    // asks for 2000.
    EXPECT_EQ(route->sheetRect().height(), 340) << width;
    EXPECT_EQ(route->sheetRect().width(), width == 800 ? 480 : 400);
    route->pop();
  }
}

TEST(AdaptiveSheet, CardTakesItsContentsWidthUpTo480) {
  struct Case {
    const char *name;
    std::function<QWidget *()> content;
    int width;
  };
  // The label's width depends on the font, so the expected value is measured from an identical
  // label. A line edit is willing to grow and therefore gets the full 480.
  const Case cases[] = {
      {"narrow fixed", [] { return fixedSizeBox(QSize(200, 100)); }, 200},
      {"wider than the limit", [] { return fixedSizeBox(QSize(700, 100)); }, 480},
      {"a short label", [] { return new QLabel(QStringLiteral("Saved")); },
       QLabel(QStringLiteral("Saved")).sizeHint().width()},
      {"growing content", [] { return new QLineEdit; }, 480},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ThemedWindow w(Brightness::light, QSize(800, 500));
    auto task = showAppBottomSheet<int>(&w.window, [&](QWidget *) { return c.content(); });
    auto *route = qobject_cast<_AdaptiveSheetRoute *>(topOf(w.window));
    ASSERT_TRUE(opened(route));
    const QRect sheet = route->sheetRect();
    EXPECT_EQ(sheet.width(), c.width);
    // Odd widths cannot be centred exactly in whole pixels, hence the tolerance of 1.
    EXPECT_NEAR(sheet.center().x(), 400, 1);
    route->pop();
  }
  // Near an anchor the narrow card keeps its own width too, left-aligned.
  ThemedWindow w(Brightness::light, QSize(800, 500));
  auto task = showAppBottomSheet<int>(&w.window, [](QWidget *) { return fixedSizeBox(QSize(160, 80)); },
                                      SheetAnchor::near(Rect(100, 50, 140, 70)));
  auto *route = qobject_cast<_AdaptiveSheetRoute *>(topOf(w.window));
  ASSERT_TRUE(opened(route));
  // The anchor is given by its edges, so it ends at 70 and the card starts 2 below at 72, level
  // with the anchor's left edge at 100. The card adds 12 to the content's height of 80.
  EXPECT_EQ(route->sheetRect(), QRect(100, 72, 160, 80 + 12));
  route->pop();
}

TEST(AdaptiveSheet, ResizingAcrossTheThresholdKeepsTypedTextAndANestedSheet) {
  ThemedWindow w(Brightness::light, QSize(599, 600));
  Content content;
  auto task = showAppBottomSheet<int>(&w.window, content.builder());
  auto *route = qobject_cast<_AdaptiveSheetRoute *>(topOf(w.window));
  ASSERT_TRUE(opened(route));
  // The text is typed before the first switch, so it can only survive if the same field is carried
  // over to the card rather than built again.
  QTest::keyClicks(content.field, QStringLiteral("draft"));
  auto nestedTask = showAppBottomSheet<int>(content.button, [](QWidget *) { return fixedBox(80); });
  ASSERT_TRUE(route->host()->nestedOpen());
  // 599 to 700 turns the bottom sheet into a card, and 500 below turns it back, with the nested
  // sheet open through both switches.
  w.window.resize(700, 600);
  EXPECT_TRUE(route->isWide());
  EXPECT_EQ(route->surface()->mode(), SheetSurface::Mode::card);
  EXPECT_EQ(content.field->text(), QStringLiteral("draft"));
  EXPECT_TRUE(route->isAncestorOf(content.field));
  EXPECT_TRUE(route->host()->nestedOpen());
  w.window.resize(500, 600);
  EXPECT_FALSE(route->isWide());
  EXPECT_TRUE(route->host()->nestedOpen());
  // The outer route is popped on purpose while the nested one is still open, so both tasks have to
  // finish from this one call.
  route->pop(3);
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::optional<int>(3));
  // The nested sheet went with its host and answered none.
  EXPECT_EQ(frambo::testing::await(std::move(nestedTask)), std::nullopt);
}

TEST(AdaptiveSheet, OpenedFromElsewhereStacksASecondSheetOnTheRootNavigator) {
  ThemedWindow w(Brightness::light, QSize(800, 600));
  QPushButton outside(QStringLiteral("page"), &w.window);
  outside.show();
  Content first;
  // The button belongs to the page and not to a sheet, so there is no host to nest in, and the
  // second call stacks above the first.
  auto a = showAppBottomSheet<int>(&outside, first.builder());
  auto b = showAppBottomSheet<int>(&outside, [](QWidget *) { return fixedBox(60); });
  const QList<Route *> routes = Navigator::rootOf(&w.window)->routes();
  ASSERT_EQ(routes.size(), 2);
  EXPECT_FALSE(routes[0]->isCurrent());
  EXPECT_TRUE(qobject_cast<_AdaptiveSheetRoute *>(routes[1]));
  EXPECT_EQ(CenteredSheetScope::sheetHostContextOf(&outside), nullptr);
  // Popped from the top down with different values, so that a mix-up between the two tasks would
  // show in the answers.
  routes[1]->pop(2);
  routes[0]->pop(1);
  EXPECT_EQ(frambo::testing::await(std::move(b)), std::optional<int>(2));
  EXPECT_EQ(frambo::testing::await(std::move(a)), std::optional<int>(1));
}

TEST(AdaptiveSheet, ClosedWithTheTitleBarsCloseButtonOrTheBarrierAnswersNone) {
  ThemedWindow w(Brightness::light, QSize(800, 600));
  auto byButton = showAppBottomSheet<int>(&w.window, [](QWidget *) { return new SheetTitleBar(QStringLiteral("Title")); });
  auto *route = qobject_cast<_AdaptiveSheetRoute *>(topOf(w.window));
  ASSERT_TRUE(opened(route));
  auto *bar = route->findChild<SheetTitleBar *>();
  // A click on a hidden button would fall through to whatever lies behind it, so the button's
  // visibility is settled first.
  ASSERT_TRUE(bar->closeButton()->isVisible());
  QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, inWindow(bar->closeButton(), QPoint(10, 10)));
  EXPECT_EQ(frambo::testing::await(std::move(byButton)), std::nullopt);

  auto byBarrier = showAppBottomSheet<int>(&w.window, [](QWidget *) { return fixedBox(50); });
  ASSERT_TRUE(opened(topOf(w.window)));
  // The card is at most 480 wide and centred in 800, so it starts no further left than 160; (5, 5)
  // is therefore on the barrier.
  QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(frambo::testing::await(std::move(byBarrier)), std::nullopt);
}

TEST(AdaptiveSheet, ItsWindowClosingAnswersNone) {
  ThemedWindow w(Brightness::light, QSize(800, 600));
  auto task = showAppBottomSheet<int>(&w.window, [](QWidget *) { return fixedBox(50); });
  // Closed without waiting for the sheet to open. The task must finish even so, or code awaiting
  // the sheet would hang.
  w.window.close();
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::nullopt);
}

TEST(NestedSheet, RisesInsideTheHostAndTakesInputOnlyWhileOpen) {
  for (const int width : {800, 500}) {
    SCOPED_TRACE(width);
    ThemedWindow w(Brightness::light, QSize(width, 600));
    Content content(300);
    auto outer = showAppBottomSheet<int>(&w.window, content.builder());
    auto *route = qobject_cast<_AdaptiveSheetRoute *>(topOf(w.window));
    ASSERT_TRUE(opened(route));
    _CenteredSheetHost *host = route->host();
    // Measured after the sheet has come to rest, and used again for the later clicks: the same
    // point hits the button or the nested barrier depending on what is open.
    const QPoint buttonAt = inWindow(content.button, content.button->rect().center());
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, buttonAt);
    EXPECT_EQ(content.clicks, 1);  // the empty nested layer lets it through

    QWidget *nestedContent = fixedBox(60);
    auto nested = showAppBottomSheet<int>(content.button, [nestedContent](QWidget *) { return nestedContent; });
    // One route on the root means the window still sees a single sheet; the nested one is found
    // through the host's own navigator.
    EXPECT_EQ(Navigator::rootOf(&w.window)->routes().size(), 1);  // not on the root navigator
    auto *nestedRoute = qobject_cast<NestedSheetRoute *>(host->nestedNavigator()->top());
    ASSERT_TRUE(opened(nestedRoute));
    EXPECT_TRUE(host->nestedOpen());
    EXPECT_EQ(nestedRoute->geometry(), host->rect());  // confined to the host
    // The nested sheet rests on the host's lower edge, not the window's, and this holds for a card
    // and a bottom sheet alike. The - 1 is again QRect's inclusive bottom.
    EXPECT_EQ(static_cast<SheetSurface *>(nestedRoute->surface())->visibleRect().bottom(), host->height() - 1);
    // The scope is found from inside the nested sheet but not from the outer content or the
    // window, at either width.
    EXPECT_TRUE(DragDismissibleSheetScope::of(nestedContent));
    EXPECT_FALSE(DragDismissibleSheetScope::of(content.widget));
    EXPECT_FALSE(DragDismissibleSheetScope::of(&w.window));

    // The nested barrier covers the content: the click closes the nested
    // sheet and does not reach the button.
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, buttonAt);
    EXPECT_EQ(content.clicks, 1);
    EXPECT_EQ(frambo::testing::await(std::move(nested)), std::nullopt);
    EXPECT_FALSE(host->nestedOpen());
    // Clicking the same point once more shows that the closed nested layer has stopped taking
    // input.
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, buttonAt);
    EXPECT_EQ(content.clicks, 2);
    route->pop();
    frambo::testing::await(std::move(outer));
  }
}

TEST(NestedSheet, TwoNestedSheetsShareTheHostsNavigator) {
  ThemedWindow w(Brightness::light, QSize(800, 600));
  Content content(300);
  auto outer = showAppBottomSheet<int>(&w.window, content.builder());
  auto *route = qobject_cast<_AdaptiveSheetRoute *>(topOf(w.window));
  _CenteredSheetHost *host = route->host();
  QPushButton *inFirst = new QPushButton(QStringLiteral("again"));
  auto first = showAppBottomSheet<int>(content.button, [inFirst](QWidget *) { return inFirst; });
  // Opened from a button that is itself inside a nested sheet. It joins the navigator of the same
  // host instead of nesting one level deeper.
  auto second = showAppBottomSheet<int>(inFirst, [](QWidget *) { return fixedBox(40); });
  const QList<Route *> nested = host->nestedNavigator()->routes();
  ASSERT_EQ(nested.size(), 2);
  nested[1]->pop(2);
  // The host counts as open until its last nested route is popped. Both checks come right after
  // the pop, without waiting for an animation.
  EXPECT_TRUE(host->nestedOpen());
  nested[0]->pop(1);
  EXPECT_FALSE(host->nestedOpen());
  EXPECT_EQ(frambo::testing::await(std::move(second)), std::optional<int>(2));
  EXPECT_EQ(frambo::testing::await(std::move(first)), std::optional<int>(1));
  route->pop();
  frambo::testing::await(std::move(outer));
}

// Holds a scroll body as the sheets that use one do: without a layout, since
// a layout item would ask the body's layout rather than the body.
class ScrollBodyHolder : public QWidget {
 public:
  // Making the holder the parent ties the body's lifetime to it, so the body needs no separate
  // deletion.
  explicit ScrollBodyHolder(AppBottomSheetScrollBody *body) : body_(body) { body_->setParent(this); }
  // Without this, a layout around the holder would go by the size hint and not ask for the height
  // at the sheet's actual width.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return body_->heightForWidth(width); }
  QSize sizeHint() const override { return body_->sizeHint(); }
  // Lets the holder be squeezed below the body's wishes, so that the body scrolls instead of
  // forcing the sheet past its limit.
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  // With no layout to do it, the body has to be fitted to the holder by hand whenever the size
  // changes.
  void resizeEvent(QResizeEvent *) override { body_->setGeometry(rect()); }
  // Asks the surrounding layout to read the size hints again once the holder is shown.
  void showEvent(QShowEvent *) override { updateGeometry(); }

 private:
  AppBottomSheetScrollBody *body_;
};

// A long list in a scroll body.
struct LongScrollBody {
  AppBottomSheetScrollBody *body;
  LongScrollBody() {
    QStringList lines;
    // 150 lines are far taller than a 600 high window, so the body is bound to hit its limit and
    // scroll.
    for (int i = 1; i <= 150; ++i) lines << QStringLiteral("Line %1").arg(i);
    body = new AppBottomSheetScrollBody({new QLabel(QStringLiteral("Title"))}, new QLabel(lines.join(u'\n')),
                                        {new QPushButton(QStringLiteral("Done"))});
  }
  SheetContentBuilder builder() {
    return [b = body](QWidget *) { return new ScrollBodyHolder(b); };
  }
};

// At most 0.85 of the height offered to it: by the window's sheet what that
// sheet may take, by an outer sheet its area; never 0.85 of the window,
// which would run past either.
TEST(SheetScrollBody, TakesAtMostEightyFivePercentOfTheHeightItsSheetOffers) {
  for (const int width : {800, 500}) {
    SCOPED_TRACE(width);
    ThemedWindow w(Brightness::light, QSize(width, 600));
    LongScrollBody sheet;
    auto task = showAppBottomSheet<int>(&w.window, sheet.builder());
    auto *route = qobject_cast<_AdaptiveSheetRoute *>(topOf(w.window));
    ASSERT_TRUE(opened(route));
    const int offered = route->maxSheetHeight();
    // The offer must be smaller than the window, or the check could not tell 0.85 of the offer
    // from 0.85 of the window. An offer of 510, for instance, would allow 433, while the window's
    // share would be 510.
    ASSERT_LT(offered, 600);
    EXPECT_LE(sheet.body->height(), int(0.85 * offered));
    // The upper bound alone would also be met by a body that had collapsed, so a lower bound goes
    // with it.
    EXPECT_GT(sheet.body->height(), int(0.6 * offered)) << "a long body takes most of what is offered";
    // A scroll range above zero proves that the lines were cut off by the limit and can still be
    // reached.
    EXPECT_GT(sheet.body->findChild<QScrollArea *>(QStringLiteral("sheetScroll"))->verticalScrollBar()->maximum(), 0);
    route->pop();
    frambo::testing::await(std::move(task));
  }
  ThemedWindow w(Brightness::light, QSize(500, 600));
  Content content(200);
  auto outer = showAppBottomSheet<int>(&w.window, content.builder());
  auto *route = qobject_cast<_AdaptiveSheetRoute *>(topOf(w.window));
  ASSERT_TRUE(opened(route));
  LongScrollBody sheet;
  auto nested = showAppBottomSheet<int>(content.button, sheet.builder());
  auto *nestedRoute = qobject_cast<NestedSheetRoute *>(route->host()->nestedNavigator()->top());
  ASSERT_TRUE(opened(nestedRoute));
  // The nested route fills its host, so its height is what the outer sheet has to offer.
  const int offered = nestedRoute->height();
  // The offer has to stay under 510 - 100 = 410. A body sized from the window would then clearly
  // overshoot the bound below.
  ASSERT_LT(offered, int(0.85 * 600) - 100) << "the outer sheet is short";
  EXPECT_LE(sheet.body->height(), int(0.85 * offered));
  EXPECT_GT(sheet.body->height(), int(0.5 * offered));
  // Popping the outer route ends the nested sheet as well, so both tasks can be awaited after it.
  route->pop();
  frambo::testing::await(std::move(nested));
  frambo::testing::await(std::move(outer));
}

TEST(SheetHandle, BarSitsCentredFourteenFromTheTop) {
  ThemedWindow w(Brightness::light, QSize(400, 600));
  auto task = showAppBottomSheet<int>(&w.window, [](QWidget *) { return fixedBox(200); });
  auto *route = qobject_cast<_AdaptiveSheetRoute *>(topOf(w.window));
  ASSERT_TRUE(opened(route));
  auto *handle = route->findChild<AppBottomSheetHandle *>();
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(handle->isShown());
  // Centred in 400: (400 - 32) / 2 = 184.
  EXPECT_EQ(handle->barRect(), QRect(184, 14, 32, 4));
  // Rendered at scale 1, so widget coordinates can be used directly as pixel positions in the
  // image.
  const QImage image = testing::renderAt(&w.window, 1);
  const QPoint bar = inWindow(handle, handle->barRect().center());
  const QColor expected = QColor::fromRgba(themeOf(handle).colorScheme.roles.onSurfaceVariant);
  EXPECT_TRUE(testing::near(testing::pixel(image, bar.x(), bar.y()), expected, 12)) << testing::pixel(image, bar.x(), bar.y()).name(QColor::HexArgb).toStdString() << " vs " << expected.name(QColor::HexArgb).toStdString() << " at " << bar.x() << "," << bar.y();
  // A card has no handle.
  w.window.resize(700, 600);
  // The handle widget still exists after the switch to a card; it is just no longer shown.
  EXPECT_FALSE(handle->isShown());
  route->pop();
  frambo::testing::await(std::move(task));
}

TEST(SheetHandle, DragPastHalfOrAFlingDismissesAShortDragSpringsBack) {
  struct Case {
    const char *what;
    int steps;
    int stepPx;
    int stepMs;
    int releaseDelayMs;
    bool dismisses;
  };
  // The sheet is 200 high: half is 100.
  const Case cases[] = {
      {"short slow drag", 4, 10, 50, 200, false},
      {"past half, slowly", 12, 10, 50, 200, true},
      {"short fling", 3, 15, 10, 5, true},
      {"short fast drag, then a pause", 3, 15, 10, 300, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ThemedWindow w(Brightness::light, QSize(400, 600));
    // The handle's strip takes 22, so 178 of content gives the 200 high sheet that the cases count
    // on.
    auto task = showAppBottomSheet<int>(&w.window, [](QWidget *) { return fixedBox(200 - 22); });
    auto *route = qobject_cast<_AdaptiveSheetRoute *>(topOf(w.window));
    ASSERT_TRUE(opened(route));
    const QRect rest = route->sheetRect();
    ASSERT_EQ(rest.height(), 200);
    auto *handle = route->findChild<AppBottomSheetHandle *>();
    // Starts on the handle, in the middle of the 400 wide window, since that is where a drag takes
    // hold of the sheet.
    QPoint at = inWindow(handle, QPoint(200, 10));
    QWindow *win = w.window.windowHandle();
    QTest::mousePress(win, Qt::LeftButton, {}, at);
    for (int i = 0; i < c.steps; ++i) {
      at.ry() += c.stepPx;
      // The delay runs before the event is sent, so it sets the time between moves and with it the
      // drag's speed.
      QTest::mouseMove(win, at, c.stepMs);
    }
    EXPECT_EQ(route->sheetRect().top(), rest.top() + c.steps * c.stepPx);  // follows the pointer
    QTest::mouseRelease(win, Qt::LeftButton, {}, at, c.releaseDelayMs);
    if (c.dismisses) {
      EXPECT_EQ(frambo::testing::await(std::move(task)), std::nullopt);
    } else {
      EXPECT_TRUE(route->isActive());
      // Springing back is animated, so the resting place is polled for rather than expected at
      // once.
      EXPECT_TRUE(QTest::qWaitFor([&] { return route->sheetRect() == rest; }, 3000));
      // Popping with a value shows that the sheet survived the drag in working order and that its
      // task had not been answered yet.
      route->pop(1);
      EXPECT_EQ(frambo::testing::await(std::move(task)), std::optional<int>(1));
    }
  }
}

}  // namespace
}  // namespace frambo
