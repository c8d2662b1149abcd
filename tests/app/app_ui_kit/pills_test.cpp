// Pills: the switcher's choice of layout and its segments, the chip and its
// measures, placeholders in a hint, and the key-combination pill.
#include "app/app_ui_kit/hotkey_pill.h"
#include "app/app_ui_kit/ink.h"
#include "app/app_ui_kit/pill_hint_text.h"
#include "app/app_ui_kit/pill_segmented_switcher.h"
#include "app/app_ui_kit/pulsing_dot.h"
#include "app/app_ui_kit/selected_pill.h"
#include "app/app_ui_kit/text_block.h"
#include "app/app_ui_kit/tokens.h"
#include "tests/app/app_ui_kit/render_support.h"

#include <QTest>
#include <gtest/gtest.h>
#include <limits>

namespace frambo {
namespace {

using testing::countNear;
using testing::near;
using testing::pixel;
using testing::renderAt;
using testing::ThemedWindow;

// Must be the style the switcher draws its labels with, because the tests add measured text widths
// to fixed paddings and compare the sums exactly.
KitTextStyle segmentStyle(const QWidget *w) { return themeOf(w).textTheme.bodyMedium.withWeight(500); }

// Puts a switcher into a themed window of its own. The window is the switcher's parent and deletes
// it. Members are initialised in the order of declaration, so w has to stay before switcher, whose
// constructor needs the window.
struct SwitcherFixture {
  explicit SwitcherFixture(PillSegmentedSwitcherOptions options, Brightness b = Brightness::light)
      : w(b, QSize(600, 200)), switcher(new PillSegmentedSwitcher(std::move(options), &w.window)) {
    switcher->show();
  }
  // No layout manages the switcher, so its height has to be asked for at each new width. The width
  // is cut to whole pixels, so a caller that needs a fractional width to fit must round it up
  // first.
  void setWidth(double width) {
    const int wi = static_cast<int>(width);
    switcher->setGeometry(0, 0, wi, switcher->heightForWidth(wi));
  }
  ThemedWindow w;
  PillSegmentedSwitcher *switcher;
};

// Compares the natural width with the sum of its parts, then goes one pixel below it to see the
// layout change.
TEST(PillSegmentedSwitcher, NaturalWidthAndLayoutChoice) {
  SwitcherFixture f({.labels = {QStringLiteral("Capture"), QStringLiteral("Settings")}});
  const double a = measureTextWidth(QStringLiteral("Capture"), segmentStyle(f.switcher));
  const double b = measureTextWidth(QStringLiteral("Settings"), segmentStyle(f.switcher));
  // 8 for the track's padding and 66 around each label. Labels 50 and 55 wide would give 8 + 132 +
  // 105 = 245.
  EXPECT_DOUBLE_EQ(f.switcher->contentWidth(), 8 + 2 * 66 + a + b);
  SwitcherFixture empty({.labels = {QStringLiteral("Capture"), QString()}});
  // A segment with an empty label counts as 44 in all, not as 66 with no text. With a = 50 the sum
  // is 8 + 66 + 50 + 44 = 168.
  EXPECT_DOUBLE_EQ(empty.switcher->contentWidth(), 8 + 66 + a + 44);

  const double inf = std::numeric_limits<double>::infinity();
  // The first argument is the width on offer, the second the natural width. Unlimited room takes
  // the content layout however wide the labels are, and an exact fit still counts as fitting.
  EXPECT_EQ(PillSegmentedSwitcher::chooseLayout(inf, 1e9), SegmentLayout::content);
  EXPECT_EQ(PillSegmentedSwitcher::chooseLayout(300, 300), SegmentLayout::content);
  EXPECT_EQ(PillSegmentedSwitcher::chooseLayout(299, 300), SegmentLayout::wrap);

  // Rounded up because setWidth drops the fraction: at 245.3 the switcher would get 245, too
  // little for its content, and would wrap.
  const double natural = std::ceil(f.switcher->contentWidth());
  f.setWidth(natural);
  EXPECT_EQ(f.switcher->currentLayout(), SegmentLayout::content);
  f.setWidth(natural - 1);
  EXPECT_EQ(f.switcher->currentLayout(), SegmentLayout::wrap);
  // wrap: equal shares of the width inside the track's padding
  EXPECT_DOUBLE_EQ(f.switcher->segmentRect(0).width(), (natural - 1 - 8) / 2);
  EXPECT_EQ(f.switcher->segmentRect(0).height(), f.switcher->segmentRect(1).height());
}

// Segment 1 is selected from the start and is also the first one tapped, so the test fails if a
// tap on the selected segment is swallowed.
TEST(PillSegmentedSwitcher, TapReportsTheIndexAlsoWhenSelected) {
  QList<int> taps;
  SwitcherFixture f({.labels = {QStringLiteral("A"), QStringLiteral("B")}, .selectedIndex = 1,
                     .onChanged = [&](int i) { taps << i; }});
  f.setWidth(400);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.w.window));
  for (int i : {1, 0, 1}) {
    // Segment rectangles are in the switcher's coordinates, while the click is sent to the window.
    const QPoint at = f.switcher->mapTo(&f.w.window, f.switcher->segmentRect(i).center().toPoint());
    QTest::mouseClick(f.w.window.windowHandle(), Qt::LeftButton, {}, at);
  }
  EXPECT_EQ(taps, (QList<int>{1, 0, 1}));

