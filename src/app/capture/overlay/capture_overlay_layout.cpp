/*
 * Decides where the toolbar, action panel, style panel and info panel sit around the crop, and
 * creates, rebuilds, shows and hides them to match the session. The free functions compute
 * rectangles for panel bodies, without their shadows; the methods turn these into widget
 * positions. _positionedPanels stores the places that _animatedPanels then applies, with the fade
 * and slide. Widgets that take their state at construction are deleted and made anew when it
 * changes, so no plain pointer to one should be kept across these calls.
 */
#include "app/capture/capture_controller.h"
#include "app/capture/overlay/capture_overlay.h"

#include "app/capture/overlay/annotation_text_field.h"
#include "app/capture/overlay/capture_overlay_info_panel.h"
#include "app/capture/overlay/action_panel.h"
#include "app/capture/overlay/capture_overlay_toolbar.h"
#include "app/capture/overlay/style_panel.h"
#include "app/settings/app_settings.h"
#include "app/l10n/app_localizations.h"
#include "toolkit/core/async.h"

#include <QGraphicsOpacityEffect>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace frambo {

namespace {

// std::clamp is undefined when the upper bound is below the lower one, which happens when a panel
// is wider than the room for it. The bound is lifted to `lo`, so such a panel starts at the
// margin.
double clampTo(double v, double lo, double hi) { return std::clamp(v, lo, std::max(lo, hi)); }

// A panel of `extent` along one axis of length `limit`, against the crop's
// span [near, far]: after it when it fits, else before it when that stays on
// screen, else inside at its far edge. The flag is true after or inside.
std::pair<double, bool> _sideOf(double near, double far, double extent, double limit) {
  using P = PanelPlacement;
  // Taking a gap of 8 and a 40 px panel on a 1000 px axis: a crop ending at 940 puts it at 948. A
  // crop from 100 to 960 would need 1008, so it goes before, at 52. A crop from 10 to 960 has room
  // on neither side, so it lands inside at 912.
  if (far + P::gap + extent <= limit) return {far + P::gap, true};
  if (near - P::gap - extent >= 0) return {near - P::gap - extent, false};
  return {far - P::gap - extent, true};
}

// Scales first and rounds last: 333 logical px at scale 1.25 are 416.25, shown as 416.
QString deviceSizeText(const Rect &area, double scale) {
  const auto whole = [](double v) { return QString::number(std::llround(v)); };
  return whole(area.width() * scale) + QStringLiteral(" × ") + whole(area.height() * scale);
}

}  // namespace

double toolbarWidthFor(const ToolLayout::Split &split) { return CaptureToolbar::widthFor(split); }

CaptureToolbar *CaptureOverlay::toolbar() const { return dynamic_cast<CaptureToolbar *>(toolbar_.data()); }

// Null for a hidden panel too, so callers see it just while it is on screen; the layout code uses
// stylePanel_ directly.
QWidget *CaptureOverlay::stylePanel() const {
  return stylePanel_ && stylePanel_->isVisible() ? stylePanel_.data() : nullptr;
}

bool CaptureOverlay::_stylingNewText() const {
  // A new text being typed is styled as the text tool: the panel's changes
  // go to the tool's style, which the open field shows and its commit keeps.
  return textEdit && !textEdit->existing && textEdit->field && !session_.hasSelectedAnnotations() &&
         session_.styleTarget() == Tool::text;
}

