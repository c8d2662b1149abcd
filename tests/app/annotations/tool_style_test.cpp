/*
 * Checks how a drawing tool's style is built, changed, compared and stored as JSON. The enum test
 * pins names, text forms and lookup, which the JSON form relies on for its string members. The
 * style tests start from defaultFor, vary it with copyWith and compare whole values with ==, so a
 * field that goes astray shows without being named. Reading is tested against kFallback, from
 * which a missing or unusable member takes its value.
 */
#include "app/annotations/tool_style.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace frambo;
using Json = nlohmann::ordered_json;

namespace {

// Set apart from the built-in defaults on purpose: width 7, dotted line, font size 33, opacity
// 0.25 and mosaic look are not what defaultFor(Tool::arrow) gives. A reader that fell back to the
// built-in defaults rather than to the style it was handed would therefore fail the comparisons.
const ToolStyle kFallback = ToolStyle::defaultFor(Tool::arrow).copyWith(
    {.color = 0xFF123456, .width = 7, .line = LineStyle::dotted, .fontSize = 33, .opacity = 0.25,
     .look = MaskLook::mosaic});

// Json::parse throws on malformed text, so a case must be valid JSON; what is tested is how its
// members are judged, not the parser.
ToolStyle read(const char *text) { return ToolStyle::fromJson(Json::parse(text), kFallback); }

}  // namespace

TEST(ToolEnums, NamesTextFormsAndLookup) {
  EXPECT_EQ(enumName(Tool::polyline), "polyline");
  EXPECT_EQ(enumText(Tool::arrow), QStringLiteral("Tool.arrow"));
  EXPECT_EQ(enumText(LineStyle::dashDot), QStringLiteral("LineStyle.dashDot"));
  EXPECT_EQ(enumText(BubbleTail::topLeft), QStringLiteral("BubbleTail.topLeft"));
  EXPECT_EQ(enumText(MaskCaption::topSecret), QStringLiteral("MaskCaption.topSecret"));
  // With 12 tools and check at 11, check is the last one. A tool added or moved before it changes
  // these numbers.
  EXPECT_EQ(static_cast<int>(Tool::check), 11);
  EXPECT_EQ(enumCount<Tool>(), 12u);
  // Every name reads back as its own value, and lookup is case-sensitive.
  for (std::size_t i = 0; i < enumCount<Tool>(); ++i)
    EXPECT_EQ(enumFromName<Tool>(enumName(enumAt<Tool>(i))), enumAt<Tool>(i));
  EXPECT_EQ(enumFromName<Tool>("Arrow"), std::nullopt);
  EXPECT_EQ(enumFromName<StampInk>(""), std::nullopt);

  EXPECT_EQ(captionText(MaskCaption::topSecret), QStringLiteral("TOP SECRET"));
  EXPECT_TRUE(captionText(MaskCaption::none).isEmpty());
  EXPECT_EQ(inkColor(StampInk::blue), 0xFF1E4FA3u);
}

TEST(ToolStyle, DefaultsDifferOnlyInColourAndWidth) {
  struct Case {
    Tool tool;
    QRgb color;
    double width;
  };
  const Case cases[] = {{Tool::marker, 0xFFFB8C00, 18}, {Tool::cross, 0xFFE53935, 4}, {Tool::check, 0xFF43A047, 4},
                        {Tool::mask, 0xFFFFFFFF, 4},    {Tool::none, 0xFFFB8C00, 4},  {Tool::text, 0xFFFB8C00, 4},
                        {Tool::number, 0xFFFB8C00, 4}};
  const ToolStyle shared = ToolStyle::defaultFor(Tool::arrow);
  for (const Case &c : cases) {
    const ToolStyle s = ToolStyle::defaultFor(c.tool);
    EXPECT_EQ(s.color(), c.color) << enumName(c.tool);
    EXPECT_EQ(s.width(), c.width) << enumName(c.tool);
    // Putting the arrow's colour and width back must give the arrow's style exactly, so the one
    // comparison covers the remaining fields together.
    EXPECT_EQ(s.copyWith({.color = shared.color(), .width = shared.width()}), shared) << enumName(c.tool);
  }
  EXPECT_EQ(shared.tail(), BubbleTail::bottom);
  EXPECT_TRUE(shared.bold());
  EXPECT_EQ(shared.look(), MaskLook::torn);
  EXPECT_EQ(shared.opacity(), 0.55);
}

