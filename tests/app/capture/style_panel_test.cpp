/*
 * Drives the capture overlay's style panel with simulated mouse and key events and checks what
 * reaches the session: the style of the selected annotation, the style remembered for its tool,
 * and the custom colour. A test typically freezes the capture and adds and selects an annotation,
 * upon which the overlay shows a panel for it. Clicking a control then opens a popover, and
 * clicking an item there restyles the annotation. Choices and closings take effect through the
 * event loop, so tests wait for the new style, or for the old popover to go, before they move on.
 */
#include "app/app_ui_kit/theme.h"
#include "app/capture/overlay/panel_popover.h"
#include "app/capture/overlay/style_panel.h"
#include "app/annotations/number_annotation.h"
#include "app/capture/overlay/color_picker.h"
#include "app/capture/overlay/option_samples.h"
#include "app/annotations/path_annotations.h"
#include "app/annotations/segment_annotations.h"
#include "app/annotations/text_annotation.h"
#include "app/l10n/app_localizations.h"
#include "tests/app/capture/capture_overlay_fixture.h"

#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <functional>

namespace frambo {
namespace {

using testing::OverlayFixture;

// The helpers look widgets up at the moment of the call and keep no pointers, because panels and
// popovers come and go in the course of a test.
class StylePanelTest : public OverlayFixture {
 protected:
  // A new annotation goes to the end of the list, so the last index selects it. styleOfSelected()
  // relies on the same order and reads the last annotation.
  void selectNew(AnnotationPtr annotation) {
    session.addAnnotation(std::move(annotation));
    session.select(int(session.annotations().size()) - 1);
  }
  // Gives null when the overlay has no panel, as after deselecting, since a dynamic_cast of null
  // is null.
  StylePanel *panel() { return dynamic_cast<StylePanel *>(overlay->stylePanel()); }
  // A control that is not an IconButton is written as a bar, so an expected list fixes the places
  // of the separators as well as those of the buttons.
  QStringList tooltips() {
    QStringList out;
    if (!panel()) return out;
    for (QWidget *c : panel()->controls()) {
      auto *b = dynamic_cast<IconButton *>(c);
      out << (b ? b->tooltip() : QStringLiteral("|"));
    }
    return out;
  }
  // Null means that the panel has no such button, which tests also use to show that a control is
  // absent. A panel must be showing when this is called.
  IconButton *control(const QString &tooltip) {
    for (QWidget *c : panel()->controls()) {
      if (auto *b = dynamic_cast<IconButton *>(c); b && b->tooltip() == tooltip) return b;
    }
    return nullptr;
  }
  // A closed popover can still be found here for a while. Null therefore means that it is really
  // gone, not merely closed.
  PanelPopoverRoute *route() { return overlay->findChild<PanelPopoverRoute *>(); }
  // Opens the popover of the control with `tooltip` once the last one has
  // gone, and returns its items in order.
  std::vector<PopoverItemBase *> openItems(const QString &tooltip) {
    // The list stays empty when the old popover does not go, when no button has the tooltip or
    // when no popover opens, so callers check the size before they index into it.
    std::vector<PopoverItemBase *> out;
    if (!QTest::qWaitFor([this] { return route() == nullptr; }, 5000)) return out;
    IconButton *button = control(tooltip);
    if (!button) return out;
    QTest::mouseClick(button, Qt::LeftButton);
    if (!route()) return out;
    // Takes all child widgets and casts them one by one. The item numbers used in the tests are
    // positions in the order this loop finds them.
    for (QWidget *w : route()->findChildren<QWidget *>())
      if (auto *item = dynamic_cast<PopoverItemBase *>(w)) out.push_back(item);
    return out;
  }
  ToolStyle styleOfSelected() const { return session.annotations().back()->style(); }
  // Reads the popover without testing for null, so one has to be open.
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
  // The lists fix the order of the controls as well as their presence. They also hold the
  // conditions: the filled ellipse gains opacity, and the mosaic look swaps colour for block size.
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
  // The annotations pile up in the session and are selected in turn, so the panel also has to
  // follow a change from one kind to the next.
  for (const auto &c : cases) {
    selectNew(c.annotation);
    EXPECT_EQ(tooltips(), c.controls) << c.name;
  }
  // Option buttons hold a 20-wide sample and the chevron; the text size 36.
  EXPECT_EQ(control(l.styleTextFrame())->width(), 50);
  // The last row of the table left the text annotation selected, so these are the buttons of the
  // text panel.
  EXPECT_EQ(control(l.toolColor())->width(), 50);
  // Both option widths are the sample plus 30: 20 + 30 = 50 and 36 + 30 = 66.
  EXPECT_EQ(control(l.styleFontSize())->width(), 66);
  EXPECT_EQ(control(l.styleBold())->width(), 40);
  session.select(std::nullopt);
  EXPECT_EQ(overlay->stylePanel(), nullptr);
}

TEST_F(StylePanelTest, FillTogglesTheOpacityButtonAndPaletteRestyles) {
  const AppLocalizations &l = AppLocalizations::of();
  frozenWith({50, 50, 1000, 800});
  selectNew(std::make_shared<RectAnnotation>(Rect{200, 200, 300, 300}, ToolStyle::defaultFor(Tool::rect)));
  // A rectangle starts without fill, so this first click turns it on, and with it the opacity
  // button appears.
  QTest::mouseClick(control(l.styleFill()), Qt::LeftButton);
  EXPECT_TRUE(session.annotations()[0]->style().fill());
  ASSERT_NE(control(l.styleOpacity()), nullptr);
  QTest::mouseClick(control(l.styleOpacity()), Qt::LeftButton);
  ASSERT_NE(route(), nullptr);
  EXPECT_EQ(rowLabels(), (QStringList{"25%", "40%", "55%", "75%", "100%"}));
  route()->close(std::nullopt);
  // Runs the events that the close has queued before the next control is clicked.
  QTest::qWait(0);
  // The palette: a click on the blue swatch restyles the selection.
  QTest::mouseClick(control(l.toolColor()), Qt::LeftButton);
  // Palette cells carry their colour in the object name, as hex digits without alpha.
  auto *blue = overlay->findChild<QWidget *>(QStringLiteral("palette-1E88E5"));
  ASSERT_NE(blue, nullptr);
  EXPECT_NE(overlay->findChild<QWidget *>(QStringLiteral("palette-custom")), nullptr);
  QTest::mouseClick(blue, Qt::LeftButton);
  // The colour reaches the style some time after the click, so the test waits for it instead of
  // reading it at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.annotations()[0]->style().color() == 0xFF1E88E5; }, 5000));
  // Picking a colour must leave the other fields alone, and the fill switched on above is the one
  // to watch.
  EXPECT_TRUE(session.annotations()[0]->style().fill());
  // A second click turns the fill off again, and the opacity button has to go with it.
  QTest::mouseClick(control(l.styleFill()), Qt::LeftButton);
  EXPECT_EQ(control(l.styleOpacity()), nullptr);
}

TEST_F(StylePanelTest, TextSizesReadDevicePixelsAtTheCaptureScale) {
  // A size of 20 at scale 2 is 20 x 2 = 40 device pixels.
  EXPECT_EQ(StylePanel::pxLabel(20, 2), QStringLiteral("40 px"));
  frozenWith({50, 50, 1000, 800}, 2.0);
  selectNew(std::make_shared<TextAnnotation>(Offset{200, 200}, QStringLiteral("Hi"), 0,
                                             ToolStyle::defaultFor(Tool::text).copyWith({.fontSize = 20})));
  QTest::mouseClick(control(AppLocalizations::of().styleFontSize()), Qt::LeftButton);
  ASSERT_NE(route(), nullptr);
  // The popover offers 16, 20, 28 and 36, which read as twice that at scale 2.
  EXPECT_EQ(rowLabels(), (QStringList{"32 px", "40 px", "56 px", "72 px"}));
}

// Every popover choice writes its one field into the selected mark's style
// and leaves the rest as it was.
TEST_F(StylePanelTest, EveryPopoverChoiceStoresItsField) {
  const AppLocalizations &l = AppLocalizations::of();
  frozenWith({50, 50, 1000, 800});
  const Rect r{200, 200, 300, 300};
  // Starts from the defaults and not from the style the session remembers, so a row does not
  // depend on the choices made by the rows before it.
  const auto of = [](Tool tool, ToolStyle::Changes changes = {}) { return ToolStyle::defaultFor(tool).copyWith(changes); };
  const auto text = [&](ToolStyle::Changes changes = {}) -> AnnotationPtr {
    return std::make_shared<TextAnnotation>(Offset{200, 200}, QStringLiteral("Hi"), 0, of(Tool::text, changes));
  };
  const auto mask = [&](ToolStyle::Changes changes = {}) -> AnnotationPtr {
    return std::make_shared<MaskAnnotation>(r, of(Tool::mask, changes));
  };
  using Check = std::function<bool(const ToolStyle &)>;
  // A row must start from a style that its click really changes, as the loop waits for a
  // difference and would otherwise time out. That is why "mask torn" starts from the straight look
  // and "bubble centre has no tail" from a bubble with a left tail.
  const struct {
    const char *name;
    // Called when its row runs, so the annotation is new to the session at that point.
    std::function<AnnotationPtr()> make;
    QString control;
    // Counts from 0 in the order of openItems(). The bubble grid is three by three, so 4 is the
    // centre, 5 its right neighbour, 7 the bottom and 9 the plain entry after the grid. In the
    // caption popover the rows take 0 to 5 and the inks 6 to 8.
    int item;
    // Looks at the chosen field and, where a choice could disturb a related one, at that field
    // too: picking an opacity must keep the fill, and picking an ink must keep the caption.
    Check stored;
  } cases[] = {
      {"arrow width", [&] { return AnnotationPtr(std::make_shared<ArrowAnnotation>(Offset{200, 200}, Offset{300, 300}, of(Tool::arrow))); },
       l.styleWidth(), 3, [](const ToolStyle &s) { return s.width() == 8; }},
      {"arrow line", [&] { return AnnotationPtr(std::make_shared<ArrowAnnotation>(Offset{200, 200}, Offset{300, 300}, of(Tool::arrow))); },
       l.styleLine(), 2, [](const ToolStyle &s) { return s.line() == LineStyle::dashDot; }},
      {"arrow heads", [&] { return AnnotationPtr(std::make_shared<ArrowAnnotation>(Offset{200, 200}, Offset{300, 300}, of(Tool::arrow))); },
       l.styleArrowHeads(), 1, [](const ToolStyle &s) { return s.heads() == ArrowHeads::both; }},
      {"rect dotted", [&] { return AnnotationPtr(std::make_shared<RectAnnotation>(r, of(Tool::rect))); },
       l.styleLine(), 3, [](const ToolStyle &s) { return s.line() == LineStyle::dotted; }},
      {"ellipse fill opacity", [&] { return AnnotationPtr(std::make_shared<EllipseAnnotation>(r, of(Tool::ellipse, {.fill = true}))); },
       l.styleOpacity(), 0, [](const ToolStyle &s) { return s.opacity() == 0.25 && s.fill(); }},
      {"marker width", [&] { return AnnotationPtr(std::make_shared<MarkerAnnotation>(PointList{{200, 200}, {260, 240}}, of(Tool::marker))); },
       l.styleWidth(), 0, [](const ToolStyle &s) { return s.width() == 12; }},
      {"marker opacity", [&] { return AnnotationPtr(std::make_shared<MarkerAnnotation>(PointList{{200, 200}, {260, 240}}, of(Tool::marker))); },
       l.styleOpacity(), 4, [](const ToolStyle &s) { return s.opacity() == 1.0; }},
      {"number size", [&] { return AnnotationPtr(std::make_shared<NumberAnnotation>(Offset{250, 250}, 1, of(Tool::number))); },
       l.styleFontSize(), 3, [](const ToolStyle &s) { return s.fontSize() == 36; }},
      {"text size", [&] { return text(); }, l.styleFontSize(), 2, [](const ToolStyle &s) { return s.fontSize() == 28; }},
      {"mask torn", [&] { return mask({.look = MaskLook::straight}); }, l.styleMaskLook(), 1, [](const ToolStyle &s) { return s.look() == MaskLook::torn; }},
      {"mask mosaic", [&] { return mask(); }, l.styleMaskLook(), 2, [](const ToolStyle &s) { return s.look() == MaskLook::mosaic; }},
      {"pixel block", [&] { return mask({.look = MaskLook::mosaic}); }, l.stylePixelBlock(), 3,
       [](const ToolStyle &s) { return s.pixelBlock() == 32 && s.look() == MaskLook::mosaic; }},
      // Caption rows first (classified … none), then the three inks.
      {"caption topSecret", [&] { return mask(); }, l.styleCaption(), 1, [](const ToolStyle &s) { return s.caption() == MaskCaption::topSecret; }},
      {"caption censored", [&] { return mask(); }, l.styleCaption(), 4, [](const ToolStyle &s) { return s.caption() == MaskCaption::censored; }},
      {"caption none", [&] { return mask({.caption = MaskCaption::redacted}); }, l.styleCaption(), 5,
       [](const ToolStyle &s) { return s.caption() == MaskCaption::none; }},
      {"ink black", [&] { return mask({.caption = MaskCaption::redacted}); }, l.styleCaption(), 7,
       [](const ToolStyle &s) { return s.ink() == StampInk::black && s.caption() == MaskCaption::redacted; }},
      {"ink blue", [&] { return mask(); }, l.styleCaption(), 8, [](const ToolStyle &s) { return s.ink() == StampInk::blue; }},
      // The bubble grid row by row, then the plain-text entry.
      {"bubble top left", [&] { return text(); }, l.styleTextFrame(), 0,
       [](const ToolStyle &s) { return s.frame() == TextFrame::bubble && s.tail() == BubbleTail::topLeft; }},
      {"bubble right", [&] { return text(); }, l.styleTextFrame(), 5,
       [](const ToolStyle &s) { return s.frame() == TextFrame::bubble && s.tail() == BubbleTail::right; }},
      {"bubble bottom", [&] { return text(); }, l.styleTextFrame(), 7,
       [](const ToolStyle &s) { return s.frame() == TextFrame::bubble && s.tail() == BubbleTail::bottom; }},
      {"bubble centre has no tail", [&] { return text({.frame = TextFrame::bubble, .tail = BubbleTail::left}); }, l.styleTextFrame(), 4,
       [](const ToolStyle &s) { return s.frame() == TextFrame::bubble && s.tail() == BubbleTail::none; }},
      {"plain text keeps the tail", [&] { return text({.frame = TextFrame::bubble, .tail = BubbleTail::topRight}); }, l.styleTextFrame(), 9,
       [](const ToolStyle &s) { return s.frame() == TextFrame::none && s.tail() == BubbleTail::topRight; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    selectNew(c.make());
    // Taken before the click, as both the wait and the colour check below compare against it.
    const ToolStyle before = styleOfSelected();
    const auto items = openItems(c.control);
    // Also catches a popover that did not open, since the list is then empty and has no such item.
    ASSERT_GT(int(items.size()), c.item);
    QTest::mouseClick(items[std::size_t(c.item)], Qt::LeftButton);
    // The choice is stored after the click has returned, so any difference from the earlier style
    // is awaited first and the row's own check comes after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(styleOfSelected() == before); }, 5000));
    EXPECT_TRUE(c.stored(styleOfSelected()));
    // No row picks a colour, so the colour must come through each choice unchanged.
    EXPECT_EQ(styleOfSelected().color(), before.color());
    // The tool remembers it for the next mark.
    EXPECT_EQ(session.styleOf(session.annotations().back()->tool()), styleOfSelected());
  }
}

TEST_F(StylePanelTest, PopoversMarkTheCurrentValueAndADismissalChangesNothing) {
  const AppLocalizations &l = AppLocalizations::of();
  frozenWith({50, 50, 1000, 800});
  // Returns the positions of all selected items, so a test sees a second marked item as well as a
  // missing one.
  const auto selectedOf = [](const std::vector<PopoverItemBase *> &items) {
    std::vector<int> out;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i]->isSelected()) out.push_back(int(i));
    return out;
  };
  // A width off the options marks no row.
  selectNew(std::make_shared<LineAnnotation>(Offset{200, 200}, Offset{300, 300},
                                             ToolStyle::defaultFor(Tool::line).copyWith({.width = 5})));
  EXPECT_EQ(selectedOf(openItems(l.styleWidth())), std::vector<int>{});
  const ToolStyle before = styleOfSelected();
  // Closing with no value is how a dismissal looks to the panel: there is nothing to write into
  // the style.
  route()->close(std::nullopt);
  QTest::qWait(0);
  EXPECT_EQ(styleOfSelected(), before);
  // The caption and its ink are marked apart; the bubble's plain entry while
  // the frame is off.
  selectNew(std::make_shared<MaskAnnotation>(
      Rect{200, 200, 300, 300}, ToolStyle::defaultFor(Tool::mask).copyWith({.caption = MaskCaption::confidential, .ink = StampInk::blue})));
  // Only position 2, the confidential row, is reported. The current blue ink at position 8 does
  // not answer to isSelected(), so the list has one entry and not two.
  EXPECT_EQ(selectedOf(openItems(l.styleCaption())), (std::vector<int>{2}));
  route()->close(std::nullopt);
  selectNew(std::make_shared<TextAnnotation>(Offset{200, 200}, QStringLiteral("Hi"), 0,
                                             ToolStyle::defaultFor(Tool::text).copyWith({.tail = BubbleTail::top})));
  // The style has a top tail but no frame. The frame decides, so the plain entry at 9 is marked
  // and not the grid cell for a top tail.
  EXPECT_EQ(selectedOf(openItems(l.styleTextFrame())), (std::vector<int>{9}));
  route()->close(std::nullopt);
}

// The stamps of the caption rows take the current ink.
TEST_F(StylePanelTest, CaptionStampsShowTheCurrentInk) {
  const AppLocalizations &l = AppLocalizations::of();
  frozenWith({50, 50, 1000, 800});
  // Counts opaque pixels whose colour equals the ink exactly. Edge pixels blended with the
  // background do not match, so the count covers only the solid parts of the stamp.
  const auto inkPixels = [](QWidget *stamp, QRgb ink) {
    // Converted to a fixed format, so that the comparison does not depend on the one the grab came
    // in.
    const QImage image = stamp->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == (ink & 0xFFFFFF) && qAlpha(image.pixel(x, y)) == 255) ++n;
    return n;
  };
  for (StampInk ink : {StampInk::red, StampInk::blue}) {
    SCOPED_TRACE(int(ink));
    selectNew(std::make_shared<MaskAnnotation>(Rect{200, 200, 300, 300},
                                               ToolStyle::defaultFor(Tool::mask).copyWith({.ink = ink})));
    // Called here to open the popover, after waiting for the one of the previous ink to go. The
    // returned items are not needed, since the stamps are collected from the popover below.
    ASSERT_FALSE(openItems(l.styleCaption()).empty());
    std::vector<StampSample *> stamps;  // no meta-object of their own
    for (QWidget *w : route()->findChildren<QWidget *>())
      if (auto *stamp = dynamic_cast<StampSample *>(w)) stamps.push_back(stamp);
    ASSERT_EQ(stamps.size(), 5u);  // every caption but none
    // More than 20 exact matches show that the stamp is really drawn in this ink, which a few
    // pixels blended by chance would not.
    for (StampSample *stamp : stamps) EXPECT_GT(inkPixels(stamp, inkColor(ink)), 20);
    route()->close(std::nullopt);
  }
}

// A popover goes with the panel that opened it: when the panel is rebuilt
// or removed while the popover is up, the popover closes with nothing, and
// a row clicked on the way out changes no style.
TEST_F(StylePanelTest, APopoverGoesWithItsPanel) {
  const AppLocalizations &l = AppLocalizations::of();
  const struct {
    const char *name;
    // Runs while the popover is open. Undoing and deleting take the annotation away, while
    // deselecting and switching the theme leave it in the session.
    std::function<void()> removePanel;
  } cases[] = {
      {"deselected", [this] { session.select(std::nullopt); }},
      {"undone", [this] { session.undo(); }},
      {"deleted", [this] { session.deleteSelected(); }},
      {"theme switched",
       [this] {
         // Installs the opposite of the current brightness, so that the theme changes whichever
         // one is active at the start.
         const bool dark = themeOf(overlay.get()).colorScheme.isDark();
         ThemeScope::install(overlay.get(), buildAppTheme(dark ? Brightness::light : Brightness::dark));
       }},
  };
  frozenWith({50, 50, 1000, 800});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    selectNew(std::make_shared<RectAnnotation>(Rect{200, 200, 300, 300}, ToolStyle::defaultFor(Tool::rect)));
    // A choice also updates the style remembered for the tool, so comparing with this value
    // reveals one that slipped through, even when the annotation itself is gone.
    const ToolStyle remembered = session.styleOf(Tool::rect);
    const std::vector<PopoverItemBase *> items = openItems(l.styleWidth());
    ASSERT_EQ(items.size(), 4u);
    // A QPointer turns null when its object is destroyed, so after the panel has been removed the
    // test can tell a deleted row or panel from a live one without touching freed memory.
    QPointer<PopoverItemBase> widest(items.back());
    QPointer<QWidget> opened(panel());
    c.removePanel();
    // Both outcomes count as removal: the old panel is destroyed, or the overlay no longer has it
    // as its current one.
    ASSERT_TRUE(opened.isNull() || opened != overlay->stylePanel()) << "the panel stayed";
    // The closed popover is still there at this point, and this is the span in which a late click
    // can land on one of its rows.
    ASSERT_NE(route(), nullptr);
    EXPECT_TRUE(route()->isClosed()) << "the popover outlived its panel";
    // The last of the four rows stands for width 8, which the checks below look for. If the row is
    // already destroyed, there is nothing left to click.
    if (widest) QTest::mouseClick(widest, Qt::LeftButton);
    QTest::qWait(0);
    EXPECT_EQ(session.styleOf(Tool::rect), remembered);
    // How many annotations remain depends on the case, so the loop goes over whatever is there.
    for (const AnnotationPtr &a : session.annotations()) EXPECT_NE(a->style().width(), 8.0);
    // The popover must be gone before the next case, or route() could return this one again.
    ASSERT_TRUE(QTest::qWaitFor([this] { return route() == nullptr; }, 5000));
    session.select(std::nullopt);
  }
}

