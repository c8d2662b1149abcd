/*
 * Checks how annotations turn into JSON and back, and which damaged or dated input is still
 * accepted. Most cases parse a literal, hand it to annotationFromJson and compare the resulting
 * object, where a null pointer means the input was refused. Others build annotations in code,
 * write them with annotationToJson and read the text back, so both directions have to agree. The
 * reader is expected to be strict about geometry but lenient about style and optional members, and
 * the list functions are expected to drop refused entries without losing the rest.
 */
#include "app/annotations/annotation_codec.h"
#include "app/annotations/annotations.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace frambo;
using Json = nlohmann::ordered_json;

namespace {

AnnotationPtr read(const char *text) { return annotationFromJson(Json::parse(text)); }

// Reads the text and narrows the result to T. A refused object and one of another kind both come
// back as null, and the failed expectation is not fatal, so a caller that dereferences the result
// directly would crash after the message is printed.
template <typename T>
std::shared_ptr<const T> readAs(const char *text) {
  const AnnotationPtr a = read(text);
  const auto typed = std::dynamic_pointer_cast<const T>(a);
  EXPECT_TRUE(typed) << text;
  return typed;
}

// Goes through dumped text instead of handing the Json value straight back, so number formatting,
// string escaping and the null written for non-finite numbers are part of what is tested.
AnnotationPtr roundTrip(const AnnotationPtr &a) { return annotationFromJson(Json::parse(annotationToJson(*a).dump())); }

// Starts from the rect default but is given to other kinds too. A missing style member is filled
// from the tool's own default on reading, so a changed value that was not written would come back
// different.
const ToolStyle kStyle = ToolStyle::defaultFor(Tool::rect).copyWith({.color = 0x80112233, .width = 2.5, .fill = true});

}  // namespace

TEST(AnnotationJson, WritesTypeGeometryThenStyleInFloatingPoint) {
  const Json j = annotationToJson(LineAnnotation({1, 2}, {3, 4.5}, ToolStyle::defaultFor(Tool::line)));
  // ordered_json keeps insertion order, so comparing dumped text also pins the member order. Whole
  // coordinates must appear as 1.0, not 1. The prefix stops inside the style, whose full content
  // is compared separately below.
  const std::string prefix = R"({"type":"line","start":[1.0,2.0],"end":[3.0,4.5],"style":{"color":4294675456,)";
  EXPECT_EQ(j.dump().substr(0, prefix.size()), prefix);
  EXPECT_EQ(j["style"], ToolStyle::defaultFor(Tool::line).toJson());

  struct Case {
    AnnotationPtr a;
    const char *geometry;
  };
  // Expected text leaves out the style, which the loop checks and removes first. An unlimited wrap
  // width is written as null, a limited one as a number, and a flipped mask rect such as 10, 10,
  // 0, 0 keeps its order.
  const Case cases[] = {
      {std::make_shared<PolylineAnnotation>(PointList{{0, 1}, {2, 3}}, true, kStyle),
       R"({"type":"polyline","points":[0.0,1.0,2.0,3.0],"closed":true})"},
      {std::make_shared<EllipseAnnotation>(Rect{1, 2, 3, 4}, kStyle), R"({"type":"ellipse","rect":[1.0,2.0,3.0,4.0]})"},
      {std::make_shared<MarkAnnotation>(Tool::check, Rect{0, 0, 5, 5}, kStyle), R"({"type":"check","rect":[0.0,0.0,5.0,5.0]})"},
      {std::make_shared<NumberAnnotation>(Offset(7, 8), 12, kStyle), R"({"type":"number","center":[7.0,8.0],"number":12})"},
      {std::make_shared<TextAnnotation>(Offset(1, 1), QStringLiteral("Grüße"), TextAnnotation::kNoWrap, kStyle),
       R"({"type":"text","position":[1.0,1.0],"text":"Grüße","wrapWidth":null})"},
      {std::make_shared<TextAnnotation>(Offset(1, 1), QStringLiteral("x"), 150.0, kStyle),
       R"({"type":"text","position":[1.0,1.0],"text":"x","wrapWidth":150.0})"},
      {std::make_shared<MarkerAnnotation>(PointList{{1, 2}}, kStyle), R"({"type":"marker","points":[1.0,2.0]})"},
      {std::make_shared<MaskAnnotation>(Rect{10, 10, 0, 0}, kStyle), R"({"type":"mask","rect":[10.0,10.0,0.0,0.0]})"},
  };
  for (const Case &c : cases) {
    Json j = annotationToJson(*c.a);
    // back() is the last member inserted, so this requires the style to come after all the
    // geometry.
    EXPECT_EQ(j.back(), kStyle.toJson());
    EXPECT_EQ(j.items().begin().key(), "type");
    // Only the geometry may be left for the text comparison that follows.
    j.erase("style");
    EXPECT_EQ(j.dump(), c.geometry);
  }
}

