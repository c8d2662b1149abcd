// Gallery pages of the capture overlay's editor: the toolbar, the style
// panel of every tool, the colour palette and the colour picker sheet, over
// a stand-in for a frozen screen in the overlay's light and dark panel looks.
#include "app/app_ui_kit/theme.h"
#include "app/capture/capture_session.h"
#include "app/capture/overlay/capture_overlay_toolbar.h"
#include "app/capture/overlay/color_picker.h"
#include "app/capture/overlay/panel_popover.h"
#include "app/capture/overlay/style_panel.h"
#include "app/l10n/app_locale.h"
#include "app/l10n/app_localizations.h"
#include "tests/gallery/gallery.h"
#include "toolkit/core/async.h"
#include "toolkit/nav/accessibility.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <memory>

namespace frambo::gallery {

namespace {

const PanelTheme &panelTheme(const GalleryContext &c) {
  return c.brightness == Brightness::dark ? PanelTheme::dark() : PanelTheme::light();
}

// The frozen screen behind the panels: a desktop-like gradient with a few
// windows, so the shadows and the popover barrier show against something.
// It owns the session the panels edit.
class FrozenScreen : public QWidget {
 public:
  explicit FrozenScreen(const GalleryContext &c)
      : session(nlohmann::ordered_json::object(), std::nullopt, 0xFF8E24AA), dark_(c.brightness == Brightness::dark) {
    installAppLocalizations(c.language, {});
    // The editor is laid out left to right in every language.
    setLayoutDirection(Qt::LeftToRight);
  }
  // The panels and layers go before the session they edit.
  ~FrozenScreen() override { qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly)); }
  CaptureSession session;

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    QLinearGradient sky(0, 0, width(), height());
    sky.setColorAt(0, dark_ ? QColor(0x1B, 0x26, 0x3B) : QColor(0x9C, 0xC8, 0xF0));
    sky.setColorAt(1, dark_ ? QColor(0x3A, 0x1C, 0x44) : QColor(0xF4, 0xD8, 0xB8));
    p.fillRect(rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(dark_ ? QColor(0x2B, 0x2D, 0x31) : QColor(0xFA, 0xFA, 0xFA));
    p.drawRoundedRect(QRectF(width() * 0.55, 24, width() * 0.4, height() * 0.5), 10, 10);
    p.drawRoundedRect(QRectF(24, height() * 0.6, width() * 0.35, height() * 0.35), 10, 10);
  }

 private:
  bool dark_;
};

CaptureToolbar *toolbarOf(FrozenScreen *screen, const PanelTheme &theme, ToolLayout::Split split,
                          std::optional<Tool> moreTool) {
  CaptureToolbar::Parts parts;
  parts.session = &screen->session;
  parts.localizations = &AppLocalizations::of();
  parts.tools = std::move(split);
  parts.moreTool = moreTool;
  parts.onTool = [screen](Tool tool) { screen->session.setTool(tool); };
  parts.onOrder = [](QStringList) {};
  return new CaptureToolbar(std::move(parts), theme, screen);
}

ToolLayout::Split splitOf(int visible) {
  return ToolLayout::splitTools({}, visible);
}

// The panel of `tool` with `changes` to its style, as it shows while a
// mark of that tool is selected.
StylePanel *panelOf(FrozenScreen *screen, const PanelTheme &theme, Tool tool, ToolStyle::Changes changes = {}) {
  screen->session.setTool(tool);
  screen->session.setStyle(screen->session.currentStyle().copyWith(changes));
  return new StylePanel(screen->session, tool, AppLocalizations::of(), theme, screen);
}

IconButton *controlOf(StylePanel *panel, const QString &tooltip) {
  for (QWidget *c : panel->controls())
    if (auto *b = dynamic_cast<IconButton *>(c); b && b->tooltip() == tooltip) return b;
  return nullptr;
}

// Popovers open over the whole window; waits until one has faded in.
void waitForPopover(QWidget *content) {
  if (auto *route = content->window()->findChild<PanelPopoverRoute *>())
    (void)QTest::qWaitFor([route] { return route->opacity() == 1.0; }, 2000);
}

// Opens a control's popover and waits until it has faded in.
void openPopover(QWidget *content, IconButton *button) {
  if (!button) return;
  QTest::mouseClick(button, Qt::LeftButton);
  waitForPopover(content);
}

// A page with one style panel whose popover of `control` is open.
GalleryPage popoverPage(const char *name, Tool tool, ToolStyle::Changes changes, QString (AppLocalizations::*control)() const,
                        int height = 300) {
  return {QString::fromLatin1(name), 420,
          [tool, changes](const GalleryContext &c) {
            auto *screen = new FrozenScreen(c);
            panelOf(screen, panelTheme(c), tool, changes)->move(24, 16);
            return screen;
          },
          height, [control](QWidget *content) {
            auto *panel = content->findChild<StylePanel *>();
            if (panel) openPopover(content, controlOf(panel, (AppLocalizations::of().*control)()));
          }};
}

}  // namespace