void CaptureOverlay::_builtStylePanel(const PanelTheme &theme) {
  const std::optional<Tool> target = session_.styleTarget();
  if (!target || *target == Tool::none || (!session_.hasSelectedAnnotations() && !_stylingNewText())) {
    delete stylePanel_.data();
    stylePanelBuiltFrom_.clear();
    return;
  }
  const ToolStyle style = session_.currentStyle();
  // Fingerprint of what the panel was built from. An unchanged one keeps the widget, and with it
  // any interaction under way. The theme counts by address, and a value the panel newly depends on
  // must be added here or its changes will not show.
  const QString from = QString::number(quintptr(&theme)) + QLatin1Char('|') + enumNameString(*target) +
                       QLatin1Char('|') + QString::fromStdString(style.toJson().dump()) + QLatin1Char('|') +
                       QString::number(session_.customColor().value_or(0)) + QLatin1Char('|') +
                       QString::number(session_.target() ? session_.target()->scale : 1.0);
  if (stylePanel_ && from == stylePanelBuiltFrom_) return;
  delete stylePanel_.data();
  auto *panel = new StylePanel(session_, *target, AppLocalizations::of(), theme, this);
  // Starts hidden so that _positionedPanels notices the step from hidden to shown and raises it.
  panel->hide();
  stylePanel_ = panel;
  stylePanelBuiltFrom_ = from;
}

void CaptureOverlay::_builtToolbar(const PanelTheme &theme) {
  AppSettings &settings = AppSettings::instance();
  const QStringList order = settings.toolOrder().value();
  const ToolLayout::Split split = _split();
  QString from = QString::number(quintptr(&theme)) + QLatin1Char('|') + enumNameString(session_.tool()) +
                 QLatin1Char('|') + QString::number(int(session_.canUndo())) + QString::number(int(session_.canRedo())) +
                 QLatin1Char('|') + (moreTool ? enumNameString(*moreTool) : QString()) + QLatin1Char('|') +
                 ToolLayout::namesOf(split.visible).join(QLatin1Char(',')) + QLatin1Char('/') +
                 ToolLayout::namesOf(split.hidden).join(QLatin1Char(','));
  // Not in the middle of a drag, nor while a press on it is handled: the bar
  // that tracks it must stay. The release rebuilds it.
  if (toolbar_ && (from == toolbarBuiltFrom_ || toolbar()->dragging() || toolbar()->pointerDown())) return;
  // The new bar takes over position and visibility. With an unchanged placement and a visible bar,
  // _positionedPanels does not place it again, so without this it would stay in the overlay's
  // corner.
  const QPoint at = toolbar_ ? toolbar_->pos() : QPoint();
  const bool wasVisible = toolbar_ && toolbar_->isVisible();
  delete toolbar_.data();
  CaptureToolbar::Parts parts;
  parts.session = &session_;
  parts.localizations = &AppLocalizations::of();
  parts.tools = split;
  parts.moreTool = moreTool;
  parts.storedOrder = ToolLayout::namesOf(ToolLayout::orderedTools(order));
  parts.onTool = [this](Tool tool) {
    session_.setTool(tool);
    if (tool == Tool::text) _beginTextAtCursor();
  };
  parts.onOrder = [](QStringList names) { detach(AppSettings::instance().setToolOrder(std::move(names))); };
  parts.onPointerDown = [this] { _commitText(); };
  // After the button has seen the release, which may rebuild the bar itself.
  parts.onPointerUp = [this] { QTimer::singleShot(0, this, [this] { _rebuild(); }); };
  auto *bar = new CaptureToolbar(std::move(parts), theme, this);
  bar->move(at);
  bar->setVisible(wasVisible);
  toolbar_ = bar;
  toolbarBuiltFrom_ = from;
}