TEST(AnnotationJson, EveryKindReadsBackWithItsFields) {
  // The fatal check on b leaves only this lambda, so the loop that calls it still goes on to the
  // remaining kinds. Tool, style, bounds and handles are compared through the common interface,
  // and what these do not show, such as text or number, is checked afterwards.
  const auto same = [](const AnnotationPtr &a, const AnnotationPtr &b) {
    ASSERT_TRUE(b) << enumName(a->tool());
    EXPECT_EQ(b->tool(), a->tool());
    EXPECT_EQ(b->style(), a->style());
    EXPECT_EQ(b->bounds(), a->bounds()) << enumName(a->tool());
    EXPECT_EQ(b->handles(), a->handles()) << enumName(a->tool());
  };
  // The order matters, because later lines pick entries 2, 3, 6 and 7 by index and cast them
  // without a check. Values such as 0.1 and 1e6 must survive the text exactly, since the
  // comparisons allow no tolerance.
  const AnnotationPtr kinds[] = {
      std::make_shared<ArrowAnnotation>(Offset(1.25, 2), Offset(-3, 4), kStyle),
      std::make_shared<LineAnnotation>(Offset(0, 0), Offset(1e6, 0.1), kStyle),
      std::make_shared<PolylineAnnotation>(PointList{{0, 0}, {5, 5}, {9, 1}}, false, kStyle),
      std::make_shared<RectAnnotation>(Rect{30, 40, 10, 20}, kStyle),
      std::make_shared<EllipseAnnotation>(Rect{1, 1, 2, 2}, kStyle),
      std::make_shared<MarkAnnotation>(Tool::cross, Rect{0, 0, 20, 30}, kStyle),
      std::make_shared<NumberAnnotation>(Offset(5, 6), -9007199254740993LL, kStyle),
      std::make_shared<TextAnnotation>(Offset(3, 4), QStringLiteral("two\nlines"), 77.5, kStyle),
      std::make_shared<MarkerAnnotation>(PointList{{1, 1}, {2, 3}}, kStyle),
      std::make_shared<MaskAnnotation>(Rect{0, 0, 8, 8}, ToolStyle::defaultFor(Tool::mask)),
  };
  for (const AnnotationPtr &a : kinds) same(a, roundTrip(a));

  const auto n = std::static_pointer_cast<const NumberAnnotation>(roundTrip(kinds[6]));
  // The magnitude is 2^53 + 1, which a double cannot hold. It would come back as ...992 if the
  // number passed through floating point on the way.
  EXPECT_EQ(n->number(), -9007199254740993LL);
  const auto t = std::static_pointer_cast<const TextAnnotation>(roundTrip(kinds[7]));
  EXPECT_EQ(t->text(), QStringLiteral("two\nlines"));
  EXPECT_EQ(t->wrapWidth(), 77.5);
  const auto r = std::static_pointer_cast<const RectAnnotation>(roundTrip(kinds[3]));
  EXPECT_EQ(r->rect(), (Rect{30, 40, 10, 20})) << "read as stored, not normalised";
  EXPECT_FALSE(std::static_pointer_cast<const PolylineAnnotation>(roundTrip(kinds[2]))->closed());

  // JSON has no NaN, so the width ends up as null in the text and reads back as no wrapping.
  const auto nanText = std::make_shared<TextAnnotation>(Offset(0, 0), QStringLiteral("x"), std::nan(""), kStyle);
  EXPECT_EQ(std::static_pointer_cast<const TextAnnotation>(roundTrip(nanText))->wrapWidth(), TextAnnotation::kNoWrap);
  // Writing does not refuse these, but reading does: a polyline needs two points or more, while a
  // marker is content with one and fails only when it has none.
  EXPECT_FALSE(roundTrip(std::make_shared<PolylineAnnotation>(PointList{{1, 1}}, false, kStyle)));
  EXPECT_FALSE(roundTrip(std::make_shared<MarkerAnnotation>(PointList(), kStyle)));
}

