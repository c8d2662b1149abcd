// Settings rows: the three layouts, where a value text goes, the colours of
// a destructive row, taps in a split row, and the titled section.
#include "app/app_ui_kit/ink.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/tiles.h"
#include "app/app_ui_kit/tokens.h"
#include "tests/app/app_ui_kit/render_support.h"

#include <QApplication>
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

// A row shown in a themed window at the given width.
struct RowFixture {
  // The row is built as a child of the window, which owns it, so w has to stay declared before
  // row. The window is already visible at this point, and a child added to a visible window stays
  // hidden until it is shown itself.
  explicit RowFixture(SettingsListRowOptions options, int width = 360, Brightness b = Brightness::light)
      : w(b, QSize(width, 400)), row(new SettingsListRow(std::move(options), &w.window)) {
    setWidth(width);
    row->show();
  }
  // The height depends on the width because texts wrap or stack, so both are set together. Call it
  // again after a change that affects the layout, such as the direction.
  void setWidth(int width) { row->setGeometry(0, 0, width, row->heightForWidth(width)); }
  ThemedWindow w;
  SettingsListRow *row;
};

TEST(SettingsListRow, ValueGoesInlineWithHalfAPixelToSpare) {
  struct Case {
    double title, value, available;
    bool subtitle, inlined;
  };
  // The value fits when title + 12 + value + 0.5 is at most the available width. 100 + 12 + 50 +
  // 0.5 = 162.5 just fits, while 162.4 does not. A subtitle rules inline out even at 500, and two
  // empty texts still need 12.5.
  for (const Case &c : {Case{100, 50, 162.5, false, true}, Case{100, 50, 162.4, false, false},
                        Case{100, 50, 500, true, false}, Case{0, 0, 12.5, false, true}})
    EXPECT_EQ(SettingsListRow::valueFitsInline(c.title, c.value, c.available, c.subtitle), c.inlined)
        << c.title << " " << c.value << " " << c.available;

  // The widget applies the rule to the measured texts at each width.
  RowFixture f({.title = QStringLiteral("Format"), .valueText = QStringLiteral("PNG")});
  const KitTextStyle &title = themeOf(f.row).textTheme.titleMedium;
  // The same sum with measured texts, plus 32 for the 16 px padding at each side. The title must
  // be measured at weight 400, the one the row draws with, or the threshold moves.
  const double need = measureTextWidth(QStringLiteral("Format"), title.withWeight(400)) + 12 +
                      measureTextWidth(QStringLiteral("PNG"), themeOf(f.row).textTheme.bodyMedium) + 0.5 + 32;
  // Widths are whole pixels, so rounding up gives the narrowest row that fits, and one pixel less
  // must stack the value under the title.
  const int fits = static_cast<int>(std::ceil(need));
  f.setWidth(fits);
  EXPECT_TRUE(f.row->valueInline());
  EXPECT_EQ(f.row->titleRect().center().y(), f.row->valueRect().center().y());
  EXPECT_GT(f.row->valueRect().left(), f.row->titleRect().left());
  f.setWidth(fits - 1);
  EXPECT_FALSE(f.row->valueInline());
  EXPECT_GT(f.row->valueRect().top(), f.row->titleRect().bottom());
}

TEST(SettingsListRow, ValueRowWithSubtitleStacksTitleValueSubtitle) {
  RowFixture f({.title = QStringLiteral("Folder"), .subtitle = QStringLiteral("Where captures go"),
                .valueText = QStringLiteral("~/Pictures")},
               600);
  // At 600 px both texts would fit on one line, so it is the subtitle that forces the stacked
  // layout.
  EXPECT_FALSE(f.row->valueInline());
  EXPECT_LT(f.row->titleRect().bottom(), f.row->valueRect().top());
  EXPECT_LT(f.row->valueRect().bottom(), f.row->subtitleRect().top());
  EXPECT_NEAR(f.row->valueRect().top() - f.row->titleRect().bottom(), 2, 0.01);
}

TEST(SettingsListRow, ValueRowIgnoresTrailingAndSplit) {
  // A value text outranks a trailing widget: the switch is accepted but stays hidden, and the main
  // surface takes the full width.
  auto *trailing = new SettingsSwitch(true, [](bool) {});
  RowFixture f({.title = QStringLiteral("Format"), .trailing = trailing, .splitTrailing = true,
                .onTrailingTap = [] {}, .valueText = QStringLiteral("PNG")});
  EXPECT_EQ(f.row->kind(), SettingsListRow::Kind::value);
  EXPECT_FALSE(trailing->isVisible());
  EXPECT_FALSE(f.row->trailingSurface()->isVisible());
  EXPECT_EQ(f.row->mainSurface()->width(), f.row->width());
}

