#include "app/capture/overlay/color_picker.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

TEST(ColorPicker, HexFieldCases) {
  const struct {
    const char *text;
    std::optional<QRgb> color;
  } cases[] = {
      {" #ff8800 ", 0xFFFF8800}, {"ff8800", 0xFFFF8800}, {"#FF8800", 0xFFFF8800}, {"1e88e5", 0xFF1E88E5},
      {"ff880", std::nullopt},   {"ff88001", std::nullopt}, {"", std::nullopt},  {"#gg8800", std::nullopt},
      {"##ff8800", std::nullopt},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ColorPicker::parseHex(QString::fromUtf8(c.text)), c.color) << c.text;
    ColorPicker picker(0xFF43A047);
    picker.onHex(QString::fromUtf8(c.text));
    EXPECT_EQ(picker.invalid(), !c.color) << c.text;
    EXPECT_EQ(picker.color(), c.color.value_or(0xFF43A047)) << c.text;
    // A colour typed in the field never rewrites the field.
    EXPECT_EQ(picker.hexField()->text(), QStringLiteral("#43A047")) << c.text;
  }
}

TEST(ColorPicker, OpensOnTheColourAndTheSquareRewritesTheField) {
  ColorPicker picker(0xFF1E88E5);
  EXPECT_EQ(picker.hexField()->text(), QStringLiteral("#1E88E5"));
  picker.onHex(QStringLiteral("nope"));
  ASSERT_TRUE(picker.invalid());
  // Far below the square: value 0, black; a pick also clears the error.
  picker.onSquare({120, 500});
  EXPECT_FALSE(picker.invalid());
  EXPECT_EQ(picker.color(), 0xFF000000u);
  EXPECT_EQ(picker.hexField()->text(), QStringLiteral("#000000"));
  // Top right: full saturation and value of the hue kept from the blue.
  picker.onSquare({240, 0});
  EXPECT_EQ(QColor::fromRgba(picker.color()).hsvHue(), QColor::fromRgba(0xFF1E88E5).hsvHue());
  EXPECT_EQ(picker.hexField()->text(), ColorPicker::hexOf(picker.color()));
  // Past the hue bar's right end: 360 degrees, red, with the thumb kept at
  // that end (also when the square is picked next), not back at the left.
  picker.onHue({900, 8});
  EXPECT_EQ(picker.color(), 0xFFFF0000u);
  EXPECT_DOUBLE_EQ(picker.hueThumb(), 1.0);
  picker.onSquare({120, 40});
  EXPECT_DOUBLE_EQ(picker.hueThumb(), 1.0);
  // A typed colour puts the thumb at its hue.
  picker.onHex(QStringLiteral("#00FF00"));
  EXPECT_NEAR(picker.hueThumb(), 1.0 / 3, 0.01);
}

// Presses and drags land on the square and the bar wherever they stand in
// the widget, which leaves room around them for the thumbs.
TEST(ColorPicker, PointerPositionsCountFromTheSquareAndTheBar) {
  ColorPicker picker(0xFFFF0000);
  picker.show();
  const QRect square = picker.squareRect();
  EXPECT_TRUE(picker.rect().contains(square.adjusted(-7, -7, 7, 7)));
  // The square's last pixel column, top: the pure hue, within a pixel.
  QTest::mouseClick(&picker, Qt::LeftButton, {}, square.topRight());
  EXPECT_EQ(qRed(picker.color()), 255);
  EXPECT_LE(qGreen(picker.color()), 2);
  EXPECT_LE(qBlue(picker.color()), 2);
  // Top left: white, whatever the hue.
  QTest::mouseClick(&picker, Qt::LeftButton, {}, square.topLeft());
  EXPECT_EQ(picker.color(), 0xFFFFFFFFu);
  // A third along the bar: 120 degrees.
  QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(picker.hueRect().left() + 80, picker.hueRect().center().y()));
  EXPECT_NEAR(picker.hsv().hsvHueF() * 360, 120, 1);
  EXPECT_EQ(picker.hexField()->text(), ColorPicker::hexOf(picker.color()));
}

TEST(ColorPicker, HexOfDropsTheAlpha) {
  EXPECT_EQ(ColorPicker::hexOf(0x80FF8800), QStringLiteral("#FF8800"));
  EXPECT_EQ(ColorPicker::hexOf(0xFF00000A), QStringLiteral("#00000A"));
}

}  // namespace
}  // namespace frambo
