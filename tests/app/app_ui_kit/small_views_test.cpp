// Small views: the edge fades of the scroll view, the list container's
// margin, the page bar's leading slot and title, the form-field borders, the
// search field's clear button, search highlights and the card header.
#include "app/app_ui_kit/card_header_bar.h"
#include "app/app_ui_kit/edge_faded_scroll.h"
#include "app/app_ui_kit/form_fields.h"
#include "app/app_ui_kit/search_field.h"
#include "app/app_ui_kit/search_highlight.h"
#include "app/app_ui_kit/tiles.h"
#include "app/app_ui_kit/tokens.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/nav/route.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::countNear;
using testing::near;
using testing::pixel;
using testing::renderAt;
using testing::ThemedWindow;

// A page on the window's real navigator holding `view`; `refuses` makes it
// turn close requests down.
class PageRoute : public Route {
  Q_OBJECT
 public:
  // Aligning to the top only lets the view take the page's full width but keep its own height. The
  // waits for a width of 400 and the check for a header height of 44 rest on this.
  explicit PageRoute(QWidget *view, bool refuses = false) : Route(RouteSettings{}), refuses_(refuses) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view, 0, Qt::AlignTop);
  }

 protected:
  // True lets the page go, so the flag is inverted. A page built without the second argument
  // closes when asked.
  bool willPop() override { return !refuses_; }

 private:
  bool refuses_;
};

// Sets a minimum rather than a fixed height, so a test can enlarge the content later by raising
// the minimum. The widget comes back without a parent, so the caller has to hand it on.
QWidget *tallContent(int height) {
  auto *w = new QWidget;
  w->setMinimumHeight(height);
  w->setAutoFillBackground(false);
  return w;
}

TEST(EdgeFadedVerticalScroll, FadesOnlyEdgesWithContentBeyondThem) {
  ThemedWindow w;
  QWidget *content = tallContent(1000);
  // The scroll view lives on the stack yet has the window as parent. Being declared after `w` it
  // is destroyed first and leaves the window's child list before the window deletes its children.
  EdgeFadedVerticalScroll scroll(content, 24, &w.window);
  scroll.setGeometry(0, 0, 200, 300);
  scroll.show();
  QScrollBar *bar = scroll.verticalScrollBar();
  // Scroll ranges settle only once layout events have run, so the state is awaited. With 1000 px
  // of content in a 300 px viewport there are roughly 700 px to scroll, hence a bottom fade and no
  // top fade at the start.
  ASSERT_TRUE(QTest::qWaitFor([&] { return scroll.fadeBottom(); }, 5000));
  EXPECT_FALSE(scroll.fadeTop());
  struct Case {
    int fromEnd;  // pixels left below the viewport; -1: at the top
    bool top, bottom;
  };
  // The cases pin the tolerance at the end: 0 or 1 px left counts as the end, 2 px brings the
  // bottom fade back. The last case returns to the top after scrolling, so the top fade must also
  // go away again.
  for (const Case &c : {Case{500, true, true}, Case{0, true, false}, Case{1, true, false}, Case{2, true, true},
                        Case{-1, false, true}}) {
    // Counting from the end keeps the cases independent of the exact range. With a maximum of 700,
    // for example, fromEnd 2 scrolls to 698, while -1 stands for position 0.
    bar->setValue(c.fromEnd < 0 ? 0 : bar->maximum() - c.fromEnd);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scroll.fadeTop() == c.top && scroll.fadeBottom() == c.bottom; }, 5000))
        << c.fromEnd;
  }
}

TEST(EdgeFadedVerticalScroll, FittingContentHasNoFadeUntilItGrows) {
  ThemedWindow w;
  QWidget *content = tallContent(100);
  EdgeFadedVerticalScroll scroll(content, 24, &w.window);
  scroll.setGeometry(0, 0, 200, 300);
  scroll.show();
  // Nothing is expected to change here, so there is no condition to wait for. The short fixed wait
  // gives a wrongly raised fade time to appear before the checks.
  QTest::qWait(20);
  EXPECT_FALSE(scroll.fadeTop());
  EXPECT_FALSE(scroll.fadeBottom());
  // With neither edge faded the viewport must carry no graphics effect at all, not merely an
  // invisible one. The effect is expected only after the content has grown.
  EXPECT_EQ(scroll.viewport()->graphicsEffect(), nullptr);
  // Going from 100 to 600 px passes the 300 px height without any scrolling, so the fade has to
  // react to a changed range as well as to a changed position.
  content->setMinimumHeight(600);
  EXPECT_TRUE(QTest::qWaitFor([&] { return scroll.fadeBottom(); }, 5000));
  EXPECT_NE(scroll.viewport()->graphicsEffect(), nullptr);
}

