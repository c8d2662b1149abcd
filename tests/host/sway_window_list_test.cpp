/*
 * Feeds hand-written JSON trees to swayWindowsOf and checks the window list and the focused
 * process id it reports. One test covers order and field mapping. The other separates a reply that
 * is not a tree, which gives no list, from a tree without windows, which gives an empty one.
 */
#include "host/platform/wlroots/sway_window_list.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace frambo {
namespace {

// A trimmed `get_tree` reply: an output with a tiled split of two windows
// (the second focused), a hidden tabbed window, and a floating one.
constexpr char kTree[] = R"({"type":"root","nodes":[{"type":"output","name":"HEADLESS-1","nodes":[
  {"type":"workspace","nodes":[
    {"type":"con","nodes":[
      {"type":"con","pid":11,"visible":true,"focused":false,"name":"left","app_id":"foot",
       "rect":{"x":0,"y":0,"width":320,"height":480},"nodes":[]},
      {"type":"con","pid":12,"visible":true,"focused":true,"name":"right",
       "rect":{"x":320,"y":20,"width":320,"height":460},"nodes":[]},
      {"type":"con","pid":13,"visible":false,"focused":false,"rect":{"x":0,"y":0,"width":9,"height":9},"nodes":[]}
    ]}],
   "floating_nodes":[
      {"type":"floating_con","pid":14,"visible":true,"focused":false,"name":"float",
       "rect":{"x":100,"y":100,"width":200,"height":100},"nodes":[]}]}]}]})";

TEST(SwayWindowList, VisibleWindowsFocusedFirstWithProcessAndRect) {
  std::optional<qint64> focused;
  const auto windows = swayWindowsOf(QJsonDocument::fromJson(kTree).object(), &focused);
  ASSERT_TRUE(windows.has_value());
  // The tree holds four windows; pid 13 has "visible" false and is left out.
  ASSERT_EQ(windows->size(), 3);
  EXPECT_EQ(focused, 12);
  const WindowRecord &front = windows->first();
  EXPECT_EQ(front.ownerPid, 12);
  EXPECT_EQ(front.layer, 0);
  EXPECT_EQ(front.x, 320.0);
  EXPECT_EQ(front.y, 20.0);
  EXPECT_EQ(front.width, 320.0);
  EXPECT_EQ(front.height, 460.0);
  // Behind the focused window comes the other tiled one, then the floating one: 12, 11, 14.
  EXPECT_EQ((*windows)[1].ownerPid, 11);
  // The owner name comes from "app_id", not from the window title "left".
  EXPECT_EQ((*windows)[1].ownerName, QStringLiteral("foot"));
  EXPECT_EQ((*windows)[2].ownerPid, 14);
}

TEST(SwayWindowList, NotATreeOrNoFocusAnswersSo) {
  EXPECT_FALSE(swayWindowsOf(QJsonDocument::fromJson(R"({"success":false})").object()).has_value());
  // Starts with a value so that the check below proves the call clears it when no window has
  // focus.
  std::optional<qint64> focused = 3;
  const auto none = swayWindowsOf(QJsonDocument::fromJson(R"({"type":"root","nodes":[]})").object(), &focused);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->isEmpty());
  EXPECT_FALSE(focused.has_value());
  EXPECT_FALSE(swayIpc("/nonexistent/sway.sock", 4).has_value());
}

}  // namespace
}  // namespace frambo