// Places the toolbar above, below or inside the crop and the action panel to its left, right or
// inside, the two choices being made independently. `t` is the toolbar's width.
PanelPlacement placePanels(Size screen, const Rect &s, double t) {
  using P = PanelPlacement;
  const double W = screen.width, H = screen.height;
  const auto [toolbarTop, bottomSide] = _sideOf(s.top, s.bottom, P::toolbarHeight, H);
  const auto [panelLeft, rightSide] = _sideOf(s.left, s.right, P::panelWidth, W);
  const double toolbarMax = W - t - P::margin;
  // Lines the bar up with the crop edge nearest the action panel: with the panel on the right, a
  // crop ending at 900 and a 300 px bar give 600. The panel likewise follows the crop's bottom
  // when the bar is below, else its top.
  double toolbarLeft = clampTo(rightSide ? s.right - t : s.left, P::margin, toolbarMax);
  const double panelTop =
      clampTo(bottomSide ? s.bottom - P::panelHeight : s.top, P::margin, H - P::panelHeight - P::margin);
  const Rect panel = Rect::fromLTWH(panelLeft, panelTop, P::panelWidth, P::panelHeight);
  Rect toolbar = Rect::fromLTWH(toolbarLeft, toolbarTop, t, P::toolbarHeight);
  // Both can land in the same corner, as when the crop fills the screen. The bar then moves past
  // the panel, towards the crop's other side, but the clamp to the screen still has the last word.
  if (toolbar.overlaps(panel)) {
    toolbarLeft = clampTo(rightSide ? panel.left - P::gap - t : panel.right + P::gap, P::margin, toolbarMax);
    toolbar = Rect::fromLTWH(toolbarLeft, toolbarTop, t, P::toolbarHeight);
  }
  return {toolbar, panel};
}

// Tries the crop's top-left corner, then the toolbar's top edge at the crop's left, then the
// corner again with the vertical direction reversed. The first two must be clear of the toolbar;
// the third is returned untested, so the caller gets a place in any case.
Offset placeInfoPanel(Size screen, const Rect &crop, Size body, const std::optional<Rect> &toolbar) {
  const auto boxAt = [&](Offset at) { return Rect::fromLTWH(at.dx, at.dy, body.width, body.height); };
  const Offset usual = AnchoredLayout{crop.topLeft(), -1, -1, 12, std::nullopt}.place(screen, body);
  if (!toolbar || !boxAt(usual).overlaps(*toolbar)) return usual;
  const Offset above = AnchoredLayout{Offset{crop.left, toolbar->top}, -1, -1, 8, std::nullopt}.place(screen, body);
  if (!boxAt(above).overlaps(*toolbar)) return above;
  const Offset inside = AnchoredLayout{crop.topLeft(), -1, 1, 12, std::nullopt}.place(screen, body);
  return inside;
}

void CaptureOverlay::_positionedPanels(const PanelTheme &theme) {
  const bool shown = _frozen() && session_.hasSelection() && !_during<gesture::PickArea>();
  // The widgets are kept for the next time. Clearing the places makes _animatedPanels skip the
  // toolbar and action panel, and clearing lastPlacement_ forces a fresh placement when they
  // return.
  if (!shown) {
    toolbarPlace_.reset();
    actionPanelPlace_.reset();
    lastPlacement_.reset();
    for (QWidget *panel : {static_cast<QWidget *>(actionPanel_.data()), toolbar_.data(), stylePanel_.data()}) {
      if (panel) panel->hide();
    }
    return;
  }
  const Size screen{double(width()), double(height())};
  const PanelPlacement place = placePanels(screen, *session_.selection(), toolbarWidthFor(_split()));
  const bool shelfMode = session_.mode() == CaptureMode::shelf;
  const bool shareOnEnter = session_.intent() == CaptureIntent::share;
  // These three are fixed when the panel is built, so a change in one needs a new panel. Deleting
  // it also empties the guarded pointer, which the next test relies on.
  if (actionPanel_ && (actionPanelShelfMode_ != shelfMode || actionPanelShareOnEnter_ != shareOnEnter ||
                       &actionPanel_->theme() != &theme)) {
    delete actionPanel_.data();
  }
  if (!actionPanel_) {
    ActionPanel::Actions actions;
    actions.onCopy = [this] { detach(_copy()); };
    actions.onSave = [this] { detach(_save()); };
    actions.onShare = [this] { detach(_share()); };
    actions.onShelve = [this] { detach(controller_.shelve()); };
    actions.onUnshelve = [this] { detach(_requestUnshelve()); };
    actions.onClose = [this] { detach(_requestCancel(true)); };
    actions.onPointerDown = [this] { _commitText(); };
    actions.shareOnEnter = shareOnEnter;
    actionPanelShareOnEnter_ = shareOnEnter;
    actionPanel_ = new ActionPanel(AppLocalizations::of(), std::move(actions), shelfMode, theme, this);
    actionPanel_->raise();
    actionPanelShelfMode_ = shelfMode;
    actionPanelKey = actionPanel_.data();
    shareButtonKey = actionPanel_->shareButton();
    closeButtonKey = actionPanel_->closeButton();
    lastPlacement_.reset();
  }
  // Has to run before the visibility test below, which uses toolbar_ without a null check.
  _builtToolbar(theme);
  toolbarPlace_ = place.toolbar;
  actionPanelPlace_ = place.actionPanel;
  // Tested before show(), so a new or returning panel is in position before it appears.
  if (lastPlacement_ != place || actionPanel_->isHidden() || toolbar_->isHidden()) {
    lastPlacement_ = place;
    _animatedPanels();
  }
  actionPanel_->show();
  toolbarKey = toolbar_;
  if (toolbar_) toolbar_->show();
  _builtStylePanel(theme);
  if (stylePanel_) {
    const auto layout = _positionedStylePanel();
    const bool wasHidden = stylePanel_->isHidden();
    stylePanel_->setVisible(layout.has_value());
    if (layout && wasHidden) stylePanel_->raise();
    // Placed on each pass, since it follows the marks or the growing text field, which
    // lastPlacement_ does not cover.
    if (layout) _animatedPanels();
  }
}