  // A tap whose handler moves the badge rebuilds the segments under it.
  PillSegmentedSwitcher *rebuilt = nullptr;
  PillSegmentedSwitcherOptions options{.labels = {QStringLiteral("A"), QStringLiteral("B")}};
  // Captures the pointer by reference, since the switcher it names is created only after the
  // options. The handler changes the segments while the click on one of them is still being
  // handled, so the switcher must not rely on the old segment after the callback returns.
  options.onChanged = [&rebuilt](int i) {
    rebuilt->setSelectedIndex(i);
    rebuilt->setBadge(1 - i, Qt::red, false);
  };
  rebuilt = new PillSegmentedSwitcher(options, &f.w.window);
  rebuilt->setGeometry(0, 100, 400, rebuilt->heightForWidth(400));
  rebuilt->show();
  const QPoint at = rebuilt->mapTo(&f.w.window, rebuilt->segmentRect(1).center().toPoint());
  QTest::mouseClick(f.w.window.windowHandle(), Qt::LeftButton, {}, at);
  EXPECT_EQ(rebuilt->selectedIndex(), 1);
  // For the tapped index 1 the handler puts the badge on segment 1 - 1 = 0, so a dot must exist
  // although the options named none.
  ASSERT_NE(rebuilt->badgeDot(), nullptr);
}

TEST(PillSegmentedSwitcher, SelectedSegmentIsKitBlueOnTheTrack) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    SwitcherFixture f({.labels = {QStringLiteral("Capture"), QStringLiteral("Settings")}}, b);
    f.setWidth(400);
    const QImage image = renderAt(f.switcher, 2, Qt::white);
    const QRectF selected = f.switcher->segmentRect(0);
    // 12 pixels in from the left is still clear of the check mark, which is looked for from 22 to
    // 38.
    EXPECT_TRUE(near(pixel(image, selected.left() + 12, selected.center().y()), QColor::fromRgba(AppColors::primary)));
    const QRectF other = f.switcher->segmentRect(1);
    // The track is translucent, so the expected colour is mixed with the backdrop: black at 20 of
    // 255 over white gives 235 in each channel.
    const QColor track = b == Brightness::dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 20);
    EXPECT_TRUE(near(pixel(image, other.left() + 8, other.center().y()), testing::over(track, Qt::white), 3));
    // The check mark before the selected label, in white.
    EXPECT_GT(countNear(image, QRectF(selected.left() + 22, selected.top(), 16, selected.height()), Qt::white, 30), 4);
  }
}

// A kit-blue dot would vanish on the kit-blue selected segment, so there it turns white. A red dot
// keeps its colour on that segment, and a blue one keeps it on a segment that isn't selected.
TEST(PillSegmentedSwitcher, BadgeOnTheSelectedSegmentTurnsWhiteOnlyForTheKitBlue) {
  struct Case {
    int badge;
    QColor color;
    QColor shown;
  };
  const QColor blue = QColor::fromRgba(AppColors::primary), red = QColor::fromRgba(AppColors::danger);
  for (const Case &c : {Case{0, blue, Qt::white}, Case{0, red, red}, Case{1, blue, blue}}) {
    SwitcherFixture f({.labels = {QStringLiteral("Capture"), QStringLiteral("Settings")}, .selectedIndex = 0,
                       .badgeIndex = c.badge, .badgeColor = c.color});
    f.setWidth(400);
    ASSERT_NE(f.switcher->badgeDot(), nullptr);
    EXPECT_EQ(f.switcher->badgeDotColor(), c.shown) << c.badge;
    const QRect dot = f.switcher->badgeDot()->geometry();
    const QRectF label = f.switcher->labelRect(c.badge);
    EXPECT_EQ(dot.size(), QSize(8, 8));
    // The dot starts where the label ends and 3 pixels above its top. For a label with its right
    // edge at 100 and its top at 10 the dot is at (100, 7).
    EXPECT_NEAR(dot.top(), label.top() - 3, 0.5);
    EXPECT_NEAR(dot.left() + 8, label.right() + 8, 0.5);
  }
}