TEST(SettingsListRow, IconWinsOverLeadingAndChevronOverTrailingIcon) {
  // Passed together with an icon name, this widget has to stay hidden.
  auto *leading = new QWidget;
  RowFixture both({.title = QStringLiteral("Save"), .icon = QStringLiteral("folder"), .leading = leading,
                   .showChevron = true, .trailingIcon = QStringLiteral("close")});
  EXPECT_FALSE(leading->isVisible());
  RowFixture chevronOnly({.title = QStringLiteral("Save"), .icon = QStringLiteral("folder"), .showChevron = true});
  // Pixel equality shows that the losing icon leaves no trace. The comparison with closeOnly
  // further down proves that the two icons do look different, so this check can fail.
  EXPECT_EQ(renderAt(both.row, 1), renderAt(chevronOnly.row, 1));
  RowFixture closeOnly({.title = QStringLiteral("Save"), .icon = QStringLiteral("folder"),
                        .trailingIcon = QStringLiteral("close")});
  EXPECT_NE(renderAt(both.row, 1), renderAt(closeOnly.row, 1));
  EXPECT_EQ(both.row->endIconRect().right(), both.row->width() - 16);
  EXPECT_EQ(both.row->leadingRect().left(), 16);
  // 16 px of padding plus 36 for the icon and its gap put the text at 52.
  EXPECT_EQ(both.row->titleRect().left(), 52);
}

TEST(SettingsListRow, DangerRowIsRed) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    RowFixture f({.title = QStringLiteral("Delete all"), .subtitle = QStringLiteral("Cannot be undone"),
                  .icon = QStringLiteral("delete"), .danger = true},
                 360, b);
    // The getters are checked for exact colours, then the rendered pixels for actual use of them,
    // at both device-pixel ratios.
    EXPECT_EQ(f.row->titleColor().rgba(), AppColors::danger);
    EXPECT_EQ(f.row->secondaryColor().rgba(), AppColors::danger);
    EXPECT_EQ(f.row->subtitleColor().rgba(), withOpacity(AppColors::danger, 0.65));
    for (double dpr : {1.0, 2.0}) {
      // Rendered over the list item colour, so that translucent ink blends with a known backdrop.
      const QImage image = renderAt(f.row, dpr, ListColors::item(f.row));
      const QColor red = QColor::fromRgba(AppColors::danger);
      // Antialiased edges mix with the backdrop, so a few pixels close to the red are enough.
      EXPECT_GT(countNear(image, f.row->titleRect(), red, 40), 10) << dpr;
      EXPECT_GT(countNear(image, f.row->leadingRect(), red, 40), 10) << dpr;
      // The 65% red has to be blended before comparing. A channel of 0 over a backdrop of 255, for
      // instance, ends near 89.
      const QColor faded = testing::over(withAlpha(red, 0.65), ListColors::item(f.row));
      EXPECT_GT(countNear(image, f.row->subtitleRect(), faded, 25), 5) << dpr;
    }
  }
  // The counterpart: without the danger flag the title and the subtitle keep their usual dark
  // theme colours.
  RowFixture normal({.title = QStringLiteral("Save"), .subtitle = QStringLiteral("x")}, 360, Brightness::dark);
  EXPECT_EQ(normal.row->titleColor().rgba(), 0xFFFAFAFFu);
  EXPECT_EQ(normal.row->subtitleColor().rgba(), 0xFF99999Eu);
}

TEST(SettingsListRow, SubtitleLineLimit) {
  // 300 characters cannot fit on two lines of a row 300 px wide, so the limit is bound to take
  // effect.
  const QString longText = QStringLiteral("word ").repeated(60);
  RowFixture limited({.title = QStringLiteral("T"), .subtitle = longText}, 300);
  EXPECT_EQ(limited.row->subtitleLines(), 2);
  EXPECT_TRUE(limited.row->subtitleElided());
  // Leaving the option out gives the limit of 2 seen above; an explicit nullopt removes it, and
  // the row grows instead of cutting the text.
  RowFixture unlimited({.title = QStringLiteral("T"), .subtitle = longText, .subtitleMaxLines = std::nullopt}, 300);
  EXPECT_GT(unlimited.row->subtitleLines(), 4);
  EXPECT_FALSE(unlimited.row->subtitleElided());
  EXPECT_GT(unlimited.row->height(), limited.row->height());
}