TEST(ListSection, DefaultMarginInsetsTwelveLeftAndRight) {
  ThemedWindow w(Brightness::dark);
  ListItemTile *inset = listSection({new QWidget});
  // Empty margins passed explicitly are not the same as leaving the argument out: only the latter
  // gives the inset of 12.
  ListItemTile *flush = listSection({new QWidget}, QMargins());
  for (ListItemTile *t : {inset, flush}) {
    t->setParent(&w.window);
    t->setGeometry(0, 0, 300, 60);
    t->show();
  }
  // The tile keeps the full 300 px and only its inner box shrinks: 300 - 2 * 12 = 276, starting at
  // x = 12.
  EXPECT_EQ(inset->box()->geometry(), QRect(12, 0, 276, 60));
  EXPECT_EQ(flush->box()->geometry(), QRect(0, 0, 300, 60));
  // The image has twice the resolution, but the sample points stay in the widget's own
  // coordinates, so (150, 30) is the middle of the 300 x 60 tile.
  const QImage image = renderAt(inset, 2, Qt::black);
  EXPECT_TRUE(near(pixel(image, 150, 30), QColor::fromRgba(0xFF17171A), 1));
  // x = 6 lies inside the 12 px margin, where the tile must paint nothing and let the black
  // backdrop through.
  EXPECT_TRUE(near(pixel(image, 6, 30), Qt::black, 1));
  EXPECT_TRUE(near(pixel(image, 12.2, 0.2), Qt::black, 20));  // rounded corner
}

TEST(AppScreenBar, LeadingSlotAndTitleSpacing) {
  ThemedWindow w(Brightness::light, QSize(400, 200));
  Navigator *navigator = Navigator::rootOf(&w.window);
  // A pushed page: the back button, 8 of spacing after the 40-wide slot.
  for (const bool refuses : {false, true}) {
    AppScreenBar *pushed = appScreenBar({.title = QStringLiteral("Logs")});
    auto *route = new PageRoute(pushed, refuses);
    // The bar gets its back button from the page it sits on, so the page has to be pushed before
    // the leading slot is examined.
    navigator->push(route);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pushed->width() == 400; }, 5000));
    EXPECT_TRUE(pushed->hasLeading());
    ASSERT_NE(pushed->leadingView(), nullptr);
    EXPECT_EQ(pushed->titleSpacing(), 8);
    EXPECT_EQ(pushed->titleRect().left(), 40 + 8);
    QTest::mouseClick(qobject_cast<QAbstractButton *>(pushed->leadingView()), Qt::LeftButton);
    // One expression serves both passes: a willing page is no longer active after the click, a
    // refusing one still is.
    EXPECT_EQ(route->isActive(), refuses) << refuses;
    // The back button asks the page first, whereas this direct pop() takes even a refusing page
    // off. Without it the list of routes would not be empty below.
    if (refuses) navigator->pop(route);
  }
  ASSERT_TRUE(navigator->routes().isEmpty());

  // The window's base content is no route: no back button, 16 of spacing,
  // also while a page is open above it.
  QPointer<Route> above = new PageRoute(new QWidget);
  navigator->push(above);
  auto *base = new QWidget(&w.window);
  base->setGeometry(0, 0, 400, 200);
  // The base was created after the open page and would otherwise be stacked above it. Lowering it
  // restores the arrangement of window content beneath a page.
  base->lower();
  base->show();
  AppScreenBar *root = appScreenBar({.title = QStringLiteral("Settings")});
  // The parent chain decides whether the bar belongs to a page. This one leads to the window
  // without passing a route, even though a route is open in the same window.
  root->setParent(base);
  root->setGeometry(0, 0, 400, root->preferredHeight());
  root->show();
  EXPECT_FALSE(root->hasLeading());
  EXPECT_EQ(root->leadingView(), nullptr);
  EXPECT_EQ(root->titleRect().left(), 16);
  navigator->pop(above);
  ASSERT_TRUE(QTest::qWaitFor([&] { return above.isNull(); }, 5000));

  auto *custom = new QWidget;
  custom->setFixedSize(100, 30);
  AppScreenBar *centred = appScreenBar({.title = QString(), .titleWidget = custom});
  centred->setParent(base);
  centred->setGeometry(0, 0, 400, centred->preferredHeight());
  centred->show();
  EXPECT_TRUE(centred->titleCentered());
  // A 100 px widget centred in 400 px covers 150 to 249, and QRect::center() halves 399 in
  // integers, which gives 199 and not 200.
  EXPECT_EQ(custom->geometry().center().x(), 199);

  auto *bottom = new QWidget;
  bottom->setFixedHeight(36);
  AppScreenBar *withBottom = appScreenBar({.title = QStringLiteral("x"), .bottom = bottom});
  // The bottom widget adds its fixed 36 px to the bar's own 56, so callers that size the bar by
  // preferredHeight() leave room for both.
  EXPECT_EQ(withBottom->preferredHeight(), 56 + 36);
  // This bar was never given a parent, so nothing else would free it.
  delete withBottom;

  const QImage image = renderAt(root, 1);
  EXPECT_TRUE(near(pixel(image, 390, 5), QColor::fromRgba(0xFFF1F1F3), 1));
}