// The custom cell and the ink swatches show their tooltips after 600 ms,
// drawn in the overlay's window like every panel tooltip, never as Qt's
// popup windows.
TEST_F(StylePanelTest, TheCustomCellAndTheInkSwatchesShowPanelTooltips) {
  const AppLocalizations &l = AppLocalizations::of();
  frozenWith({50, 50, 1000, 800});
  const struct {
    const char *name;
    // Returns an annotation whose panel has the control that leads to the cell: a rectangle for
    // the palette, a mask for the inks.
    std::function<AnnotationPtr()> make;
    QString control;
    QString cell;
    QString text;
  } cases[] = {
      {"custom colour",
       [] { return std::make_shared<RectAnnotation>(Rect{200, 200, 300, 300}, ToolStyle::defaultFor(Tool::rect)); },
       l.toolColor(), QStringLiteral("palette-custom"), l.colorPickerTitle()},
      {"ink",
       [] { return std::make_shared<MaskAnnotation>(Rect{200, 200, 300, 300}, ToolStyle::defaultFor(Tool::mask)); },
       l.styleCaption(), QStringLiteral("ink-black"), l.styleInk()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    selectNew(c.make());
    ASSERT_FALSE(openItems(c.control).empty());
    // Looked up by object name as a plain widget and then cast, which gives null both when the
    // name is missing and when the widget is not a popover item.
    auto *cell = dynamic_cast<PopoverItemBase *>(route()->findChild<QWidget *>(c.cell));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->toolTip().isEmpty()) << "a Qt tooltip opens a popup window";
    // No real pointer moves in the test, so the enter event is made by hand. It needs the same
    // point, (5, 5) in the cell, in cell, window and screen coordinates.
    QEnterEvent enter(QPointF(5, 5), cell->mapTo(cell->window(), QPointF(5, 5)), cell->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(cell, &enter);
    // Half the delay has passed, so the tooltip must not be there yet. The wait that follows
    // allows up to 3 seconds, to leave room for a slow machine.
    QTest::qWait(IconButton::tooltipDelayMs / 2);
    EXPECT_EQ(cell->visibleTooltip(), nullptr) << "before 600 ms";
    ASSERT_TRUE(QTest::qWaitFor([cell] { return cell->visibleTooltip() != nullptr; }, 3000));
    PanelTooltip *tip = cell->visibleTooltip();
    EXPECT_EQ(tip->text(), c.text);
    // Being a child of the overlay's window, and not a window itself, is what sets this tooltip
    // apart from a popup.
    EXPECT_EQ(tip->parentWidget(), overlay->window());
    EXPECT_FALSE(tip->isWindow());
    EXPECT_TRUE(tip->isVisible());
    // Leaving the cell has to remove the tooltip at once, so no wait comes between this event and
    // the check.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(cell, &leave);
    EXPECT_EQ(cell->visibleTooltip(), nullptr);
    route()->close(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([this] { return route() == nullptr; }, 5000));
  }
}

// The picker has no meta-object of its own, so findChild cannot tell it.
ColorPicker *pickerIn(QWidget *window) {
  // Casts each child widget in turn. Null means that no picker is open, and the tests wait on this
  // result for opening and closing alike.
  for (QWidget *w : window->findChildren<QWidget *>())
    if (auto *picker = dynamic_cast<ColorPicker *>(w)) return picker;
  return nullptr;
}

// The custom cell opens the picker sheet near the colour button: OK (or
// Enter while the hex field has no focus) makes the colour both the custom
// colour and the style's; Cancel (or Escape) changes neither.
TEST_F(StylePanelTest, TheCustomCellPicksAColourThroughTheSheet) {
  const AppLocalizations &l = AppLocalizations::of();
  frozenWith({50, 50, 1000, 800});
  selectNew(std::make_shared<RectAnnotation>(Rect{200, 200, 300, 300},
                                             ToolStyle::defaultFor(Tool::rect).copyWith({.color = 0xFF1E88E5})));
  // Goes the whole way from no popover to an open picker: waits for the last popover to go, opens
  // the palette and clicks the custom cell. It returns null if a step fails, so the result is
  // checked before use.
  const auto openPicker = [&]() -> ColorPicker * {
    if (!QTest::qWaitFor([this] { return route() == nullptr; }, 5000)) return nullptr;
    QTest::mouseClick(control(l.toolColor()), Qt::LeftButton);
    auto *cell = overlay->findChild<QWidget *>(QStringLiteral("palette-custom"));
    if (!cell) return nullptr;
    QTest::mouseClick(cell, Qt::LeftButton);
    // The waiting lambda stores what it finds, so after a timeout this is still null and is
    // returned as such.
    ColorPicker *picker = nullptr;
    (void)QTest::qWaitFor([&] { return (picker = pickerIn(overlay->window())) != nullptr; }, 5000);
    return picker;
  };
  // The picker opens in the overlay's window, so its buttons are searched for there. sheetPrimary
  // is OK and sheetSecondary is Cancel.
  const auto sheetButton = [&](const char *name) {
    return overlay->window()->findChild<QWidget *>(QString::fromLatin1(name));
  };
  const auto pickerGone = [&] { return QTest::qWaitFor([&] { return !pickerIn(overlay->window()); }, 5000); };

  // Opened on the style's colour while there is no custom colour.
  ColorPicker *picker = openPicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->hexField()->text(), QStringLiteral("#1E88E5"));
  // Gives the picker a colour other than the style's, so that Cancel has something to discard.
  picker->onHex(QStringLiteral("ff8800"));
  QTest::mouseClick(sheetButton("sheetSecondary"), Qt::LeftButton);
  ASSERT_TRUE(pickerGone());
  EXPECT_EQ(session.customColor(), std::nullopt);
  EXPECT_EQ(styleOfSelected().color(), 0xFF1E88E5u);

  // Escape in the hex field does not cancel; Enter outside it confirms.
  picker = openPicker();
  ASSERT_NE(picker, nullptr);
  picker->hexField()->setFocus();
  // Typing first makes sure that the field is in use when Escape arrives.
  QTest::keyClicks(picker->hexField(), QStringLiteral("x"));
  QTest::keyClick(picker->hexField(), Qt::Key_Escape);
  // A sheet that is closing could still be found right after the key press, so the test gives it
  // time to go before it checks that the picker stayed.
  QTest::qWait(50);
  ASSERT_NE(pickerIn(overlay->window()), nullptr) << "Escape in the field closed the sheet";
  // The spaces and the # around the digits are accepted, and the colour gets full alpha:
  // 0xFFFF8800.
  picker->onHex(QStringLiteral(" #FF8800 "));
  // The focus has to leave the hex field first, because Enter confirms the sheet only while the
  // field does not have it.
  picker->setFocus();
  QTest::keyClick(picker, Qt::Key_Return);
  ASSERT_TRUE(pickerGone());
  EXPECT_EQ(session.customColor(), std::optional<QRgb>(0xFFFF8800));
  EXPECT_EQ(styleOfSelected().color(), 0xFFFF8800u);
  EXPECT_TRUE(styleOfSelected().fill() == ToolStyle::defaultFor(Tool::rect).fill());

  // Next time it opens on the custom colour; OK untouched keeps it.
  picker = openPicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->hexField()->text(), QStringLiteral("#FF8800"));
  QTest::mouseClick(sheetButton("sheetPrimary"), Qt::LeftButton);
  ASSERT_TRUE(pickerGone());
  EXPECT_EQ(session.customColor(), std::optional<QRgb>(0xFFFF8800));
}