TEST(SettingsListRow, SplitTrailingTapRunsItsActionNotTheSwitch) {
  // Three separate counters show which handler ran and also that the others did not.
  int trailingTaps = 0, rowTaps = 0, switchChanges = 0;
  auto *toggle = new SettingsSwitch(false, [&](bool) { ++switchChanges; });
  RowFixture f({.title = QStringLiteral("Launch at login"), .trailing = toggle, .splitTrailing = true,
                .onTrailingTap = [&] { ++trailingTaps; }, .onTap = [&] { ++rowTaps; }});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.w.window));
  const QPoint onSwitch = toggle->mapTo(&f.w.window, toggle->rect().center());
  // The click lands on the middle of the switch, yet in a split row the surface around it takes
  // the click.
  QTest::mouseClick(f.w.window.windowHandle(), Qt::LeftButton, {}, onSwitch);
  EXPECT_EQ(trailingTaps, 1);
  EXPECT_EQ(switchChanges, 0);
  EXPECT_EQ(rowTaps, 0);
  // The switch does not flip by itself here; its state is left to the trailing action.
  EXPECT_FALSE(toggle->value());
  QTest::mouseClick(f.w.window.windowHandle(), Qt::LeftButton, {}, QPoint(60, f.row->height() / 2));
  EXPECT_EQ(rowTaps, 1);
  // The divider: 1 x 24, centred, between the parts.
  const QImage image = renderAt(f.row, 1, ListColors::item(f.row));
  // The divider fills the pixel column just left of the trailing surface.
  const double x = f.row->trailingSurface()->x() - 1;
  EXPECT_TRUE(near(pixel(image, x, f.row->height() / 2.0), ListColors::separator(f.row), 3));
  // In a row at least 48 high, a centred line of 24 starts at y 12 or lower, so y 2 must show the
  // background.
  EXPECT_FALSE(near(pixel(image, x, 2), ListColors::separator(f.row), 3));

  // In a plain row the same switch takes its own clicks.
  auto *own = new SettingsSwitch(false, [&](bool v) { switchChanges += v ? 1 : 0; });
  RowFixture plain({.title = QStringLiteral("Sound"), .trailing = own, .onTap = [&] { ++rowTaps; }});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain.w.window));
  QTest::mouseClick(plain.w.window.windowHandle(), Qt::LeftButton, {}, own->mapTo(&plain.w.window, own->rect().center()));
  EXPECT_EQ(switchChanges, 1);
  // Still 1 from the split row above: a click that the switch handles must not also tap the row.
  EXPECT_EQ(rowTaps, 1);
}

TEST(SettingsListRow, SplitTrailingSwitchTakesNoFocusSpaceRunsTheTrailingAction) {
  int trailingTaps = 0, rowTaps = 0, switchChanges = 0;
  auto *toggle = new SettingsSwitch(false, [&](bool) { ++switchChanges; });
  RowFixture f({.title = QStringLiteral("Launch at login"), .trailing = toggle, .splitTrailing = true,
                .onTrailingTap = [&] { ++trailingTaps; }, .onTap = [&] { ++rowTaps; }});
  // Keyboard focus needs an active window; being exposed, which is enough for clicks, would not
  // do.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.w.window));
  f.row->mainSurface()->setFocus();
  QList<QWidget *> visited;
  // Records where each Tab lands. The trailing surface must be among the stops and the switch must
  // not, or one control would be reached twice.
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.append(QApplication::focusWidget());
  }
  EXPECT_FALSE(visited.contains(toggle));
  ASSERT_TRUE(visited.contains(f.row->trailingSurface()));
  f.row->trailingSurface()->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(trailingTaps, 1);
  EXPECT_EQ(switchChanges, 0);
  EXPECT_EQ(rowTaps, 0);

  // The same switch moved to a plain row takes focus and its own keys again.
  SettingsListRowOptions plain = f.row->options();
  // Works on a copy of the options that still holds the same switch, so setOptions has to undo
  // what the split layout did to its focus and clicks.
  plain.splitTrailing = false;
  f.row->setOptions(std::move(plain));
  toggle->setFocus();
  ASSERT_TRUE(toggle->hasFocus());
  QTest::keyClick(toggle, Qt::Key_Space);
  EXPECT_EQ(switchChanges, 1);
  EXPECT_EQ(trailingTaps, 1);
}