TEST(FormField, BordersFollowFocusAndError) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    ThemedWindow w(b);
    auto *field = new QLineEdit(&w.window);
    auto *other = new QLineEdit(&w.window);
    // The decorator stays attached to the field. Decorating the same field again further down
    // changes what this same pointer reports, so `d` is fetched once.
    FormFieldDecorator *d = appFormFieldDecoration(field, {.contentPadding = QMargins(12, 8, 12, 8),
                                                           .hintText = QStringLiteral("#RRGGBB")});
    field->setGeometry(10, 10, 200, 40);
    other->setGeometry(10, 60, 200, 40);
    field->show();
    other->show();
    // Keyboard focus is given only within an active window, so without this wait the setFocus()
    // calls below could have no effect.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    const SchemeRoles &roles = themeOf(field).colorScheme.roles;
    // Focus is parked on the second field so that the first is known to be unfocused when its
    // resting border is read.
    other->setFocus();
    EXPECT_EQ(d->currentBorder().width, 0.5);
    EXPECT_EQ(d->currentBorder().color.rgba(), roles.outlineVariant);
    field->setFocus();
    EXPECT_EQ(d->currentBorder().color.rgba(), AppColors::primary);
    // At scale 2 the half-pixel line covers one device pixel of the edge.
    const QImage focused = renderAt(field, 2);
    EXPECT_TRUE(near(pixel(focused, 100, 0), QColor::fromRgba(AppColors::primary), 30));
    EXPECT_TRUE(near(pixel(focused, 100, 20), ListColors::item(field), 2));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("#RRGGBB"));

    appFormFieldDecoration(field, {.contentPadding = QMargins(12, 8, 12, 8), .hasError = true});
    // An error outranks focus: colour and width stay the same whether the decorated field or its
    // neighbour has the focus.
    for (QLineEdit *focus : {field, other}) {
      focus->setFocus();
      EXPECT_EQ(d->currentBorder().width, 1);
      EXPECT_EQ(d->currentBorder().color.rgba(), roles.error);
    }
    // The error border is a full pixel wide, so at scale 1 it already fills the topmost row.
    const QImage error = renderAt(field, 1);
    EXPECT_TRUE(near(pixel(error, 100, 0), QColor::fromRgba(roles.error), 30));
  }
}