TEST(ToolStyle, CopyWithKeepsWhatIsNotGivenAndEqualityIsByValue) {
  const ToolStyle s = ToolStyle::defaultFor(Tool::rect);
  EXPECT_EQ(s.copyWith(), s);
  EXPECT_EQ(s.copyWith().hash(), s.hash());

  // An explicit false must count as given. Setting fill to true and then to false has to lead back
  // to s; a copyWith that took false for "not given" would leave fill on.
  const ToolStyle t = s.copyWith({.fill = true, .ink = StampInk::blue});
  EXPECT_TRUE(t.fill());
  EXPECT_EQ(t.ink(), StampInk::blue);
  EXPECT_EQ(t.copyWith({.fill = false, .ink = StampInk::red}), s);
  EXPECT_NE(t, s);
  // The default width is 4 and the comparison is exact, so a difference of 0.0000001 already makes
  // another style.
  EXPECT_NE(s.copyWith({.width = 4.0000001}), s);

  const ToolStyle nan = s.copyWith({.opacity = std::nan("")});
  // NaN is unequal to itself, and a style that holds one takes over that property: comparing it
  // with itself gives false.
  EXPECT_NE(nan, nan);
}

TEST(ToolStyle, WritesMembersInOrderWithFloatingPointNumbers) {
  // The text is compared whole, so member order counts as well as values. The colour is a plain
  // decimal number, 4294675456 for 0xFFFB8C00, and whole sizes keep their fraction, 18.0 and not
  // 18.
  EXPECT_EQ(ToolStyle::defaultFor(Tool::marker).toJson().dump(),
            R"({"color":4294675456,"width":18.0,"line":"solid","heads":"end","fontSize":20.0,"bold":true,)"
            R"("italic":false,"underline":false,"strike":false,"frame":"none","tail":"bottom","box":false,)"
            R"("fill":false,"pixelBlock":8.0,"opacity":0.55,"look":"torn","caption":"classified","ink":"red"})");
}

TEST(ToolStyle, RoundTripsThroughItsJsonText) {
  // The second style differs from kFallback in each stored member, so a member that was not
  // written or not read back would turn into the fallback's and break equality. The third checks
  // that zeros are read as values and not as absent.
  const ToolStyle styles[] = {
      ToolStyle::defaultFor(Tool::mask),
      ToolStyle::defaultFor(Tool::text).copyWith({.color = 0x80FF0001, .width = 2.5, .line = LineStyle::dashDot,
                                                  .heads = ArrowHeads::both, .frame = TextFrame::bubble,
                                                  .tail = BubbleTail::topLeft, .fontSize = 31.25, .bold = false,
                                                  .italic = true, .underline = true, .strike = true, .box = true,
                                                  .fill = true, .pixelBlock = 24, .opacity = 1, .look = MaskLook::straight,
                                                  .caption = MaskCaption::none, .ink = StampInk::black}),
      ToolStyle().copyWith({.color = 0, .width = 0, .opacity = 0}),
  };
  for (const ToolStyle &s : styles) {
    const Json parsed = Json::parse(s.toJson().dump());
    EXPECT_EQ(ToolStyle::fromJson(parsed, kFallback), s) << parsed.dump();
  }
}

