/*
 * Pins how the toolbar's tool order is normalised from stored names, split by a visible count and
 * rearranged. The stored list may be empty, incomplete or out of date: orderedTools turns it into
 * a full order, and the split and move functions give results based on such an order. Expectations
 * are compared as name lists, which makes a failure readable.
 */
#include "app/capture/tool_layout.h"

#include <gtest/gtest.h>

using namespace frambo;
namespace TL = frambo::ToolLayout;

namespace {

QStringList names(std::initializer_list<const char *> list) {
  QStringList out;
  for (const char *n : list) out << QString::fromLatin1(n);
  return out;
}

// The order used when nothing is stored, and the order in which missing tools are appended. Adding
// a tool changes this list, the full lists in the cases and the count of 11.
const QStringList kDefault = names({"arrow", "line", "polyline", "rect", "ellipse", "text", "number", "marker",
                                    "mask", "cross", "check"});

}  // namespace

TEST(ToolLayout, DrawingToolsAreEveryToolButNone) {
  EXPECT_EQ(TL::namesOf(TL::drawingTools()), kDefault);
}

TEST(ToolLayout, OrderedToolsNormalisesStoredNames) {
  // Unknown names are dropped, and matching is case-sensitive: "Arrow" is not arrow. Retired names
  // keep their position under the new one: "eraser" between check and arrow yields mask there, and
  // "pixelate" after it adds no second entry. Repeated names count once.
  const std::pair<QStringList, QStringList> cases[] = {
      {{}, kDefault},
      {names({"none", "Arrow", "brush", ""}), kDefault},
      {names({"check", "eraser", "arrow", "pixelate"}),
       names({"check", "mask", "arrow", "line", "polyline", "rect", "ellipse", "text", "number", "marker", "cross"})},
      {names({"sticker", "text", "text"}),
       names({"mask", "text", "arrow", "line", "polyline", "rect", "ellipse", "number", "marker", "cross", "check"})},
  };
  for (const auto &[stored, expected] : cases)
    EXPECT_EQ(TL::namesOf(TL::orderedTools(stored)), expected) << stored.join(u',').toStdString();
}

TEST(ToolLayout, SplitToolsByVisibleCount) {
  // A count of zero or less, or one that reaches all 11 tools, hides nothing.
  for (const qint64 all : {qint64(-1), qint64(0), qint64(11), qint64(40)}) {
    const auto s = TL::splitTools({}, all);
    EXPECT_TRUE(s.hidden.empty()) << all;
    EXPECT_EQ(s.visible.size(), 11u) << all;
  }
  const auto s = TL::splitTools({}, 7);
  EXPECT_EQ(TL::namesOf(s.visible), kDefault.mid(0, 7));
  EXPECT_EQ(TL::namesOf(s.hidden), kDefault.mid(7));
  EXPECT_EQ(TL::splitTools({}, 10).hidden, std::vector<Tool>{Tool::check});
}

TEST(ToolLayout, MoveToHiddenSwapsWithTheFirstHidden) {
  // The third of seven visible tools becomes the eighth; the former eighth
  // (marker) moves up to seventh.
  const QStringList after = TL::moveToHidden({}, Tool::polyline, 7);
  // Despite the name, this is a removal and reinsertion at index 7, not an exchange of two places:
  // rect to marker each move up by one.
  EXPECT_EQ(after, names({"arrow", "line", "rect", "ellipse", "text", "number", "marker", "polyline", "mask",
                          "cross", "check"}));
  // Already hidden, or nothing hidden by count: the normalised order.
  EXPECT_EQ(TL::moveToHidden(names({"pixelate"}), Tool::cross, 7), TL::namesOf(TL::orderedTools(names({"pixelate"}))));
  EXPECT_EQ(TL::moveToHidden({}, Tool::arrow, 0), kDefault);
  // Tool::none has no place in the order, so there is nothing to move.
  EXPECT_EQ(TL::moveToHidden({}, Tool::none, 7), kDefault);
  // A count past the end puts it last.
  EXPECT_EQ(TL::moveToHidden({}, Tool::arrow, 30).last(), QStringLiteral("arrow"));
}

TEST(ToolLayout, MoveToolTakesTheTargetsPlace) {
  struct Case {
    Tool tool, target;
    QStringList expected;
  };
  // The tool lands on the index the target had before the move. Moving arrow from 0 to rect's
  // index 3 therefore puts it after rect, while moving rect up to index 0 puts it before arrow.
  const Case cases[] = {
      {Tool::arrow, Tool::rect,
       names({"line", "polyline", "rect", "arrow", "ellipse", "text", "number", "marker", "mask", "cross", "check"})},
      {Tool::rect, Tool::arrow,
       names({"rect", "arrow", "line", "polyline", "ellipse", "text", "number", "marker", "mask", "cross", "check"})},
      {Tool::check, Tool::check, kDefault},
      {Tool::none, Tool::arrow, kDefault},
  };
  for (const Case &c : cases) EXPECT_EQ(TL::moveTool({}, c.tool, c.target), c.expected) << enumText(c.tool).toStdString();
}

TEST(ToolLayout, MergeOrderPutsVisibleFirst) {
  // The two lists are simply joined; tools in neither list are not filled in, unlike in
  // orderedTools.
  EXPECT_EQ(TL::mergeOrder({Tool::text, Tool::arrow}, {Tool::mask}), names({"text", "arrow", "mask"}));
}