// Three older type names still load as masks. For pixelate and eraser the name itself decides the
// look and the caption, whereas sticker takes both from its stored style.
TEST(AnnotationJson, OldMaskNamesReadAsMasks) {
  const ToolStyle maskDefault = ToolStyle::defaultFor(Tool::mask);
  const auto pixelate = readAs<MaskAnnotation>(
      R"({"type": "pixelate", "rect": [0, 0, 10, 10], "style": {"color": 4278190080, "look": "torn", "width": 9}})");
  ASSERT_TRUE(pixelate);
  // The stored colour and the torn look are overridden, while the width of 9 is kept. Members the
  // old name does not dictate still come from the stored style.
  EXPECT_EQ(pixelate->style(), maskDefault.copyWith({.color = 0xFFFFFFFF, .width = 9, .look = MaskLook::mosaic,
                                                     .caption = MaskCaption::none}));
  EXPECT_EQ(pixelate->rect(), (Rect{0, 0, 10, 10}));

  const auto eraser = readAs<MaskAnnotation>(R"({"type": "eraser", "rect": [0, 0, 10, 10], "style": {"look": "torn"}})");
  ASSERT_TRUE(eraser);
  // Torn is stored, but the eraser name forces a straight look.
  EXPECT_EQ(eraser->style().look(), MaskLook::straight);
  EXPECT_EQ(eraser->style().caption(), MaskCaption::none);

  const auto sticker = readAs<MaskAnnotation>(
      R"({"type": "sticker", "rect": [0, 0, 10, 10], "style": {"look": "mosaic", "caption": "redacted"}})");
  ASSERT_TRUE(sticker);
  EXPECT_EQ(sticker->style(), maskDefault.copyWith({.look = MaskLook::mosaic, .caption = MaskCaption::redacted}));
}

TEST(AnnotationJson, StyleFallsBackToTheToolsDefault) {
  // A style that is absent, a number or an array does not make the annotation unusable; it counts
  // as no style at all.
  for (const char *json : {R"({"type": "marker", "points": [1, 2]})", R"({"type": "marker", "points": [1, 2], "style": 5})",
                           R"({"type": "marker", "points": [1, 2], "style": [1]})"})
    EXPECT_EQ(read(json)->style(), ToolStyle::defaultFor(Tool::marker)) << json;
  // A partial style is laid over the default of the tool named by the type, so only the width
  // differs here.
  EXPECT_EQ(read(R"({"type": "cross", "rect": [0, 0, 1, 1], "style": {"width": 9}})")->style(),
            ToolStyle::defaultFor(Tool::cross).copyWith({.width = 9}));
}

// Each entry breaks one rule and must give null, not an exception. Type names are case-sensitive,
// coordinate lists need their exact length, points must come in pairs, and a string, boolean, null
// or object is not taken as a coordinate. The larger badge number is 2^63, one above the int64
// maximum.
TEST(AnnotationJson, UnusableObjectsReadAsNone) {
  const char *cases[] = {
      R"({"type": "Arrow", "start": [0, 0], "end": [1, 1]})",
      R"({"type": "none"})",
      R"({"type": 3})",
      R"({"start": [0, 0], "end": [1, 1]})",
      R"({"type": "rect", "rect": [0, 0, 10]})",
      R"({"type": "rect", "rect": [0, 0, 10, 10, 5]})",
      R"({"type": "rect", "rect": "0 0 10 10"})",
      R"({"type": "rect"})",
      R"({"type": "line", "start": [0, "1"], "end": [1, 1]})",
      R"({"type": "line", "start": [0, 1]})",
      R"({"type": "polyline", "points": [1, 2, 3]})",
      R"({"type": "polyline", "points": [1, 2]})",
      R"({"type": "polyline", "points": [1, 2, 3, null]})",
      R"({"type": "marker", "points": []})",
      R"({"type": "number", "number": "3", "center": [0, 0]})",
      R"({"type": "number", "center": [0, 0]})",
      R"({"type": "number", "number": 1, "center": [0]})",
      // Beyond what a badge number can hold.
      R"({"type": "number", "number": 1e300, "center": [0, 0]})",
      R"({"type": "number", "number": 9223372036854775808, "center": [0, 0]})",
      R"({"type": "text", "text": 5, "position": [0, 0]})",
      R"({"type": "text", "position": [0, 0]})",
      R"({"type": "text", "text": "hi", "position": [0, true]})",
      R"({"type": "mask", "rect": [0, 0, 1, {}]})",
      R"([1, 2])",
      R"("rect")",
  };
  for (const char *json : cases) EXPECT_FALSE(read(json)) << json;

  // JSON text cannot express infinity, so it is placed in the parsed value. This covers callers
  // that pass a Json built in memory.
  Json nonFinite = Json::parse(R"({"type": "arrow", "start": [0, 0], "end": [1, 1]})");
  nonFinite["end"][0] = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(annotationFromJson(nonFinite));
}