// No value means the style panel has nothing to attach to and should be hidden. Otherwise the
// layout carries an upper anchor and a lower one, both taken from the field or from the box around
// the selected marks.
std::optional<AnchoredLayout> CaptureOverlay::_positionedStylePanel() const {
  if (_stylingNewText()) {
    // Left-aligned with the field, which grows to the right as it is typed.
    const QRect field = textEdit->field->geometry();
    const Offset top{double(field.left()), double(field.top())};
    // QRect::bottom() is the last row inside the field: a field at 100 with height 30 reports 129,
    // and the edge below it is 130.
    return AnchoredLayout{top, -1, -1, 12, Offset{top.dx, double(field.bottom() + 1)}};
  }
  if (!session_.styleTarget() || !session_.hasSelectedAnnotations()) return std::nullopt;
  // The panel hides while the selection is moved or reshaped.
  if (_during<gesture::MoveMarks, gesture::ReshapeMark>()) return std::nullopt;
  const AnnotationList annotations = session_.annotations();
  // Left empty until the first mark, since starting from a zero rectangle would stretch the union
  // to the screen's origin. Marks spanning 100 to 200 and 250 to 400 give a centre of 250.
  std::optional<Rect> united;
  for (int index : session_.selectedIndices()) {
    if (index < 0 || std::size_t(index) >= annotations.size()) continue;
    const Rect b = annotations[index]->bounds();
    united = united ? united->expandToInclude(b) : b;
  }
  if (!united) return std::nullopt;
  const Offset topCentre{(united->left + united->right) / 2, united->top};
  const Offset bottomCentre{topCentre.dx, united->bottom};
  return AnchoredLayout{topCentre, 0, -1, 12, bottomCentre};
}

