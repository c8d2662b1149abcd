/*
 * Checks how a text annotation derives its font, measures its lines and forms its outline, from
 * style to layout to textRect and then to bounds, bubble and hit test. Plain text gets a shadow
 * and a small margin, while a bubble frame gets wider padding and a path that may carry a tail.
 * The expected numbers rest on the default font size of 20 and the line height factor of 1.25.
 * Glyph widths depend on the installed font, so these are compared only with each other or with
 * loose limits.
 */
#include "app/annotations/text_annotation.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace frambo;

namespace {

// The default position (50, 60) is the top-left of the text rect, and the literal rects further
// down are built on it.
std::shared_ptr<const TextAnnotation> text(const QString &s, double wrap, const ToolStyle &style,
                                           Offset at = {50, 60}) {
  return std::make_shared<TextAnnotation>(at, s, wrap, style);
}

const ToolStyle kPlain = ToolStyle::defaultFor(Tool::text);
// Has its tail switched off, so a test that needs one must name its direction.
const ToolStyle kBubble = kPlain.copyWith({.frame = TextFrame::bubble, .tail = BubbleTail::none});

}  // namespace

TEST(TextStyle, FollowsTheToolStyle) {
  // Changes several values at once, so that each must be carried over from its own member. The
  // underline has no colour of its own and follows the text colour.
  const TextStyle plain = TextAnnotation::textStyle(
      kPlain.copyWith({.color = 0xFF102030, .fontSize = 24, .bold = false, .italic = true, .underline = true}));
  EXPECT_EQ(plain.color, 0xFF102030u);
  EXPECT_EQ(plain.fontSize, 24);
  EXPECT_EQ(plain.weight, 400);
  EXPECT_TRUE(plain.italic);
  EXPECT_EQ(plain.height, 1.25);
  EXPECT_TRUE(plain.underline);
  EXPECT_FALSE(plain.lineThrough);
  EXPECT_EQ(plain.decorationColor, 0xFF102030u);
  ASSERT_TRUE(plain.shadow.has_value());
  EXPECT_EQ(*plain.shadow, (TextShadow{0x99000000, {0, 1}, 3}));

  const TextStyle bubble = TextAnnotation::textStyle(kBubble.copyWith({.strike = true}));
  EXPECT_EQ(bubble.weight, 600);
  EXPECT_TRUE(bubble.lineThrough);
  // The shadow belongs to unframed text only; the frame turns it off.
  EXPECT_FALSE(bubble.shadow.has_value());

  const QFont font = bubble.font();
  // Without hinting, advances scale evenly with the font size, which the size-doubling check in
  // the layout test relies on.
  EXPECT_EQ(font.hintingPreference(), QFont::PreferNoHinting);
  EXPECT_TRUE(font.strikeOut());
  EXPECT_EQ(font.weight(), QFont::DemiBold);

  EXPECT_EQ(TextAnnotation::framePadding(kPlain), EdgeInsets{});
  EXPECT_EQ(TextAnnotation::framePadding(kBubble), (EdgeInsets{9, 6, 9, 6}));
}

TEST(TextLayout, LinesAreOneAndAQuarterSizesApartAndWidthIsLimited) {
  const auto one = text(QStringLiteral("Hello"), TextAnnotation::kNoWrap, kPlain);
  EXPECT_EQ(one->layout().lineCount(), 1);
  // One line of size 20 is 20 x 1.25 = 25 high, whatever line spacing the font itself asks for.
  EXPECT_DOUBLE_EQ(one->layout().height(), 25);
  EXPECT_GT(one->layout().width(), 30);

  // \r\n must count as a single break; counted as two it would add a fourth line and a height of
  // 100.
  const auto three = text(QStringLiteral("Hello\nthere\r\nyou"), TextAnnotation::kNoWrap, kPlain);
  EXPECT_EQ(three->layout().lineCount(), 3);
  EXPECT_DOUBLE_EQ(three->layout().height(), 75);

  const QString words = QStringLiteral("the quick brown fox jumps over the lazy dog");
  const auto unwrapped = text(words, TextAnnotation::kNoWrap, kPlain);
  const auto wrapped = text(words, 120, kPlain);
  EXPECT_GT(unwrapped->layout().width(), 120);
  // The reported width is the smaller of the unwrapped width and the limit, not that of the
  // longest broken line, so it is exactly 120.
  EXPECT_EQ(wrapped->layout().width(), 120) << "the unwrapped width, limited to the wrap width";
  EXPECT_GT(wrapped->layout().lineCount(), 2);
  EXPECT_DOUBLE_EQ(wrapped->layout().height(), 25.0 * wrapped->layout().lineCount());

  // A wide wrap width is no limit: the width is that of the text itself.
  EXPECT_EQ(text(words, 5000, kPlain)->layout().width(), unwrapped->layout().width());

  // Size doubles, width follows (no hinting snaps the advances).
  const auto big = text(QStringLiteral("Hello"), TextAnnotation::kNoWrap, kPlain.copyWith({.fontSize = 40}));
  EXPECT_NEAR(big->layout().width(), 2 * one->layout().width(), 0.5);
}