// The ink of the first few columns of a value's text: a tilde is short, a
// capital letter tall.
int leadingInkHeight(const QImage &image, const QRect &box, QColor background) {
  // Top and bottom start crossed over, so the first ink pixel sets both. A first of -1 means that
  // no ink has been found yet.
  int first = -1, top = box.bottom(), bottom = box.top();
  // Stops three columns after the first ink: if that is at x 40, columns 40 to 42 are scanned.
  for (int x = box.left(); x <= box.right() && (first < 0 || x < first + 3); ++x) {
    for (int y = box.top(); y <= box.bottom(); ++y) {
      if (near(image.pixelColor(x, y), background, 40)) continue;
      if (first < 0) first = x;
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  // Both ends count, so ink from row 10 to row 13 gives 4. A box without ink gives 0, which the
  // caller checks for.
  return first < 0 ? 0 : bottom - top + 1;
}

TEST(SettingsListRow, PathValueKeepsItsReadingOrderRightToLeft) {
  for (const bool inlineValue : {true, false}) {
    SCOPED_TRACE(inlineValue);
    // The short title leaves room for the value beside it; sixty wide letters push it to its own
    // line, so both layouts are covered.
    SettingsListRowOptions options{.title = inlineValue ? QStringLiteral("Folder") : QString(60, QChar('W')),
                                   .valueText = QStringLiteral("~/Pictures")};
    RowFixture ltr(options, 360);
    RowFixture rtl(options, 360);
    rtl.row->setLayoutDirection(Qt::RightToLeft);
    rtl.setWidth(360);
    // Guards the setup: if the layout were not the intended one, the loop would test the same case
    // twice.
    ASSERT_EQ(rtl.row->valueInline(), inlineValue);
    const QColor bg = ListColors::item(ltr.row);
    const int ltrInk = leadingInkHeight(renderAt(ltr.row, 1, bg), ltr.row->valueRect().toAlignedRect(), bg);
    const int rtlInk = leadingInkHeight(renderAt(rtl.row, 1, bg), rtl.row->valueRect().toAlignedRect(), bg);
    // Read left to right both ways: the tilde comes first, not the P.
    EXPECT_GT(ltrInk, 0);
    // A tilde fills less than half of the line height. If the path were reordered, a tall letter
    // or slash would come first and fail this.
    EXPECT_LT(ltrInk, ltr.row->valueRect().height() / 2);
    EXPECT_NEAR(rtlInk, ltrInk, 1);
    EXPECT_EQ(rtl.row->valueRect().width(), ltr.row->valueRect().width());
  }
}

TEST(SettingsListRow, RowWithoutTapShowsNoRipple) {
  int taps = 0;
  RowFixture tappable({.title = QStringLiteral("About"), .showChevron = true, .onTap = [&] { ++taps; }});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tappable.w.window));
  // Press and release are sent apart because the ripple is checked while the button is still down.
  QTest::mousePress(tappable.w.window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 24));
  EXPECT_TRUE(tappable.row->mainSurface()->rippleVisible());
  QTest::mouseRelease(tappable.w.window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 24));
  EXPECT_EQ(taps, 1);

  RowFixture inert({.title = QStringLiteral("Version")});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&inert.w.window));
  // With this attribute Qt passes mouse events by the surface, so a row without a tap handler
  // gives no feedback.
  EXPECT_TRUE(inert.row->mainSurface()->testAttribute(Qt::WA_TransparentForMouseEvents));
  QTest::mousePress(inert.w.window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 24));
  EXPECT_FALSE(inert.row->mainSurface()->rippleVisible());
  QTest::mouseRelease(inert.w.window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 24));
}

TEST(SettingsListRow, RightToLeftMirrorsButMeasuresTheSame) {
  SettingsListRowOptions options{.title = QStringLiteral("Format"), .icon = QStringLiteral("folder"),
                                 .valueText = QStringLiteral("PNG"), .showChevron = true};
  RowFixture ltr(options, 360);
  RowFixture rtl(options, 360);
  rtl.row->setLayoutDirection(Qt::RightToLeft);
  rtl.setWidth(360);
  EXPECT_EQ(ltr.row->valueInline(), rtl.row->valueInline());
  // The mirror image of the left-to-right row: the leading icon ends 16 px from the right edge,
  // and the chevron starts 16 px from the left.
  EXPECT_EQ(rtl.row->leadingRect().right(), 360 - 16);
  EXPECT_EQ(rtl.row->endIconRect().left(), 16);
  EXPECT_LT(rtl.row->valueRect().left(), rtl.row->titleRect().left());
  EXPECT_EQ(rtl.row->valueRect().width(), ltr.row->valueRect().width());
}