// The overlay going while the picker is open ends the pick with nothing.
TEST_F(StylePanelTest, ThePickerEndsWithNothingWhenTheOverlayGoes) {
  // Uses a window of its own instead of the fixture's overlay, so that it can be destroyed in the
  // middle of the test.
  auto window = std::make_unique<QWidget>();
  window->resize(800, 600);
  window->show();
  // Returns before the user has chosen, with a result that is still pending. The picker itself
  // appears a little later, hence the wait.
  auto pick = pickCustomColor(window.get(), Rect::fromLTWH(20, 20, 50, 40), 0xFF1E88E5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pickerIn(window.get()) != nullptr; }, 5000));
  // Destroying the window also destroys its child widgets, the picker among them, while the pick
  // is still pending.
  window.reset();
  QTest::qWait(20);
  // The pick still has to finish: its empty result tells the awaiting code that nothing was
  // chosen, where a pick left pending would keep it waiting.
  EXPECT_EQ(testing::await(std::move(pick)), std::nullopt);
}

TEST(StylePanelColours, RelativeLuminance) {
  // White and black fix the ends of the scale at 1 and 0. The two palette colours below lie on
  // either side of 0.4, the limit between dark and white dots.
  EXPECT_NEAR(relativeLuminance(0xFFFFFFFF), 1.0, 1e-9);
  EXPECT_NEAR(relativeLuminance(0xFF000000), 0.0, 1e-9);
  EXPECT_GT(relativeLuminance(0xFFFDD835), 0.4);  // yellow: dark dots
  EXPECT_LT(relativeLuminance(0xFF1E88E5), 0.4);  // blue: white dots
}

}  // namespace
}  // namespace frambo
