/*
 * Pins the tool icons at three stages: the builder chosen for a tool, the points an outline
 * covers, and the pixels that get painted. A builder takes a scale factor and returns a path laid
 * out in a 24-unit square; PathIconPainter fills it into a given size, and the PathIcon widget
 * centres that in its area. The pixel tests reuse the same outlines, so changing a shape can
 * affect both the point table and the pixel values.
 */
#include "app/capture/tool_icons.h"
#include "tests/app/capture/painting_test_support.h"

#include <gtest/gtest.h>

using namespace frambo;

TEST(ToolIcons, PathOfNamesTheVectorIcons) {
  const std::pair<Tool, PathBuilder> cases[] = {
      {Tool::none, &PathIcon::cursor},         {Tool::line, &PathIcon::vectorLine},
      {Tool::polyline, &PathIcon::vectorPolyline}, {Tool::number, &PathIcon::numberOneCircle},
      {Tool::mask, &PathIcon::stickerAlert},   {Tool::arrow, nullptr},
      {Tool::text, nullptr},                   {Tool::check, nullptr},
  };
  // A null builder is a valid answer, meaning pathOf has no outline for that tool, so a caller has
  // to test the result before calling it.
  for (const auto &[tool, builder] : cases) EXPECT_EQ(ToolIcons::pathOf(tool), builder) << enumText(tool).toStdString();
}

TEST(PathIcon, OutlinesCutTheirHoles) {
  struct Case {
    const char *name;
    PathBuilder builder;
    std::vector<QPointF> filled, empty;
  };
  const Case cases[] = {
      {"cursor", &PathIcon::cursor, {{7, 10}, {13.5, 19}}, {{16, 5}, {3, 20}}},
      {"vectorLine", &PathIcon::vectorLine, {{3, 17}, {12, 12}, {21, 3}}, {{5, 19}, {19, 5}, {5, 5}}},
      {"vectorPolyline", &PathIcon::vectorPolyline, {{3, 17}, {10, 3}, {17, 13}, {8.5, 12}, {15.6, 10}},
       {{5, 19}, {12, 5}, {19, 15}, {20, 4}}},
      {"numberOneCircle", &PathIcon::numberOneCircle, {{12, 3}, {13, 12}}, {{12, 5}, {9, 15}}},
      {"stickerAlert", &PathIcon::stickerAlert, {{12, 16}, {12, 10}, {3, 12}, {17, 19}}, {{8, 12}, {12, 14}}},
      {"card", &PathIcon::card, {{3, 12}}, {{12, 12}, {1, 12}}},
      {"cardText", &PathIcon::cardText, {{3, 12}, {12, 10}, {12, 14}}, {{17, 14}, {12, 16.5}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QPainterPath path = c.builder(1);
    // Odd-even filling lets an inner outline cut a hole whichever way it winds. The empty points,
    // such as (12, 12) in the card, rely on it.
    EXPECT_EQ(path.fillRule(), Qt::OddEvenFill);
    for (const QPointF &p : c.filled) EXPECT_TRUE(path.contains(p)) << p.x() << "," << p.y();
    for (const QPointF &p : c.empty) EXPECT_FALSE(path.contains(p)) << p.x() << "," << p.y();
    // Everything is multiplied by the factor.
    EXPECT_EQ(c.builder(2).boundingRect(), QRectF(path.boundingRect().topLeft() * 2, path.boundingRect().size() * 2));
  }
}

TEST(PathIcon, PainterFillsAtTheBoxScaleAndRepaintsOnChange) {
  const PathIconPainter painter(0xFF336699, &PathIcon::numberOneCircle);
  const QImage image = frambo::testing::painted(20, 20, [&](QPainter &p) { painter.paint(p, QSizeF(20, 20)); });
  // The ring at 20 / 24 of the design square: (10, 2.5) lies in it.
  EXPECT_EQ(image.pixel(10, 2), 0xFF336699u);
  EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0xFF);  // the digit
  // The pixel's centre (7.5, 10.5) times 24 / 20 is (9, 12.6) in the design square, the gap
  // between ring and digit.
  EXPECT_EQ(qAlpha(image.pixel(7, 10)), 0);

  EXPECT_FALSE(painter.shouldRepaint(PathIconPainter(0xFF336699, &PathIcon::numberOneCircle)));
  // A single step in the blue channel counts as a change; colour and builder each suffice alone.
  EXPECT_TRUE(painter.shouldRepaint(PathIconPainter(0xFF336698, &PathIcon::numberOneCircle)));
  EXPECT_TRUE(painter.shouldRepaint(PathIconPainter(0xFF336699, &PathIcon::card)));
}

TEST(PathIcon, WidgetCentresItsBox) {
  PathIcon icon(0xFF000000, &PathIcon::card, 20);
  EXPECT_EQ(icon.sizeHint(), QSize(20, 20));
  icon.resize(40, 30);
  QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, which could be mistaken for ink.
  image.fill(Qt::transparent);
  // Passing DrawChildren alone leaves out the window background, which would otherwise fill the
  // widget's area and hide the icon's bounds.
  icon.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  // The card's frame starts 2 / 24 of 20 in from the box at (10, 5).
  EXPECT_EQ(frambo::testing::inkBounds(image, 128), QRect(QPoint(12, 8), QPoint(27, 21)));
}