TEST(SettingsListRow, TooNarrowRowLaysOutWithoutFailing) {
  // 10 - 32 - 36 - 32 would be -90, and the result is held at 0 so that no text gets a negative
  // width.
  EXPECT_EQ(SettingsListRow::valueTextWidth(10, true, true), 0);
  // 32 for the side padding, 36 for the leading icon and 32 for the end icon use up exactly 100,
  // so 0 is reached here without the clamp.
  EXPECT_EQ(SettingsListRow::valueTextWidth(100, true, true), 100 - 32 - 36 - 32);
  RowFixture f({.title = QStringLiteral("Format"), .subtitle = QStringLiteral("s"), .icon = QStringLiteral("folder"),
                .valueText = QStringLiteral("PNG"), .showChevron = true},
               10);
  EXPECT_GE(f.row->height(), 48);
  EXPECT_EQ(f.row->valueRect().width(), 0);
  // Even a width of zero must keep the minimum height, so that a row does not collapse while its
  // window is being laid out.
  f.setWidth(0);
  EXPECT_GE(f.row->height(), 48);
}

TEST(SettingsListRow, PlainRowsAreAtLeast48High) {
  RowFixture f({.title = QStringLiteral("A")});
  EXPECT_EQ(f.row->height(), 48);
}

TEST(SettingsSwitch, OnStateIsKitBlueWithWhiteThumb) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    ThemedWindow w(b);
    // Declared after the window, so both switches are destroyed first and detach from it; the
    // window then does not delete them a second time.
    SettingsSwitch on(true, [](bool) {}, &w.window);
    SettingsSwitch off(false, [](bool) {}, &w.window);
    EXPECT_EQ(on.size(), QSize(39, 24));
    const QImage image = renderAt(&on, 2);
    EXPECT_TRUE(near(pixel(image, 6, 12), QColor::fromRgba(AppColors::primary)));
    // In the on state the thumb sits at the right, so x 27 hits it while x 6 hits the track.
    EXPECT_TRUE(near(pixel(image, 27, 12), Qt::white));
    const QImage offImage = renderAt(&off, 2);
    // The wider tolerance makes this negative check stricter: the off track may not even come
    // close to the blue.
    EXPECT_FALSE(near(pixel(offImage, 6, 12), QColor::fromRgba(AppColors::primary), 40));
  }
}

TEST(SettingsListSection, DividersBetweenRowsStartUnderTheTexts) {
  for (int count : {1, 3}) {
    ThemedWindow w(Brightness::light, QSize(400, 600));
    QList<QWidget *> rows;
    for (int i = 0; i < count; ++i) rows << new SettingsListRow({.title = QStringLiteral("Row %1").arg(i)});
    QWidget *section = settingsListSection(QStringLiteral("General"), rows);
    section->setParent(&w.window);
    // heightForWidth gives -1 for a widget whose height does not depend on its width, and the size
    // hint is used then.
    section->setGeometry(0, 0, 400, section->heightForWidth(400) > 0 ? section->heightForWidth(400)
                                                                      : section->sizeHint().height());
    // setParent hides a widget, so it has to be shown again.
    section->show();
    const auto dividers = section->findChildren<SettingsSectionDivider *>();
    // Dividers stand between rows and not at the ends: one row has none, three rows have two.
    ASSERT_EQ(dividers.size(), count - 1);
    const QImage image = renderAt(section, 1, ListColors::background(section));
    for (auto *d : dividers) {
      const QPoint at = d->mapTo(section, QPoint(0, 0));
      EXPECT_EQ(at.x(), 12);  // the container's margin
      const QColor sep = ListColors::separator(section);
      // The widget spans the container, but its line starts at 52, where the title of a row with
      // an icon begins. Columns 52 and 51 pin that edge to the pixel.
      EXPECT_TRUE(near(pixel(image, at.x() + 52, at.y()), sep, 2));
      EXPECT_FALSE(near(pixel(image, at.x() + 51, at.y()), sep, 2));
      // The line ends 16 px before the right edge. In a divider 376 wide, column 359 is the last
      // one painted and 360 is clear.
      EXPECT_TRUE(near(pixel(image, at.x() + d->width() - 17, at.y()), sep, 2));
      EXPECT_FALSE(near(pixel(image, at.x() + d->width() - 16, at.y()), sep, 2));
    }
    // The list container is the item colour with rounded corners.
    ListItemTile *tile = section->findChild<ListItemTile *>();
    ASSERT_NE(tile, nullptr);
    const QPoint box = tile->box()->mapTo(section, QPoint(0, 0));
    EXPECT_TRUE(near(pixel(image, box.x() + 20, box.y() + 20), ListColors::item(section), 2));
    // The outermost corner pixel lies outside the rounding, so the page background shows through.
    // The larger tolerance allows for antialiasing.
    EXPECT_TRUE(near(pixel(image, box.x(), box.y()), ListColors::background(section), 8));
  }
}

}  // namespace
}  // namespace frambo
