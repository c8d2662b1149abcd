#include "app/capture/overlay/capture_overlay.h"

#include "app/app_ui_kit/sheets.h"
#include "app/app_ui_kit/theme.h"
#include "app/app_ui_kit/toast.h"
#include "app/capture/capture_controller.h"
#include "app/capture/overlay/capture_overlay_info_panel.h"
#include "app/capture/overlay/action_panel.h"
#include "app/capture/overlay/share_chooser.h"
#include "plugins/share/share_sheet.h"
#include "toolkit/core/plugin_registry.h"
#include "app/settings/app_settings.h"
#include "toolkit/core/errors.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>

namespace frambo {

namespace {

// Process-wide: the logo survives across captures and is decoded once.
QImage g_logo;
bool g_logoTried = false;

bool samePresentationBesidesPointer(const OverlayPresentation &a, const OverlayPresentation &b) {
  return a.marquee == b.marquee && a.sizeLabel == b.sizeLabel && a.editingIndex == b.editingIndex;
}

QRect dirtyRect(const Rect &r) { return r.toQt().toAlignedRect().adjusted(-1, -1, 1, 1); }

}  // namespace

CaptureOverlay::CaptureOverlay(CaptureSession &session, CaptureController &controller, QWidget *parent)
    : QWidget(parent), session_(session), controller_(controller) {
  setObjectName(QStringLiteral("capture-overlay"));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  pickModifierHeld_ = QGuiApplication::keyboardModifiers() & Qt::MetaModifier;
  clock_.start();
  session_.addListener(this, [this] { _onSession(); });
  AppSettings &settings = AppSettings::instance();
  settings.toolOrder().addListener(this, [this] { _onSettings(); });
  settings.toolVisibleCount().addListener(this, [this] { _onSettings(); });
  _loadLogo();
  if (session_.target()) {
    hadTarget_ = true;
    pointer = session_.target()->cursor;
  }
  wasFrozen = _frozen();
  _rebuild();
  // The applications a capture goes to are offered in the overlay's own
  // look, beside the action panel.
  if (auto sheet = PluginRegistry::get<ShareSheet>()) {
    QPointer<CaptureOverlay> self(this);
    sheet->setChooser(this, [self](QList<ShareTarget> targets, Rect anchor) -> QCoro::Task<std::optional<int>> {
      if (!self) co_return std::nullopt;
      std::optional<QRect> pane;
      if (ActionPanel *panel = self->actionPanel()) {
        pane = panel->bodyRect().translated(panel->mapTo(self.data(), QPoint(0, 0)));
      }
      co_return co_await showShareChooser(self.data(), std::move(targets), pane, anchor, PanelTheme::of(self.data()));
    });
  }
}

CaptureOverlay::~CaptureOverlay() {
  if (auto sheet = PluginRegistry::get<ShareSheet>()) sheet->clearChooser(this);
  if (nudgeTimer) nudgeTimer->stop();
  if (_intro) _intro->stop();
  textEdit.reset();
  delete shareFailedToast_.data();
  _dismissCloseSheet();
  // The window outlives its overlay and must paint again.
  _holdWindowPaint(false);
}

bool CaptureOverlay::reduceMotion() {
  const QByteArray value = qgetenv("FRAMBO_REDUCE_MOTION").trimmed();
  return !value.isEmpty() && value != "0";
}

void CaptureOverlay::_loadLogo() {
  if (g_logoTried) return;
  g_logoTried = true;
  QImageReader reader(QStringLiteral(":/assets/logo.png"));
  reader.setScaledSize(QSize(64, 64));
  const QImage image = reader.read();
  if (image.isNull()) {
    // Not retried within the run; the painter then shows no logo.
    ToolkitErrors::reportUncaught(QStringLiteral("[overlay] logo not loaded: ") + reader.errorString());
    return;
  }
  g_logo = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage CaptureOverlay::logo() {
  _loadLogo();
  return g_logo;
}

ActionPanel *CaptureOverlay::actionPanel() const {
  return actionPanel_ && !actionPanel_->isHidden() ? actionPanel_.data() : nullptr;
}

QWidget *CaptureOverlay::infoPanel() const {
  return infoPanel_ && !infoPanel_->isHidden() ? infoPanel_.data() : nullptr;
}

QString CaptureOverlay::infoText() const { return infoPanel() ? infoPanel_->text() : QString(); }

bool CaptureOverlay::_frozen() const { return session_.target() && session_.screen(); }

bool CaptureOverlay::_waiting() const {
  return session_.target() && !session_.screen() && session_.mode() != CaptureMode::region;
}

bool CaptureOverlay::_crosshairActive() const {
  if (!pointer) return false;
  if (_during<gesture::PickArea>()) return true;
  return !session_.hasSelection();
}

std::optional<Rect> CaptureOverlay::_marquee() const {
  if (!pointer) return std::nullopt;
  if (const auto *marquee = std::get_if<gesture::Marquee>(&gesture_)) {
    return Rect::fromPoints(marquee->start, *pointer);
  }
  if (const auto *box = std::get_if<gesture::TextBox>(&gesture_)) return Rect::fromPoints(box->start, *pointer);
  return std::nullopt;
}

OverlayPresentation CaptureOverlay::_presentation() const {
  OverlayPresentation p;
  p.marquee = _marquee();
  p.sizeLabel = _during<gesture::PickArea>();
  p.pointer = pointer;
  if (textEdit) p.editingIndex = textEdit->existing;
  if (_crosshairActive()) p.cursor = pointer;
  return p;
}

void CaptureOverlay::_startCapture() {
  // A new capture: nothing of the previous one's gestures carries over.
  gesture_ = gesture::Idle{};
  closing = false;
  textEdit.reset();
  lastClickTime.reset();
  moreTool.reset();
  pointer = session_.target()->cursor;
  if (_intro) _intro->stop();
  introValue_ = 1.0;
}

void CaptureOverlay::_onSession() {
  const bool hasTarget = session_.target().has_value();
  if (hasTarget && !hadTarget_) _startCapture();
  if (!hasTarget && hadTarget_) {
    // Ended from elsewhere: the sheet lives in the window, above the next
    // capture, and its answer would apply to that one.
    _dismissCloseSheet();
    _endNudge();
    _onPointerCancel();
    textEdit.reset();
    baseCache_.clear();
    delete shareFailedToast_.data();
    // A share from elsewhere (the log viewer) is not drawn in a page that
    // is going.
    if (auto sheet = PluginRegistry::get<ShareSheet>()) sheet->clearChooser(this);
  }
  hadTarget_ = hasTarget;
  if (!_waiting()) _holdWindowPaint(false);
  const bool frozen = _frozen();
  if (frozen && !wasFrozen && session_.mode() != CaptureMode::region) _playIntro();
  wasFrozen = frozen;
  // A frozen overlay covers the window: the host's black fill under it
  // would be a wasted pass over the whole display.
  setAttribute(Qt::WA_OpaquePaintEvent, frozen);
  const ToolLayout::Split split = _split();
  if (std::find(split.hidden.begin(), split.hidden.end(), session_.tool()) != split.hidden.end()) {
    moreTool = session_.tool();
  }
  sceneDirty_ = true;
  _rebuild();
}

void CaptureOverlay::_onSettings() { _rebuild(); }

void CaptureOverlay::_dismissCloseSheet() {
  if (closeSheet_) dismissSheet(closeSheet_);
}

ToolLayout::Split CaptureOverlay::_split() const {
  AppSettings &settings = AppSettings::instance();
  return ToolLayout::splitTools(settings.toolOrder().value(), settings.toolVisibleCount().value());
}

void CaptureOverlay::_rebuild() {
  const PanelTheme &theme = PanelTheme::of(this);
  const bool themeChanged = theme_ != &theme;
  theme_ = &theme;
  const bool sceneChanged = sceneDirty_;
  if (sceneDirty_) {
    scene_ = OverlayScene::of(session_);
    sceneDirty_ = false;
  }
  const Size size{double(width()), double(height())};
  const OverlayPresentation next = _presentation();
  std::optional<Rect> before;
  const bool hadPainter = painter_.has_value();
  if (hadPainter) before = painter_->crosshairBounds(size);
  const OverlayPresentation previous = presentation_;
  presentation_ = next;
  painter_.emplace(scene_, next, theme, g_logo, &baseCache_);

  if (!hadPainter || sceneChanged || themeChanged || !samePresentationBesidesPointer(previous, next)) {
    update();
  } else if (previous.cursor != next.cursor || previous.pointer != next.pointer) {
    // Only the pointer moved: repaint the crosshair where it was and is.
    QRegion dirty;
    if (before) dirty += dirtyRect(*before);
    if (const auto after = painter_->crosshairBounds(size)) dirty += dirtyRect(*after);
    if (scene_.polylineCanClose && scene_.polylineStart) {
      dirty += dirtyRect(Rect::fromCenter(*scene_.polylineStart, 20, 20));
    }
    if (!dirty.isEmpty()) update(dirty);
  }
  // The field first: the style panel of a new text stands above it.
  if (textEdit) _positionedTextEditor(size, session_.selection().value_or(Rect::fromLTWH(0, 0, size.width, size.height)));
  _positionedInfoPanel(theme);
  _positionedPanels(theme);
  _applyCursor();
}

void CaptureOverlay::paintEvent(QPaintEvent *) {
  if (!painter_ || !scene_.target || _waiting()) return;
  QPainter canvas(this);
  const Size size{double(width()), double(height())};
  if (testAttribute(Qt::WA_OpaquePaintEvent)) {
    // Nothing under an opaque widget is painted: whatever the frozen
    // screen leaves uncovered is black.
    const QRegion bare = QRegion(rect()) - QRect(QPoint(0, 0), scene_.frozenSize.toQt().toSize());
    for (const QRect &r : bare) canvas.fillRect(r, Qt::black);
  }
  painter_->paint(canvas, size);
  // The frame is flushed before the event loop turns again.
  if (baseCache_.spareUnmapped()) QTimer::singleShot(0, this, [this] { baseCache_.mapSpare(); });
  if (_frozen() && scene_.hasSelection && scene_.selection) {
    const IntroPainter intro(_intro.data(), introValue_, *scene_.selection, scene_.target->size,
                             session_.mode() != CaptureMode::shelf);
    intro.paint(canvas, size);
  }
}

void CaptureOverlay::_playIntro() {
  if (reduceMotion()) return;
  if (!_intro) {
    _intro = new QVariantAnimation(this);
    _intro->setDuration(introMs);
    _intro->setStartValue(0.0);
    _intro->setEndValue(1.0);
    connect(_intro.data(), &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
      introValue_ = value.toDouble();
      _onIntroTick();
    });
    connect(_intro.data(), &QVariantAnimation::finished, this, [this] {
      introValue_ = 1.0;
      _onIntroTick();
    });
  }
  _intro->stop();
  introValue_ = 0.0;
  _intro->start();
  _onIntroTick();
}

void CaptureOverlay::_dropIntro() {
  // Each intro frame repaints the whole display on this thread, where the
  // rendered image is handed back: the closing overlay would wait for it.
  // Without a crop area the action does nothing and the overlay stays.
  if (!session_.hasSelection()) return;
  if (_intro) _intro->stop();
  introValue_ = 1.0;
}

void CaptureOverlay::_onIntroTick() {
  // The flash covers the whole overlay.
  update();
  _animatedPanels();
}

double CaptureOverlay::_panelsIn() const {
  // The panels enter over the intro's first half.
  static const QEasingCurve curve(QEasingCurve::OutCubic);
  return curve.valueForProgress(std::clamp(introValue_ / 0.5, 0.0, 1.0));
}

void CaptureOverlay::mousePressEvent(QMouseEvent *event) {
  _notePickModifier(event);
  // Further buttons during a gesture belong to it, not to a new press.
  if (event->buttons() != event->button()) return;
  _onPointerDown(event);
}

void CaptureOverlay::mouseDoubleClickEvent(QMouseEvent *event) {
  // Qt turns the second press of a double click into this event; the
  // overlay makes its own double-click test.
  mousePressEvent(event);
}

void CaptureOverlay::mouseMoveEvent(QMouseEvent *event) {
  _notePickModifier(event);
  if (event->buttons() == Qt::NoButton) {
    _onHover(event);
  } else {
    _onPointerMove(event);
  }
}

void CaptureOverlay::mouseReleaseEvent(QMouseEvent *event) {
  _notePickModifier(event);
  if (event->buttons() != Qt::NoButton) return;
  _onPointerUp(event);
}

void CaptureOverlay::enterEvent(QEnterEvent *event) {
  // Where the pointer's place is told only as it enters the window (Wayland
  // has no global position to ask for), that place holds until it moves.
  if (!session_.target() || _waiting()) return;
  pointer = Offset::fromQt(event->position());
  _rebuild();
}

void CaptureOverlay::leaveEvent(QEvent *) {
  if (!pointer) return;
  pointer.reset();
  _rebuild();
}

void CaptureOverlay::keyPressEvent(QKeyEvent *event) {
  if (!_onKey(event)) QWidget::keyPressEvent(event);
}

void CaptureOverlay::keyReleaseEvent(QKeyEvent *event) {
  if (!_onKey(event)) QWidget::keyReleaseEvent(event);
}

void CaptureOverlay::resizeEvent(QResizeEvent *) { _rebuild(); }

void CaptureOverlay::showEvent(QShowEvent *) {
  setFocus(Qt::OtherFocusReason);
  // Shown as the window maps, before its first paint. Without a compositor
  // (an opaque window) a screen or window capture has nothing of its own to
  // show until the frozen screen arrives, and the display under the window
  // keeps the very pixels the host grabbed for it: painting them again
  // would cost the X server a whole-display flush (30-40 ms at 5K) right
  // ahead of the frozen frame.
  QWidget *w = window();
  _holdWindowPaint(w != this && _waiting() && !w->testAttribute(Qt::WA_TranslucentBackground));
}

void CaptureOverlay::hideEvent(QHideEvent *) {
  _holdWindowPaint(false);
  _onPointerCancel();
}

void CaptureOverlay::_holdWindowPaint(bool hold) {
  if (hold == windowPaintHeld_) return;
  windowPaintHeld_ = hold;
  // Enabled again, the window repaints whole.
  window()->setUpdatesEnabled(!hold);
}

bool CaptureOverlay::event(QEvent *event) {
  if (event->type() == ThemeScope::changeEventType()) _rebuild();
  return QWidget::event(event);
}

}  // namespace frambo