TEST(ToolStyle, UnusableMembersTakeTheFallback) {
  EXPECT_EQ(read("{}"), kFallback);
  // Valid JSON that is not an object gives the fallback as a whole.
  EXPECT_EQ(ToolStyle::fromJson(Json::array({1, 2}), kFallback), kFallback);

  struct Case {
    const char *json;
    ToolStyle expected;
  };
  // Colours must be integers and keep their low 32 bits: 4294967296 is 2^32 and becomes 0, -1
  // becomes 0xFFFFFFFF, while 4294675456.0 is refused for being a float. A negative or huge width
  // is refused but 0 is kept; opacity is clamped to 0..1 instead. A readable "line" wins over
  // "dashed", and "look" over "edge"; the second name counts when the first is absent or
  // unreadable. "dashed": false means solid, not the fallback's dotted. Font sizes 10 and 120 are
  // both still accepted.
  const Case cases[] = {
      {R"({"color": 4294675456.0})", kFallback},
      {R"({"color": "red"})", kFallback},
      {R"({"color": -1})", kFallback.copyWith({.color = 0xFFFFFFFF})},
      {R"({"color": 18446744073709551615})", kFallback.copyWith({.color = 0xFFFFFFFF})},
      {R"({"color": 4294967296})", kFallback.copyWith({.color = 0})},
      {R"({"width": 0})", kFallback.copyWith({.width = 0})},
      {R"({"width": -3})", kFallback},
      {R"({"width": 24})", kFallback.copyWith({.width = 24})},
      {R"({"width": 1e102})", kFallback},
      {R"({"width": "4"})", kFallback},
      {R"({"pixelBlock": 16})", kFallback.copyWith({.pixelBlock = 16})},
      {R"({"opacity": 3})", kFallback.copyWith({.opacity = 1})},
      {R"({"opacity": -0.5})", kFallback.copyWith({.opacity = 0})},
      {R"({"opacity": null})", kFallback},
      {R"({"bold": 1, "italic": "true", "box": true})", kFallback.copyWith({.box = true})},
      {R"({"heads": "both", "tail": "Top", "ink": 2})", kFallback.copyWith({.heads = ArrowHeads::both})},
      {R"({"line": "Dashed"})", kFallback},
      {R"({"dashed": true})", kFallback.copyWith({.line = LineStyle::dashed})},
      {R"({"dashed": false})", kFallback.copyWith({.line = LineStyle::solid})},
      {R"({"dashed": "yes"})", kFallback},
      {R"({"line": "dotted", "dashed": true})", kFallback.copyWith({.line = LineStyle::dotted})},
      {R"({"line": "bogus", "dashed": true})", kFallback.copyWith({.line = LineStyle::dashed})},
      {R"({"edge": "straight"})", kFallback.copyWith({.look = MaskLook::straight})},
      {R"({"look": "straight", "edge": "mosaic"})", kFallback.copyWith({.look = MaskLook::straight})},
      {R"({"look": 2})", kFallback},
      {R"({"look": 2, "edge": "torn"})", kFallback.copyWith({.look = MaskLook::torn})},
      {R"({"unknown": 1, "caption": "censored"})", kFallback.copyWith({.caption = MaskCaption::censored})},
      // Sizes outside what the handles allow read as the fallback's.
      {R"({"fontSize": 0})", kFallback},
      {R"({"fontSize": -12})", kFallback},
      {R"({"fontSize": 9.5})", kFallback},
      {R"({"fontSize": 2000})", kFallback},
      {R"({"fontSize": 10})", kFallback.copyWith({.fontSize = 10})},
      {R"({"fontSize": 120})", kFallback.copyWith({.fontSize = 120})},
  };
  for (const Case &c : cases) EXPECT_EQ(read(c.json), c.expected) << c.json;

  // Values built in code can hold what JSON text cannot.
  Json inf = Json::object();
  inf["fontSize"] = std::numeric_limits<double>::infinity();
  // NaN compares false with both ends of a range, so a check that merely rejects values below or
  // above the limits would let it through.
  inf["width"] = std::nan("");
  EXPECT_EQ(ToolStyle::fromJson(inf, kFallback), kFallback);
}

TEST(ToolStyle, ClampsTheFallbacksOpacityToo) {
  // An empty object takes its opacity from the fallback, here 7, and the limit applies to that
  // too: the result is 1.0.
  const ToolStyle loud = kFallback.copyWith({.opacity = 7});
  EXPECT_EQ(ToolStyle::fromJson(Json::object(), loud).opacity(), 1.0);
}