FRAMBO_GALLERY_PAGES(overlay_editor) {
  // The bar with seven visible tools and the more-tools button, the same bar
  // after an overflow tool was picked (it shows on the more button), and one
  // with every tool visible and no more button.
  addGalleryPage({QStringLiteral("overlay_toolbar"), 760, [](const GalleryContext &c) {
                    auto *screen = new FrozenScreen(c);
                    const PanelTheme &theme = panelTheme(c);
                    toolbarOf(screen, theme, splitOf(7), std::nullopt)->move(16, 16);
                    screen->session.setTool(Tool::marker);
                    toolbarOf(screen, theme, splitOf(7), Tool::marker)->move(16, 86);
                    screen->session.setTool(Tool::rect);
                    toolbarOf(screen, theme, splitOf(0), std::nullopt)->move(16, 156);
                    return screen;
                  },
                  226});
  // The more-tools menu open under its button.
  addGalleryPage({QStringLiteral("overlay_more_tools"), 560, [](const GalleryContext &c) {
                    auto *screen = new FrozenScreen(c);
                    screen->session.setTool(Tool::check);
                    toolbarOf(screen, panelTheme(c), splitOf(7), std::nullopt)->move(16, 16);
                    return screen;
                  },
                  300, [](QWidget *content) {
                    auto *bar = content->findChild<CaptureToolbar *>();
                    if (!bar) return;
                    bar->showMore();
                    waitForPopover(content);
                  }});
  // The style panel of every tool, one below the other.
  addGalleryPage({QStringLiteral("overlay_style_panels"), 440, [](const GalleryContext &c) {
                    auto *screen = new FrozenScreen(c);
                    const PanelTheme &theme = panelTheme(c);
                    const struct {
                      Tool tool;
                      ToolStyle::Changes changes;
                    } panels[] = {
                        {Tool::arrow, {.width = 6, .line = LineStyle::dashed, .heads = ArrowHeads::both}},
                        {Tool::line, {.color = 0xFF43A047, .line = LineStyle::dotted}},
                        {Tool::polyline, {}},
                        {Tool::rect, {.color = 0xFF1E88E5, .fill = true, .opacity = 0.4}},
                        {Tool::ellipse, {.width = 8}},
                        {Tool::cross, {.box = true}},
                        {Tool::check, {.color = 0xFF43A047}},
                        {Tool::text, {.frame = TextFrame::bubble, .tail = BubbleTail::bottomLeft, .bold = true}},
                        {Tool::number, {.fontSize = 28}},
                        {Tool::marker, {.color = 0xFFFDD835, .width = 18, .opacity = 0.55}},
                        {Tool::mask, {.look = MaskLook::torn, .caption = MaskCaption::confidential}},
                        {Tool::mask, {.pixelBlock = 24, .look = MaskLook::mosaic, .ink = StampInk::blue}},
                    };
                    int y = 8;
                    for (const auto &panel : panels) {
                      StylePanel *built = panelOf(screen, theme, panel.tool, panel.changes);
                      built->move(16, y);
                      y += built->height() - 2 * PanelSurface::shadowMargin() + 10;
                    }
                    screen->setMinimumHeight(y + 2 * PanelSurface::shadowMargin());
                    return screen;
                  }});
  // The palette with the custom cell holding a colour, the current colour
  // being the custom one.
  addGalleryPage(popoverPage("overlay_palette", Tool::rect, {.color = 0xFF8E24AA}, &AppLocalizations::toolColor, 180));
  addGalleryPage(popoverPage("overlay_width_popover", Tool::arrow, {.width = 4}, &AppLocalizations::styleWidth));
  addGalleryPage(popoverPage("overlay_caption_popover", Tool::mask, {.caption = MaskCaption::redacted},
                             &AppLocalizations::styleCaption, 380));
  addGalleryPage(popoverPage("overlay_bubble_popover", Tool::text, {.frame = TextFrame::bubble, .tail = BubbleTail::bottom},
                             &AppLocalizations::styleTextFrame, 260));
  addGalleryPage(popoverPage("overlay_mask_look_popover", Tool::mask, {.look = MaskLook::mosaic},
                             &AppLocalizations::styleMaskLook, 240));
  // The custom colour picker sheet, anchored near the colour button.
  addGalleryPage({QStringLiteral("overlay_color_picker"), 560,
                  [](const GalleryContext &c) {
                    auto *screen = new FrozenScreen(c);
                    panelOf(screen, panelTheme(c), Tool::ellipse, {.color = 0xFF1E88E5})->move(24, 16);
                    return screen;
                  },
                  520, [](QWidget *content) {
                    auto *panel = content->findChild<StylePanel *>();
                    IconButton *button = panel ? controlOf(panel, AppLocalizations::of().toolColor()) : nullptr;
                    if (!button) return;
                    const QPoint at = button->mapTo(content, QPoint());
                    AccessibilityFeatures::setDisableAnimations(true);
                    detach([](QWidget *context, Rect anchor) -> QCoro::Task<> {
                      co_await pickCustomColor(context, anchor, 0xFF1E88E5);
                    }(content, Rect::fromLTWH(at.x(), at.y(), button->width(), button->height())));
                    AccessibilityFeatures::setDisableAnimations(std::nullopt);
                    QTest::qWait(50);
                  }});
}

}  // namespace frambo::gallery