TEST(AnnotationJson, MemberQuirksThatStillRead) {
  // Only a real boolean closes the shape; the string "true" is ignored and leaves it open.
  EXPECT_FALSE(readAs<PolylineAnnotation>(R"({"type": "polyline", "points": [1, 2, 3, 4], "closed": "true"})")->closed());
  EXPECT_TRUE(readAs<PolylineAnnotation>(R"({"type": "polyline", "points": [1, 2, 3, 4], "closed": true})")->closed());

  struct NumberCase {
    const char *json;
    std::int64_t number;
  };
  // Fractions are cut towards zero, so -2.9 gives -2 where rounding down would give -3. The int64
  // maximum is still accepted, one below the value refused in the previous test.
  const NumberCase numbers[] = {{R"({"type": "number", "number": 2.9, "center": [0, 0]})", 2},
                                {R"({"type": "number", "number": -2.9, "center": [0, 0]})", -2},
                                {R"({"type": "number", "number": 9223372036854775807, "center": [0, 0]})",
                                 std::numeric_limits<std::int64_t>::max()}};
  for (const NumberCase &c : numbers) EXPECT_EQ(readAs<NumberAnnotation>(c.json)->number(), c.number) << c.json;

  struct WrapCase {
    const char *json;
    double wrap;
  };
  const double inf = TextAnnotation::kNoWrap;
  // A wrap width that is missing, null, a string, zero or negative falls back to no wrapping, and
  // the text itself is kept. Only a positive number is used as it stands.
  const WrapCase wraps[] = {{R"({"type": "text", "text": "hi", "position": [0, 0]})", inf},
                            {R"({"type": "text", "text": "hi", "position": [0, 0], "wrapWidth": null})", inf},
                            {R"({"type": "text", "text": "hi", "position": [0, 0], "wrapWidth": "100"})", inf},
                            {R"({"type": "text", "text": "hi", "position": [0, 0], "wrapWidth": 100})", 100},
                            // No usable width: the text would not lay out at all.
                            {R"({"type": "text", "text": "hi", "position": [0, 0], "wrapWidth": 0})", inf},
                            {R"({"type": "text", "text": "hi", "position": [0, 0], "wrapWidth": -5})", inf}};
  for (const WrapCase &c : wraps) EXPECT_EQ(readAs<TextAnnotation>(c.json)->wrapWidth(), c.wrap) << c.json;

  // Unknown members are ignored, and a rect whose left exceeds its right is not sorted.
  const auto r = readAs<RectAnnotation>(R"({"type": "rect", "rect": [10, 10, 0, 0], "extra": 1})");
  EXPECT_EQ(r->rect(), (Rect{10, 10, 0, 0}));
}

TEST(AnnotationJson, ListsKeepTheUsableEntriesInOrder) {
  // Entries 0, 3 and 5 survive. The short rect, the bare 7 and the capitalised "Number" are
  // dropped without leaving a gap, so the result is rect, mask, number.
  const Json stored = Json::parse(R"([
    {"type": "rect", "rect": [0, 0, 1, 1]},
    {"type": "rect", "rect": [0, 0]},
    7,
    {"type": "sticker", "rect": [0, 0, 2, 2]},
    {"type": "Number", "number": 1, "center": [0, 0]},
    {"type": "number", "number": 1, "center": [0, 0]}
  ])");
  const auto list = annotationsFromJson(stored);
  // Fatal, because the lines below index the list.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->tool(), Tool::rect);
  EXPECT_EQ(list[1]->tool(), Tool::mask);
  EXPECT_EQ(list[2]->tool(), Tool::number);
  // Anything but an array, here an object, gives an empty list.
  EXPECT_TRUE(annotationsFromJson(Json::object()).empty());

  const Json written = annotationsToJson(list);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(annotationsFromJson(written).size(), 3u);
  // The old sticker name is not written again: saving a loaded list replaces it with the current
  // one.
  EXPECT_EQ(written[1]["type"], "mask");
}