void CaptureOverlay::_positionedInfoPanel(const PanelTheme &theme) {
  // The tests for a target and a selection also guard the dereferences further down. Unlike the
  // toolbar, this panel does not need a frozen screen.
  const bool hidden = !session_.target() || _waiting() || _during<gesture::PickArea>() || !session_.hasSelection();
  if (hidden) {
    if (infoPanel_) infoPanel_->hide();
    return;
  }
  if (infoPanel_ && &infoPanel_->theme() != &theme) delete infoPanel_.data();
  if (!infoPanel_) {
    infoPanel_ = new CaptureOverlayInfoPanel(theme, this);
    // Below the panels and any popover.
    infoPanel_->lower();
  }
  const AppLocalizations &l10n = AppLocalizations::of();
  QString text;
  const AnnotationPtr &draft = session_.draft();
  if (draft && draft->tool() == Tool::polyline) {
    text = session_.polylineCanClose() ? l10n.hintPolylineClose() : l10n.hintPolyline();
  } else {
    text = deviceSizeText(*session_.selection(), session_.target()->scale);
  }
  // The text sets the panel's width, so it must be in place before bodyRect() is read for the
  // layout.
  infoPanel_->setText(text);
  infoPanel_->setLogo(logo());
  const QRect body = infoPanel_->bodyRect();
  const Rect crop = *session_.selection();
  const Size screen{double(width()), double(height())};
  std::optional<Rect> toolbarBody;
  // Computed afresh instead of read from toolbarPlace_, so the result does not depend on whether
  // _positionedPanels has already run.
  if (_frozen() && !_during<gesture::PickArea>()) {
    toolbarBody = placePanels(screen, crop, toolbarWidthFor(_split())).toolbar;
  }
  const Offset at = placeInfoPanel(screen, crop, {double(body.width()), double(body.height())}, toolbarBody);
  const int m = PanelSurface::shadowMargin();
  infoPanel_->move(int(std::round(at.dx)) - m, int(std::round(at.dy)) - m);
  infoPanel_->show();
}

void CaptureOverlay::_animatedPanels() {
  const double progress = _panelsIn();
  // Down by up to 8 px while the panels fade in.
  const double drop = (1 - progress) * 8;
  const auto animate = [&](QWidget *panel, const std::optional<Rect> &body) {
    if (!panel || !body) return;
    // The drop is added to the stored place, not to the widget's current position, so repeated
    // frames do not add up. At progress 0.25 the panel sits 6 px low with opacity 0.25.
    _placePanel(panel, body->translate(0, drop));
    if (progress < 1) {
      auto *effect = qobject_cast<QGraphicsOpacityEffect *>(panel->graphicsEffect());
      if (!effect) {
        effect = new QGraphicsOpacityEffect(panel);
        panel->setGraphicsEffect(effect);
      }
      effect->setOpacity(progress);
    } else if (panel->graphicsEffect()) {
      // Opaque panels draw directly, without the off-screen pass.
      panel->setGraphicsEffect(nullptr);
    }
  };
  animate(actionPanel_, actionPanelPlace_);
  animate(toolbar_, toolbarPlace_);
  if (stylePanel_) {
    if (const auto layout = _positionedStylePanel()) {
      const int m = dynamic_cast<PanelSurface *>(stylePanel_.data()) ? PanelSurface::shadowMargin() : 0;
      // The layout works on the body, so the shadow is taken off both sides here; _placePanel
      // shifts the widget back by one margin.
      const Size child{double(stylePanel_->width() - 2 * m), double(stylePanel_->height() - 2 * m)};
      const Offset at = layout->place({double(width()), double(height())}, child);
      animate(stylePanel_, Rect::fromLTWH(at.dx, at.dy, child.width, child.height));
    }
  }
}

void CaptureOverlay::_placePanel(QWidget *panel, const Rect &body) {
  const int m = dynamic_cast<PanelSurface *>(panel) ? PanelSurface::shadowMargin() : 0;
  panel->move(int(std::round(body.left)) - m, int(std::round(body.top)) - m);
}

bool CaptureOverlay::_overPanel(Offset point) const {
  for (QWidget *panel : {toolbarKey.data(), actionPanelKey.data()}) {
    if (!panel || panel->isHidden()) continue;
    QRect box = panel->geometry();
    // Leaves the shadow out, so a point on it does not count as over the panel. bodyRect() is in
    // the panel's own coordinates and has to be moved into the overlay's.
    if (auto *surface = dynamic_cast<PanelSurface *>(panel)) box = surface->bodyRect().translated(panel->pos());
    if (Rect::fromLTWH(box.x(), box.y(), box.width(), box.height()).contains(point)) return true;
  }
  return false;
}

}  // namespace frambo
