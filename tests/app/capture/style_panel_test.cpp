#include "app/capture/overlay/panel_popover.h"
#include "app/capture/overlay/style_panel.h"
#include "app/capture/segment_annotations.h"
#include "app/capture/text_annotation.h"
#include "app/l10n/app_localizations.h"
#include "tests/app/capture/capture_overlay_fixture.h"

#include <QLabel>

namespace frambo {
namespace {

using testing::OverlayFixture;

class StylePanelTest : public OverlayFixture {
 protected:
  void selectNew(AnnotationPtr annotation) {
    session.addAnnotation(std::move(annotation));
    session.select(int(session.annotations().size()) - 1);
  }
  StylePanel *panel() { return dynamic_cast<StylePanel *>(overlay->stylePanel()); }
  QStringList tooltips() {
    QStringList out;
    if (!panel()) return out;
    for (QWidget *c : panel()->controls()) {
      auto *b = dynamic_cast<IconButton *>(c);
      out << (b ? b->tooltip() : QStringLiteral("|"));
    }
    return out;
  }
  IconButton *control(const QString &tooltip) {
    for (QWidget *c : panel()->controls()) {
      if (auto *b = dynamic_cast<IconButton *>(c); b && b->tooltip() == tooltip) return b;
    }
    return nullptr;
  }
  PanelPopoverRoute *route() { return overlay->findChild<PanelPopoverRoute *>(); }
  QStringList rowLabels() {
    QStringList out;
    for (auto *label : route()->findChildren<QLabel *>()) out << label->text();
    return out;
  }
};

TEST_F(StylePanelTest, ControlsPerTool) {
  const AppLocalizations &l = AppLocalizations::of();
  frozenWith({50, 50, 1000, 800});
  const Rect r{200, 200, 300, 300};
  const auto withTool = [](Tool tool) { return ToolStyle::defaultFor(tool); };
  const struct {
    const char *name;
    AnnotationPtr annotation;
    QStringList controls;
  } cases[] = {
      {"rect", std::make_shared<RectAnnotation>(r, withTool(Tool::rect)),
       {l.toolColor(), l.styleWidth(), l.styleLine(), l.styleFill()}},
      {"ellipse filled", std::make_shared<EllipseAnnotation>(r, withTool(Tool::ellipse).copyWith({.fill = true})),
       {l.toolColor(), l.styleWidth(), l.styleLine(), l.styleFill(), l.styleOpacity()}},
      {"arrow", std::make_shared<ArrowAnnotation>(Offset{200, 200}, Offset{300, 300}, withTool(Tool::arrow)),
       {l.toolColor(), l.styleWidth(), l.styleLine(), l.styleArrowHeads()}},
      {"line", std::make_shared<LineAnnotation>(Offset{200, 200}, Offset{300, 300}, withTool(Tool::line)),
       {l.toolColor(), l.styleWidth(), l.styleLine()}},
      {"cross", std::make_shared<MarkAnnotation>(Tool::cross, r, withTool(Tool::cross)),
       {l.toolColor(), l.styleWidth(), l.styleLine(), l.styleBox()}},
      {"mask", std::make_shared<MaskAnnotation>(r, withTool(Tool::mask)),
       {l.styleMaskLook(), l.toolColor(), l.styleCaption()}},
      {"mosaic", std::make_shared<MaskAnnotation>(r, withTool(Tool::mask).copyWith({.look = MaskLook::mosaic})),
       {l.styleMaskLook(), l.stylePixelBlock(), l.styleCaption()}},
      {"text", std::make_shared<TextAnnotation>(Offset{200, 200}, QStringLiteral("Hi"), 0, withTool(Tool::text)),
       {l.toolColor(), l.styleFontSize(), l.styleBold(), l.styleItalic(), l.styleUnderline(), l.styleStrike(),
        QStringLiteral("|"), l.styleTextFrame()}},
  };
  for (const auto &c : cases) {
    selectNew(c.annotation);
    EXPECT_EQ(tooltips(), c.controls) << c.name;
  }
  session.select(std::nullopt);
  EXPECT_EQ(overlay->stylePanel(), nullptr);
}

TEST_F(StylePanelTest, FillTogglesTheOpacityButtonAndPaletteRestyles) {
  const AppLocalizations &l = AppLocalizations::of();
  frozenWith({50, 50, 1000, 800});
  selectNew(std::make_shared<RectAnnotation>(Rect{200, 200, 300, 300}, ToolStyle::defaultFor(Tool::rect)));
  QTest::mouseClick(control(l.styleFill()), Qt::LeftButton);
  EXPECT_TRUE(session.annotations()[0]->style().fill());
  ASSERT_NE(control(l.styleOpacity()), nullptr);
  QTest::mouseClick(control(l.styleOpacity()), Qt::LeftButton);
  ASSERT_NE(route(), nullptr);
  EXPECT_EQ(rowLabels(), (QStringList{"25%", "40%", "55%", "75%", "100%"}));
  route()->close(std::nullopt);
  QTest::qWait(0);
  // The palette: a click on the blue swatch restyles the selection.
  QTest::mouseClick(control(l.toolColor()), Qt::LeftButton);
  auto *blue = overlay->findChild<QWidget *>(QStringLiteral("palette-1E88E5"));
  ASSERT_NE(blue, nullptr);
  EXPECT_NE(overlay->findChild<QWidget *>(QStringLiteral("palette-custom")), nullptr);
  QTest::mouseClick(blue, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.annotations()[0]->style().color() == 0xFF1E88E5; }, 5000));
  EXPECT_TRUE(session.annotations()[0]->style().fill());
  QTest::mouseClick(control(l.styleFill()), Qt::LeftButton);
  EXPECT_EQ(control(l.styleOpacity()), nullptr);
}

TEST_F(StylePanelTest, TextSizesReadDevicePixelsAtTheCaptureScale) {
  EXPECT_EQ(StylePanel::pxLabel(20, 2), QStringLiteral("40 px"));
  frozenWith({50, 50, 1000, 800}, 2.0);
  selectNew(std::make_shared<TextAnnotation>(Offset{200, 200}, QStringLiteral("Hi"), 0,
                                             ToolStyle::defaultFor(Tool::text).copyWith({.fontSize = 20})));
  QTest::mouseClick(control(AppLocalizations::of().styleFontSize()), Qt::LeftButton);
  ASSERT_NE(route(), nullptr);
  EXPECT_EQ(rowLabels(), (QStringList{"32 px", "40 px", "56 px", "72 px"}));
}

TEST(StylePanelColours, RelativeLuminance) {
  EXPECT_NEAR(relativeLuminance(0xFFFFFFFF), 1.0, 1e-9);
  EXPECT_NEAR(relativeLuminance(0xFF000000), 0.0, 1e-9);
  EXPECT_GT(relativeLuminance(0xFFFDD835), 0.4);  // yellow: dark dots
  EXPECT_LT(relativeLuminance(0xFF1E88E5), 0.4);  // blue: white dots
}

}  // namespace
}  // namespace frambo