TEST(AppBarSearchField, ClearButtonOnlyWhileThereIsText) {
  ThemedWindow w;
  auto *line = new QLineEdit;
  AppBarSearchField search(line, QStringLiteral("Search"), &w.window);
  search.setGeometry(0, 0, 300, 56);
  search.show();
  // The test never calls setFocus(), so the search field has to claim the focus itself when it is
  // shown.
  EXPECT_TRUE(QTest::qWaitFor([&] { return line->hasFocus(); }, 5000));
  EXPECT_EQ(search.clearButton(), nullptr);
  line->setText(QStringLiteral("capture"));
  // Read straight after setText() with no wait: the button has to exist as soon as the text
  // changes.
  QWidget *clear = search.clearButton();
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->size(), QSize(40, 40));
  // QRect::right() is the last column inside the rectangle, so width - 1 means flush with the
  // field's right edge.
  EXPECT_EQ(clear->geometry().right(), line->width() - 1);
  // The magnifier of the earlier decoration is gone from sight at once, not
  // only once its deferred delete runs.
  const FormFieldDecoration &now = FormFieldDecorator::of(line)->decoration();
  // Replaced icons may still be children until the event loop deletes them, so the loop looks at
  // visible children only and accepts just the two icons of the current decoration.
  for (QWidget *child : line->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (child->isVisible()) EXPECT_TRUE(child == now.prefixIcon || child == now.suffixIcon);
  QTest::mouseClick(qobject_cast<QAbstractButton *>(clear), Qt::LeftButton);
  EXPECT_TRUE(line->text().isEmpty());
  EXPECT_EQ(search.clearButton(), nullptr);
  EXPECT_EQ(FormFieldDecorator::of(line)->decoration().borderRadius, 24);
  EXPECT_EQ(line->textMargins().left(), 40);
  // With the clear button gone the right margin falls back to 12, while the left one still keeps
  // 40 clear for the magnifier.
  EXPECT_EQ(line->textMargins().right(), 12);
}

TEST(SearchHighlight, MatchesIgnoreCaseAndKeepTheTextsCapitals) {
  const QString text = QStringLiteral("Capture, CAPTURED and recapture");
  // The trailing blank must be dropped before the search, because "cap " with its blank occurs
  // nowhere in this text.
  const auto found = searchHighlights(text, QStringLiteral("cap "));
  ASSERT_EQ(found.size(), 3);
  QStringList shown;
  // Start and length refer to the text as given, not to a lower-cased copy, so cutting them out
  // returns the original capitals.
  for (const auto &h : found) shown << text.mid(h.start, h.length);
  EXPECT_EQ(shown, (QStringList{QStringLiteral("Cap"), QStringLiteral("CAP"), QStringLiteral("cap")}));
  EXPECT_EQ(found[0].background, 0x80FFD740u);
  EXPECT_TRUE(searchHighlights(text, QString()).isEmpty());
  // A query of blanks alone shrinks to nothing and must act like an empty one. Otherwise it would
  // match at every position or not end.
  EXPECT_TRUE(searchHighlights(text, QStringLiteral("   ")).isEmpty());
  // The search resumes after each match: "aa" in "aaaa" twice, not three times.
  const auto overlapping = searchHighlights(QStringLiteral("aaaa"), QStringLiteral("aa"));
  ASSERT_EQ(overlapping.size(), 2);
  EXPECT_EQ(overlapping[1].start, 2);
  // A letter with a longer lower-case form does not shift later matches.
  const QString turkish = QStringLiteral("İstanbul log");
  // The capital İ lower-cases to two UTF-16 units. In the original "log" starts at 9, in a
  // lower-cased copy at 10, and using 10 here would cut out "og".
  const auto afterI = searchHighlights(turkish, QStringLiteral("log"));
  ASSERT_EQ(afterI.size(), 1);
  EXPECT_EQ(turkish.mid(afterI[0].start, afterI[0].length), QStringLiteral("log"));
}

TEST(SearchHighlight, PaintsAmberBehindMatchesInTwoLinesAtMost) {
  ThemedWindow w;
  const KitTextStyle style = themeOf(&w.window).textTheme.bodyMedium;
  HighlightedText *view = buildHighlightedText(QStringLiteral("error: capture failed"), QStringLiteral("capture"), style);
  view->setParent(&w.window);
  view->setGeometry(0, 0, 300, view->heightForWidth(300));
  view->show();
  const QImage image = renderAt(view, 1, Qt::white);
  // The highlight is half transparent, so the image holds the mix with the white backdrop, about
  // (255, 235, 159), and not the amber itself.
  const QColor amber = testing::over(QColor::fromRgba(0x80FFD740), Qt::white);
  // Glyphs cover part of the highlighted area, so only a lower bound on the number of matching
  // pixels is checked.
  EXPECT_GT(countNear(image, QRectF(0, 0, 300, view->height()), amber, 4), 30);
  HighlightedText *plain = buildHighlightedText(QStringLiteral("error: capture failed"), QString(), style);
  plain->setParent(&w.window);
  plain->setGeometry(0, 0, 300, 40);
  EXPECT_EQ(countNear(renderAt(plain, 1, Qt::white), QRectF(0, 0, 300, 40), amber, 4), 0);
  // 400 characters overflow two lines at either width, so equal heights show that the line limit,
  // not the text length, decides the height.
  HighlightedText *longOne = buildHighlightedText(QStringLiteral("word ").repeated(80), QStringLiteral("word"), style);
  EXPECT_EQ(longOne->heightForWidth(200), longOne->heightForWidth(100));  // two lines either way
  delete longOne;
}