TEST(TextLayout, TextRectBoundsAndHits) {
  const auto empty = text(QString(), TextAnnotation::kNoWrap, kPlain);
  // With nothing typed the rect still takes up room, 8 by 25 from (50, 60), which leaves something
  // to see and to click.
  EXPECT_EQ(empty->textRect(), (Rect{50, 60, 58, 85})) << "at least 8 wide, one line high";
  EXPECT_EQ(empty->bounds(), (Rect{48, 58, 60, 87}));

  const auto plain = text(QStringLiteral("Hi"), TextAnnotation::kNoWrap, kPlain);
  const Rect r = plain->textRect();
  EXPECT_EQ(plain->bounds(), r.inflate(2));
  // Plain text is hit within its margin of 2: 1.5 outside the text still counts, 2.5 does not.
  EXPECT_TRUE(plain->hitTest({r.left - 1.5, r.top}));
  EXPECT_FALSE(plain->hitTest({r.left - 2.5, r.top}));
  EXPECT_TRUE(plain->bubble().isEmpty());

  const auto bubble = text(QStringLiteral("Hi"), TextAnnotation::kNoWrap, kBubble.copyWith({.tail = BubbleTail::bottom}));
  const Rect br = bubble->textRect();
  EXPECT_EQ(bubble->bounds(), (Rect{br.left - 9, br.top - 6, br.right + 9, br.bottom + 6}));
  // The tail reaches 0.7 x 20 below the padded box: outside the bounds, still a hit.
  const double tipY = br.bottom + 6 + 14;
  EXPECT_TRUE(bubble->hitTest({br.center().dx, tipY - 2}));
  EXPECT_FALSE(bubble->hitTest({br.center().dx, tipY + 1}));
  // Lies level with the tail and within the box's width, but beside the tail. The hit test follows
  // the outline and not a rectangle drawn around it.
  EXPECT_FALSE(bubble->hitTest({br.right + 8, tipY - 2}));
}

TEST(BubblePath, BodyAloneOrWithItsTail) {
  const Rect textRect{100, 100, 200, 150};
  // The path is built from the text rect and adds the padding of 9 and 6 itself, so callers must
  // not pad the rect first.
  const QPainterPath body = bubblePath(textRect, kBubble);
  // Box (91, 94, 209, 156) with corners rounded by 8.
  EXPECT_EQ(Rect::fromQt(body.boundingRect()), (Rect{91, 94, 209, 156}));
  EXPECT_FALSE(body.contains(QPointF(91.5, 94.5))) << "the corner is rounded away";
  EXPECT_TRUE(body.contains(QPointF(150, 125)));

  struct Case {
    BubbleTail tail;
    Offset tip;
    Offset baseMiddle;
  };
  // d = 14, e = 11.2, a = 9; the box is (91, 94, 209, 156), centre (150, 125).
  const Case cases[] = {
      {BubbleTail::top, {150, 80}, {150, 95}},
      {BubbleTail::topRight, {220.2, 82.8}, {204, 99}},
      {BubbleTail::right, {223, 125}, {208, 125}},
      {BubbleTail::bottomRight, {220.2, 167.2}, {204, 151}},
      {BubbleTail::bottom, {150, 170}, {150, 155}},
      {BubbleTail::bottomLeft, {79.8, 167.2}, {96, 151}},
      {BubbleTail::left, {77, 125}, {92, 125}},
      {BubbleTail::topLeft, {79.8, 82.8}, {96, 99}},
  };
  for (const Case &c : cases) {
    const QPainterPath path = bubblePath(textRect, kBubble.copyWith({.tail = c.tail}));
    const Rect bounds = Rect::fromQt(path.boundingRect());
    // The tail may enlarge the outline only as far as its tip, so the body's box stretched to that
    // one point must match the whole.
    const Rect grown = Rect::fromQt(body.boundingRect()).expandToInclude({c.tip.dx, c.tip.dy, c.tip.dx, c.tip.dy});
    EXPECT_NEAR(bounds.left, grown.left, 1e-6) << enumName(c.tail);
    EXPECT_NEAR(bounds.top, grown.top, 1e-6) << enumName(c.tail);
    EXPECT_NEAR(bounds.right, grown.right, 1e-6) << enumName(c.tail);
    EXPECT_NEAR(bounds.bottom, grown.bottom, 1e-6) << enumName(c.tail);
    // One shape: a point just inside the tip and the body's middle are both in.
    const Offset nearTip = c.tip + (c.baseMiddle - c.tip) * 0.15;
    EXPECT_TRUE(path.contains(nearTip.toQt())) << enumName(c.tail);
    EXPECT_FALSE(body.contains(nearTip.toQt())) << enumName(c.tail);
    EXPECT_TRUE(path.contains(QPointF(150, 125))) << enumName(c.tail);
  }
}

TEST(TextAnnotation, MovingKeepsTheLayoutAndShiftsTheBubble) {
  const auto t = text(QStringLiteral("Moving"), 300, kBubble.copyWith({.tail = BubbleTail::left}));
  const auto m = std::static_pointer_cast<const TextAnnotation>(t->moved({10, 20}));
  // Compares addresses: a moved copy shares the layout instead of measuring the text again. This
  // works because the layout does not depend on the position, whereas the bubble path does and has
  // to shift along.
  EXPECT_EQ(&m->layout(), &t->layout());
  EXPECT_EQ(Rect::fromQt(m->bubble().boundingRect()), Rect::fromQt(t->bubble().boundingRect()).shift({10, 20}));
}
