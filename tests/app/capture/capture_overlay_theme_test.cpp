#include "app/app_ui_kit/theme.h"
#include "app/capture/overlay/action_panel.h"
#include "app/capture/overlay/capture_overlay_toolbar.h"
#include "app/capture/overlay/panel_popover.h"
#include "app/capture/overlay/style_panel.h"
#include "app/l10n/app_localizations.h"
#include "tests/app/capture/capture_overlay_fixture.h"

#include <QEnterEvent>
#include <cstdlib>

namespace frambo {
namespace {

using testing::OverlayFixture;

// The overlay's floating elements as they are seen, under the theme of the
// application (installed on the overlay here, on the window in the program).
class OverlayThemeTest : public OverlayFixture {
 protected:
  void theme(Brightness brightness) { ThemeScope::install(overlay.get(), buildAppTheme(brightness)); }

  // Area captured, with the style panel of a selected rectangle, the
  // overlay built under `first`.
  void markedUnder(Brightness first) {
    display(1.0);
    makeOverlay();
    theme(first);
    ASSERT_EQ(testing::await(controller.begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::started);
    dragPointer({200, 150}, {900, 600});
    ASSERT_TRUE(waitFrozen());
    session.addAnnotation(std::make_shared<RectAnnotation>(Rect{300, 250, 500, 400}, ToolStyle::defaultFor(Tool::rect)));
    session.select(int(session.annotations().size()) - 1);
    ASSERT_NE(overlay->stylePanel(), nullptr);
  }

  // The colour the overlay composes at `local` in `widget`.
  QRgb seen(QWidget *widget, QPoint local) {
    const QPoint at = widget->mapTo(overlay.get(), local);
    return overlay->grab(QRect(at, QSize(1, 1))).toImage().pixel(0, 0);
  }
  // A panel's fill, 2 inside its start edge halfway down: clear of its
  // buttons, its corners and its shadow.
  QRgb fillOf(QWidget *widget) {
    auto *panel = dynamic_cast<PanelSurface *>(widget);
    if (!panel) return 0;
    const QRect body = panel->bodyRect();
    return seen(panel, {body.left() + 2, body.center().y()});
  }

  IconButton *firstButtonOf(QWidget *panel) {
    const auto buttons = panel->findChildren<IconButton *>();
    return buttons.isEmpty() ? nullptr : buttons.front();
  }
  IconButton *colorButton() {
    for (QWidget *c : dynamic_cast<StylePanel *>(overlay->stylePanel())->controls()) {
      if (auto *b = dynamic_cast<IconButton *>(c); b && b->tooltip() == AppLocalizations::of().toolColor()) return b;
    }
    return nullptr;
  }
  PanelPopoverRoute *route() { return overlay->findChild<PanelPopoverRoute *>(); }
};

// The panel's fill laid over the screen beneath: its alpha (0.93 dark,
// 0.95 light) lets at most 18 of each channel through.
::testing::AssertionResult showsFill(QRgb seen, const PanelTheme &theme) {
  const QRgb fill = theme.background().rgb();
  const int off = std::max({std::abs(qRed(seen) - qRed(fill)), std::abs(qGreen(seen) - qGreen(fill)),
                            std::abs(qBlue(seen) - qBlue(fill))});
  if (off <= 18) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "seen #" << QString::number(seen & 0xFFFFFF, 16).toStdString() << ", the "
                                       << (theme.isDark() ? "dark" : "light") << " fill is #"
                                       << QString::number(fill & 0xFFFFFF, 16).toStdString();
}

const PanelTheme &panelsOf(Brightness b) { return b == Brightness::dark ? PanelTheme::dark() : PanelTheme::light(); }

TEST_F(OverlayThemeTest, PanelsTakeTheThemeInForceAndARebuildFollowsASwitch) {
  markedUnder(Brightness::dark);
  for (const Brightness b : {Brightness::dark, Brightness::light, Brightness::dark}) {
    theme(b);
    SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
    const PanelTheme &expected = panelsOf(b);
    EXPECT_TRUE(showsFill(fillOf(overlay->toolbar()), expected)) << "toolbar";
    EXPECT_TRUE(showsFill(fillOf(overlay->actionPanel()), expected)) << "action panel";
    EXPECT_TRUE(showsFill(fillOf(overlay->stylePanel()), expected)) << "style panel";
    EXPECT_TRUE(showsFill(fillOf(overlay->infoPanel()), expected)) << "size chip";
    // The glyphs in the variant's foreground, at 0.7 unless selected.
    EXPECT_EQ(firstButtonOf(overlay->toolbar())->contentColor().rgb(), expected.foreground().rgb());
  }
}

TEST_F(OverlayThemeTest, TooltipsAndThePalettePopoverTakeTheThemeWhenTheyOpen) {
  markedUnder(Brightness::light);
  for (const Brightness b : {Brightness::light, Brightness::dark}) {
    theme(b);
    SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
    IconButton *button = firstButtonOf(overlay->actionPanel());
    ASSERT_NE(button, nullptr);
    const QPointF inside(5, 5);
    QEnterEvent enter(inside, button->mapTo(button->window(), inside), button->mapToGlobal(inside));
    QApplication::sendEvent(button, &enter);
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->visibleTooltip() != nullptr; }, 3000));
    PanelTooltip *tip = button->visibleTooltip();
    EXPECT_TRUE(showsFill(seen(tip, {2, tip->height() / 2}), panelsOf(b))) << "tooltip";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);

    ASSERT_NE(colorButton(), nullptr);
    QTest::mouseClick(colorButton(), Qt::LeftButton);
    ASSERT_NE(route(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return route()->opacity() == 1.0; }, 3000));
    EXPECT_TRUE(showsFill(fillOf(route()->body()), panelsOf(b))) << "palette popover";
    route()->close(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([this] { return route() == nullptr; }, 3000));
  }
}

TEST_F(OverlayThemeTest, TheSizeLabelOfTheAreaDragFollowsASwitchMidDrag) {
  display(1.0);
  makeOverlay();
  theme(Brightness::dark);
  ASSERT_EQ(testing::await(controller.begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::started);
  press({100, 100});
  move({200, 180});
  move({300, 250});
  ASSERT_TRUE(overlay->presentation().sizeLabel);
  // The label hangs 14 right of and below the pointer, 40 high.
  const QPoint inLabel(300 + 14 + 4, 250 + 14 + 20);
  EXPECT_TRUE(showsFill(seen(overlay.get(), inLabel), PanelTheme::dark()));
  theme(Brightness::light);
  EXPECT_TRUE(showsFill(seen(overlay.get(), inLabel), PanelTheme::light()));
  release({300, 250});
  // The freeze the drag began ends before the fixture goes.
  EXPECT_TRUE(waitFrozen());
}

}  // namespace
}  // namespace frambo