TEST(CardHeaderBar, CloseAsksTheRouteToPopAndTitleIsCentred) {
  ThemedWindow w(Brightness::dark, QSize(400, 300));
  Navigator *navigator = Navigator::rootOf(&w.window);
  auto *stays = new PageRoute(new QWidget, true);
  navigator->push(stays);
  // On top of a route that refuses, a sheet's header closes its own route.
  auto *header = new CardHeaderBar(QStringLiteral("Update"));
  // Closing may destroy the page, so it is watched through a guarded pointer and the later check
  // accepts either a destroyed or an inactive page.
  QPointer<Route> sheet = new PageRoute(header);
  navigator->push(sheet);
  CardHeaderBar &bar = *header;
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar.width() == 400; }, 5000));
  EXPECT_EQ(bar.height(), 44);
  // The title area is 340 wide from x = 52 and so ends at 392, 8 px short of the right edge.
  EXPECT_EQ(bar.titleRect(), QRectF(52, 0, 400 - 44 - 16, 44));
  const QImage image = renderAt(&bar, 2);
  const QColor circle = QColor::fromRgba(themeOf(&bar).colorScheme.roles.surfaceContainerHighest);
  EXPECT_TRUE(near(pixel(image, 8, 22), circle, 2));
  bar.setLayoutDirection(Qt::RightToLeft);
  // Right-to-left layout moves the button to the other side, 2 px from the edge. As right() is
  // inclusive, that is column 397.
  EXPECT_EQ(bar.closeButton()->geometry().right(), 400 - 1 - 2);
  QTest::mouseClick(bar.closeButton(), Qt::LeftButton);
  EXPECT_FALSE(sheet && sheet->isActive());
  // Only the sheet goes. The page below is neither closed along with it nor able to block it by
  // refusing.
  EXPECT_EQ(navigator->top(), stays);
  // A route that refuses stays.
  auto *refusing = new CardHeaderBar(QStringLiteral("Busy"));
  // Placed in the refusing page's own layout, the header finds that page as its route, and its
  // close button meets the refusal.
  stays->layout()->addWidget(refusing);
  refusing->show();
  QTest::mouseClick(refusing->closeButton(), Qt::LeftButton);
  EXPECT_TRUE(stays->isActive());
}

TEST(ThemedViews, ViewsBuiltBeforeJoiningAThemedWindowTakeItsTheme) {
  // Screens build their views first and add them to the window afterwards.
  auto *column = new QWidget;
  auto *layout = new QVBoxLayout(column);
  auto *header = new CardHeaderBar(QStringLiteral("Update"));
  auto *line = new QLineEdit(QStringLiteral("#326AFB"));
  // Decorating happens while the field has no themed ancestor, so whatever colours it starts with
  // have to be replaced later.
  appFormFieldDecoration(line, {.contentPadding = QMargins(12, 8, 12, 8)});
  layout->addWidget(header);
  layout->addWidget(line);
  QWidget window;
  window.resize(400, 200);
  ThemeScope::install(&window, buildAppTheme(Brightness::dark));
  // This is the step under test: joining the window puts the whole column below its theme scope.
  // It also makes the window the owner of the column.
  column->setParent(&window);
  column->setGeometry(window.rect());
  window.show();
  const SchemeRoles &dark = kDarkSchemeRoles;
  EXPECT_EQ(line->palette().color(QPalette::Text).rgba(), dark.onSurface);
  const QImage image = renderAt(header, 2);
  const QPoint c = header->closeButton()->geometry().center();
  // 14 px left of the button's centre is still on the disc but away from the middle, where the
  // icon is drawn.
  EXPECT_TRUE(near(pixel(image, c.x() - 14, c.y()), QColor::fromRgba(dark.surfaceContainerHighest), 2));
}

}  // namespace
}  // namespace frambo

#include "small_views_test.moc"