// The wrap layout allows four lines and then elides. The content layout stops at two, even when
// the label brings its own line breaks.
TEST(PillSegmentedSwitcher, LongLabelsWrapToFourLinesOnlyInWrapLayout) {
  const QString longLabel = QStringLiteral("a label long enough to need many lines in a narrow segment");
  SwitcherFixture f({.labels = {longLabel, QStringLiteral("B")}});
  f.setWidth(260);
  ASSERT_EQ(f.switcher->currentLayout(), SegmentLayout::wrap);
  EXPECT_EQ(f.switcher->labelLines(0), 4);
  EXPECT_TRUE(f.switcher->labelElided(0));
  const QChar br = QChar::LineSeparator;
  // Both %1 marks are replaced by the separator, which makes three lines, one more than the
  // content layout shows.
  SwitcherFixture content({.labels = {QStringLiteral("one%1two%1three").arg(br), QStringLiteral("B")}});
  content.setWidth(600);
  ASSERT_EQ(content.switcher->currentLayout(), SegmentLayout::content);
  EXPECT_EQ(content.switcher->labelLines(0), 2);
}

// The static measures let a caller reserve room before a pill exists, so they must agree with the
// size hint of a pill that has been built.
TEST(SelectedPill, MeasuresMatchTheBuiltPill) {
  ThemedWindow w;
  EXPECT_EQ(SelectedPill::measureHeight(&w.window), 32);
  EXPECT_EQ(SelectedPill::measureWidth(&w.window, false, QString()), 16 + 24);
  // With a leading widget and no label the width is 8 + 24 + 24 = 56; the 6 in the labelled sum
  // below is left out when no text follows.
  EXPECT_EQ(SelectedPill::measureWidth(&w.window, true, QString()), 56);
  const QString label = QStringLiteral("Warnings");
  const KitTextStyle style = themeOf(&w.window).textTheme.bodySmall.withWeight(600);
  // A label 60.3 wide gives 122.3, rounded up to 123 so that the text isn't cut.
  EXPECT_EQ(SelectedPill::measureWidth(&w.window, true, label), std::ceil(8 + 24 + 6 + measureTextWidth(label, style) + 24));
  SelectedPill pill(new QWidget, label, [] {}, QStringLiteral("close"), &w.window);
  EXPECT_EQ(pill.sizeHint(), QSize(SelectedPill::measureWidth(&w.window, true, label), 32));
}

TEST(SelectedPill, SurfaceAndTap) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    ThemedWindow w(b);
    int taps = 0;
    SelectedPill pill(new QWidget, QStringLiteral("Errors"), [&] { ++taps; }, QString(), &w.window);
    pill.resize(pill.sizeHint());
    pill.show();
    const QColor onSurface = QColor::fromRgba(themeOf(&pill).colorScheme.roles.onSurface);
    const QImage image = renderAt(&pill, 2, Qt::white);
    // 6 pixels from the right edge is inside the 24 pixels kept free after the label, so no letter
    // disturbs the colour.
    EXPECT_TRUE(near(pixel(image, pill.width() - 6, 16), testing::over(withAlpha(onSurface, 0.10), Qt::white), 2));
    EXPECT_TRUE(near(pixel(image, 0.5, 0.5), Qt::white, 10));  // rounded
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    // x = 20 lies on the leading widget, which takes up 8 to 32, so a tap there has to count as a
    // tap on the pill.
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, pill.mapTo(&w.window, QPoint(20, 16)));
    EXPECT_EQ(taps, 1);
  }
}

TEST(PillHintText, PlaceholdersBecomeInlineViews) {
  // QString stores its length, so a zero character can stand inside the text as a placeholder
  // without ending it.
  const QChar nul(u'\0');
  const auto pieces = splitHint(QStringLiteral("Press %1 to capture").arg(nul), {nul});
  ASSERT_EQ(pieces.size(), 3);
  EXPECT_EQ(pieces[0].text, QStringLiteral("Press "));
  EXPECT_TRUE(pieces[1].isSpan());
  EXPECT_EQ(*pieces[1].placeholder, nul);
  EXPECT_EQ(pieces[2].text, QStringLiteral(" to capture"));

  const QString plain = QStringLiteral("No placeholders here");
  // A hint without placeholders stays one piece, whether none occurs in the text or none is given.
  ASSERT_EQ(splitHint(plain, {nul}).size(), 1);
  EXPECT_EQ(splitHint(plain, {}).value(0).text, plain);

  ThemedWindow w;
  int taps = 0;
  // One entry serves each place where its character occurs: two stars give two separate pills with
  // the same label and handler.
  PillHintText hint(QStringLiteral("Use * or * anywhere"), {{u'*', hotkeyPillSpan(QStringLiteral("Ctrl+Shift+2"), [&] { ++taps; })}},
                    QMargins(52, 0, 16, 12), &w.window);
  hint.setGeometry(0, 0, 400, hint.heightForWidth(400));
  hint.show();
  ASSERT_EQ(hint.inlineViews().size(), 2);
  // The pills add nothing to the plain text, so the spaces on both sides of each star meet and
  // show up as a double space.
  EXPECT_EQ(hint.plainText(), QStringLiteral("Use  or  anywhere"));
  for (QWidget *v : hint.inlineViews()) {
    auto *pill = qobject_cast<HotkeyPill *>(v);
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->label(), QStringLiteral("Ctrl+Shift+2"));
    EXPECT_GE(v->x(), 52);
  }
  EXPECT_LT(hint.inlineViews()[0]->x(), hint.inlineViews()[1]->x());
  EXPECT_EQ(hint.height(), hint.heightForWidth(400));
  // Both pills sit on the middle of the same line.
  EXPECT_EQ(hint.inlineViews()[0]->geometry().center().y(), hint.inlineViews()[1]->geometry().center().y());
}

// The margins are mirrored with the direction: the 52 given as the left margin is kept free on the
// right, so nothing may pass 400 - 52 = 348. The pill follows the first word and therefore still
// lies in the right half.
TEST(PillHintText, RightToLeftFlowsFromTheRightEdge) {
  ThemedWindow w;
  w.window.setLayoutDirection(Qt::RightToLeft);
  PillHintText hint(QStringLiteral("اضغط * للالتقاط"), {{u'*', hotkeyPillSpan(QStringLiteral("Super+2"), [] {})}},
                    QMargins(52, 0, 16, 12), &w.window);
  hint.setGeometry(0, 0, 400, hint.heightForWidth(400));
  hint.show();
  QWidget *pill = hint.inlineViews().value(0);
  ASSERT_NE(pill, nullptr);
  EXPECT_GT(pill->x(), 200);
  EXPECT_LE(pill->geometry().right(), 400 - 52);
}

TEST(PillHintText, ALeftToRightWordStartsItsRightToLeftLineAtTheEdge) {
  ThemedWindow w;
  w.window.setLayoutDirection(Qt::RightToLeft);
  // The name first in reading order: its ink reaches the line's right edge,
  // the space after it goes to its left, before the Arabic word.
  PillHintText hint(QStringLiteral("Frambo أي"), {}, QMargins(0, 0, 0, 0), &w.window);
  hint.setGeometry(0, 0, 300, hint.heightForWidth(300));
  hint.show();
  const QImage image = renderAt(&hint, 1, Qt::white);
  // Columns are scanned from left to right, so the last one assigned is the rightmost with ink.
  // The tolerance of 60 skips the faint edges of the letters.
  int rightmostInk = -1;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (!near(image.pixelColor(x, y), Qt::white, 60)) rightmostInk = x;
  // The last column is 299. A space placed to the right of the name would push its ink further
  // left than the few pixels allowed here.
  EXPECT_GE(rightmostInk, 300 - 3);
}

TEST(HotkeyPill, LooksAndTaps) {
  ThemedWindow w(Brightness::dark);
  w.window.setLayoutDirection(Qt::RightToLeft);
  int taps = 0;
  HotkeyPill pill(QStringLiteral("Ctrl+Shift+2"), [&] { ++taps; }, &w.window);
  pill.resize(pill.sizeHint());
  pill.show();
  const KitTextStyle style = themeOf(&pill).textTheme.bodySmall.withWeight(600);
  // One line of the small body style and a pixel above and below.
  EXPECT_EQ(pill.sizeHint().height(), std::ceil(TextBlock(QStringLiteral("x"), style).lineHeight()) + 2);
  EXPECT_EQ(pill.sizeHint().width(), std::ceil(measureTextWidth(QStringLiteral("Ctrl+Shift+2"), style)) + 16);
  // The keys read left to right also in a right-to-left window.
  ThemedWindow ltrWindow(Brightness::dark);
  HotkeyPill ltr(QStringLiteral("Ctrl+Shift+2"), [] {}, &ltrWindow.window);
  ltr.resize(ltr.sizeHint());
  // The two pills differ only in the direction of their windows, and both windows are dark, so the
  // images must match pixel for pixel. Keys put in reverse order would make them differ.
  EXPECT_EQ(renderAt(&pill, 2), renderAt(&ltr, 2));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
  QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, pill.mapTo(&w.window, pill.rect().center()));
  EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace frambo
