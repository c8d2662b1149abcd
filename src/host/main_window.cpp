#include "host/main_window.h"

#include "host/display_lookup.h"
#include "toolkit/channel/large_buffer.h"
#include "toolkit/core/debug_print.h"

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <utility>

namespace frambo {
namespace {

// From a shortcut's activation to the capture hiding the window, on a
// loaded machine (about 150 ms for the first capture of a run here).
constexpr int kActivationRemapGraceMs = 1000;

// Calls `use` with the back buffer's image and returns its answer, or a
// default value when the store paints into something else. A store's paint
// device is only sure to be valid between beginPaint() and endPaint(): one
// that never painted makes its image at its first paint, whatever size it
// was given. The xcb and offscreen stores answer null before that and their
// kept image after, so they are read directly (an extra empty paint there
// syncs with a server that is busy drawing the overlay); Wayland's answers
// a pointer to nowhere before its first paint, so every other store is
// read inside an empty paint, which makes the image if needed.
bool paintDeviceKeptBetweenPaints() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("xcb") || platform == QLatin1String("offscreen");
}

// A Wayland surface shows nothing until a buffer is committed to it, which
// Qt does only once the compositor has configured the window and the event
// loop has painted it. An X11 window is on screen as soon as it is mapped.
bool blankUntilFirstFrame() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

template <typename Use>
auto withBackBuffer(QBackingStore *store, Use &&use) -> decltype(use(std::declval<QImage *>())) {
  using Answer = decltype(use(std::declval<QImage *>()));
  const auto answer = [&use](QPaintDevice *device) {
    if (device == nullptr || device->devType() != QInternal::Image) return Answer{};
    return use(static_cast<QImage *>(device));
  };
  if (paintDeviceKeptBetweenPaints()) {
    if (store->paintDevice() == nullptr) {
      store->beginPaint(QRegion(0, 0, 1, 1));
      store->endPaint();
    }
    return answer(store->paintDevice());
  }
  store->beginPaint(QRegion(0, 0, 1, 1));
  Answer a = answer(store->paintDevice());
  store->endPaint();
  return a;
}

}  // namespace

MainWindow::MainWindow(DisplaySource *displays, ScreenGrabber *grabber, DesktopWindowState *states, QWidget *parent)
    : QWidget(parent), displays_(displays), grabber_(grabber), states_(states) {
  setObjectName(QStringLiteral("frambo-main-window"));
  setWindowTitle(QStringLiteral("Frambo"));
  // Closing only hides; quitting is explicit.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Invisible until the application logic first hides and shows it, so a
  // stray early show never flashes an empty window.
  orderOut();
  setWindowOpacity(0.0);
}

void MainWindow::orderOut() { hide(); }

void MainWindow::setVisible(bool visible) {
  QWidget::setVisible(visible);
  // A token that came for the window as it was is for its next map now.
  if (!visible && !activationToken_.isEmpty()) activationWaitsForMap_ = true;
  // Whoever hides the window (the window plug-in, a close, the overlay)
  // ends the invisible start: the next show must be seen.
  if (!visible && windowOpacity() == 0.0) setWindowOpacity(1.0);
}

void MainWindow::closeEvent(QCloseEvent *event) {
  event->ignore();
  orderOut();
}

void MainWindow::enterOverlay(const HostDisplay &display, std::optional<GrabResult> taken) {
  if (!overlayActive_) {
    saved_.geometry = geometry();
    saved_.flags = windowFlags();
    saved_.states = windowState();
    saved_.palette = palette();
    saved_.autoFill = autoFillBackground();
    saved_.translucent = testAttribute(Qt::WA_TranslucentBackground);
    saved_.opaquePaint = testAttribute(Qt::WA_OpaquePaintEvent);
    saved_.minimumSize = minimumSize();
    saved_.maximumSize = maximumSize();
    overlayActive_ = true;
    // Read before the overlay takes the focus, to give it back after.
    focusBefore_ = states_ != nullptr ? states_->activeWindow() : 0;
  }
  orderOut();

  // Only without a grabber (in tests) does the screen show through.
  const bool live = grabber_ == nullptr;
  overlayDisplayId_ = display.displayId;
  frozen_ = false;
  belowMenus_ = false;

  setAttribute(Qt::WA_TranslucentBackground, live);
  // paintEvent() sets every pixel: Qt's own fill of the background first
  // would be a wasted pass over the whole display.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  setAutoFillBackground(false);
  // Qt repaints a whole window when it gains focus if its palette differs
  // between active and inactive; the overlay looks the same either way,
  // and a second 5K paint would hold its first frame back.
  QPalette steady = palette();
  for (int role = 0; role < QPalette::NColorRoles; ++role) {
    const auto r = QPalette::ColorRole(role);
    steady.setBrush(QPalette::Inactive, r, steady.brush(QPalette::Active, r));
  }
  setPalette(steady);
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // The settings window's fixed size would keep the overlay at 480x560.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setWindowOpacity(1.0);
  // The native window must exist and sit on the display before the
  // full-screen state, which sizes it to the screen it is on.
  // A native window made on another screen keeps that screen's scale for
  // its buffers until the compositor says it entered the new one: on
  // Wayland its first frame would be of the wrong size.
  if (!display.screen.isNull()) setScreen(display.screen);
  create();
  if (!display.screen.isNull() && windowHandle() != nullptr) windowHandle()->setScreen(display.screen);
  paintedRatio_ = windowHandle() != nullptr ? windowHandle()->devicePixelRatio() : 0;
  setGeometry(display.geometry);
  // Full-screen state is what puts a window above the desktop's panels.
  setWindowState(Qt::WindowFullScreen);
  if (states_ != nullptr && windowHandle() != nullptr) states_->setOverlayStates(windowHandle()->winId());
  // The back buffer is made now and its pages mapped on other threads
  // while the display is grabbed, instead of fault by fault in the first
  // paint.
  PagePrefault backBuffer = prefaultBackBuffer();

  // The display is grabbed now, before the overlay is mapped: the overlay
  // paints that image as its backdrop and the capture answers from it, so
  // the user sees exactly what will be captured, as it was at the key,
  // with the focus where it was. Without a compositing manager a
  // translucent window shows garbage and a root grab contains whatever is
  // on top. With one, hiding the overlay from the compositor for a later
  // grab does not hold on the desktops' own (xfwm4 keeps a window it was
  // once told to make transparent so, and drew nothing of a translucent
  // overlay), and a grab after the overlay took the focus shows the other
  // windows unfocused.
  backdrop_.reset();
  backdropImage_ = QImage();
  // Mouse events follow the pointer only from where the window covers it.
  const QPointF pointer = displays_->pointer();
  overlayPointer_.reset();
  if (QRectF(display.geometry).contains(pointer)) overlayPointer_ = pointer;
  painted_ = false;
  afterFirstFrame_ = nullptr;
  // Where a shown window stays off screen until it paints, the compositor
  // sets the overlay up (its configure round trip) during the grab: nothing
  // paints before this returns to the event loop, so the grab is made
  // before the overlay's first frame exists.
  const bool showFirst = !live && blankUntilFirstFrame() && !taken;
  if (showFirst) showOverlay();
  if (!live) {
    backdrop_ = taken ? std::move(*taken) : grabber_->grab(display);
    if (backdrop_->image) {
      const GrabbedImage &img = *backdrop_->image;
      backdropImage_ = QImage(reinterpret_cast<const uchar *>(img.bytes.constData()), img.width, img.height,
                              img.width * 4, QImage::Format_ARGB32_Premultiplied);
      backdropImage_.setDevicePixelRatio(scaleOfImage(display, img.width));
    }
  }
  backBuffer.wait();
  if (!showFirst) showOverlay();
  if (states_ != nullptr && windowHandle() != nullptr) states_->confirmOverlayStates(windowHandle()->winId());
  raise();
  activateWindow();
  hideCursorUntilMoved();
}

void MainWindow::showOverlay() {
  qApp->installEventFilter(this);
  show();
  // Showing posts a deferred repaint of the whole window, which Qt would
  // run after the map's first paint: a second 5K paint and flush before
  // anything else. Marked now, it joins the first one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

void MainWindow::freezeOverlay() {
  if (!overlayActive_) return;
  frozen_ = true;
  update();
}

void MainWindow::setOverlayBelowMenus(bool below) {
  if (!overlayActive_) return;
  belowMenus_ = below;
  applyStaysOnTop(!below);
}

void MainWindow::applyStaysOnTop(bool above) {
  // Changing Qt's stays-on-top flag would re-create (and unmap) the
  // window; the window manager's state is changed in place instead.
  // The native window of this overlay: each overlay re-creates it, and an
  // id taken earlier names a window that is gone.
  if (states_ != nullptr && windowHandle() != nullptr && isVisible()) states_->setStaysAbove(windowHandle()->winId(), above);
}

void MainWindow::exitOverlay() {
  if (!overlayActive_) return;
  overlayActive_ = false;
  releaseStuckButtons();
  restoreCursor();
  qApp->removeEventFilter(this);
  overlayPointer_.reset();
  orderOut();
  if (states_ != nullptr) states_->restoreFocus(std::exchange(focusBefore_, 0));

  setWindowFlags(saved_.flags);
  setWindowState(saved_.states);
  setAttribute(Qt::WA_TranslucentBackground, saved_.translucent);
  setAttribute(Qt::WA_OpaquePaintEvent, saved_.opaquePaint);
  setPalette(saved_.palette);
  setAutoFillBackground(saved_.autoFill);
  setMinimumSize(saved_.minimumSize);
  setMaximumSize(saved_.maximumSize);
  setGeometry(saved_.geometry);
  frozen_ = false;
  belowMenus_ = false;
  backdrop_.reset();
  backdropImage_ = QImage();
  overlayDisplayId_.reset();
  afterFirstFrame_ = nullptr;
}

void MainWindow::afterFirstFrame(std::function<void()> then) {
  if (!overlayActive_) return;
  if (painted_) {
    then();
  } else {
    afterFirstFrame_ = std::move(then);
  }
}

void MainWindow::releaseOverlayBuffers() {
  // A hidden window keeps its full-screen back buffer (56 MB at 5K) until
  // it is painted again, which resizes it to the window.
  if (overlayActive_ || isVisible()) return;
  warming_.wait();
  if (QBackingStore *store = backingStore()) store->resize(QSize(1, 1));
}

void MainWindow::warmOverlayBuffers(QSize size) {
  if (overlayActive_ || isVisible() || size.isEmpty()) return;
  warming_.wait();
  create();
  QBackingStore *store = backingStore();
  if (store == nullptr) return;
  store->resize(size);
  // Mapped only, not written: a window shown meanwhile paints into and
  // resizes this buffer while the warming threads run.
  warming_ = withBackBuffer(store, [](QImage *image) {
    return PagePrefault(const_cast<uchar *>(image->constBits()), size_t(image->sizeInBytes()));
  });
}

qsizetype MainWindow::overlayBufferBytes() const {
  QBackingStore *store = backingStore();
  if (store == nullptr || windowHandle() == nullptr) return 0;
  return withBackBuffer(store, [](QImage *image) { return image->sizeInBytes(); });
}

PagePrefault MainWindow::prefaultBackBuffer() {
  warming_.wait();
  QBackingStore *store = backingStore();
  if (store == nullptr) return {};
  store->resize(size());
  // constBits(): no detach; the pages are only mapped, never written.
  return withBackBuffer(store, [](QImage *image) {
    return PagePrefault(const_cast<uchar *>(image->constBits()), size_t(image->sizeInBytes()));
  });
}

void MainWindow::releaseStuckButtons() {
  // Unmapping the window mid-drag ends the X pointer grab, so the widget
  // that saw the press would never see its release. Qt's window-level
  // dispatch drops a release without a press, so it goes to the widget.
  const Qt::MouseButtons down = displays_->pressedButtons();
  // Nothing held: no round trip to a server still drawing the last frame.
  if (!(down & (Qt::LeftButton | Qt::RightButton))) return;
  const QPointF global = overlayPointer_.value_or(displays_->pointer());
  const QPointF local = mapFromGlobal(global);
  QWidget *target = QWidget::mouseGrabber();
  if (target == nullptr || target->window() != this) target = childAt(local.toPoint());
  if (target == nullptr) target = this;
  const QPointF targetLocal = target->mapFrom(this, local);
  Qt::MouseButtons remaining = down;
  const std::pair<Qt::MouseButton, int> buttons[] = {{Qt::LeftButton, 1}, {Qt::RightButton, 2}};
  for (const auto &[button, number] : buttons) {
    if (!(down & button)) continue;
    remaining &= ~button;
    debugPrint(QStringLiteral("[overlay] releasing stuck mouse button %1").arg(number));
    QMouseEvent release(QEvent::MouseButtonRelease, targetLocal, global, button, remaining, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
  }
}

void MainWindow::raiseWindow() {
  if (overlayActive_) return;
  if (!isVisible() && windowOpacity() == 0.0) orderOut();
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  create();
  const bool mapped = isVisible();
  // The user may be on another desktop than the one the window was last
  // shown on.
  if (states_ != nullptr && windowHandle() != nullptr) states_->moveToCurrentDesktop(windowHandle()->winId(), mapped);
  show();
  raise();
  activateWindow();
  if (states_ != nullptr && windowHandle() != nullptr) states_->activate(windowHandle()->winId());
}

void MainWindow::hideCursorUntilMoved() {
  if (cursorHidden_) return;
  cursorHidden_ = true;
  cursorAtEntry_ = overlayPointer_.value_or(displays_->pointer());
  QGuiApplication::setOverrideCursor(Qt::BlankCursor);
}

void MainWindow::restoreCursor() {
  if (!cursorHidden_) return;
  cursorHidden_ = false;
  QGuiApplication::restoreOverrideCursor();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
  if ((event->type() == QEvent::UpdateRequest && watched == this) ||
      (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle() != nullptr)) {
    repaintWholeAtNewRatio();
  }
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      if (auto *widget = qobject_cast<QWidget *>(watched); widget != nullptr && widget->window() == this) {
        overlayPointer_ = static_cast<QMouseEvent *>(event)->globalPosition();
      }
      break;
    case QEvent::Leave:
      if (watched == this) overlayPointer_.reset();
      break;
    default:
      break;
  }
  // Mapping the window under a still pointer may report a move to the same
  // place; only a real move shows the cursor again.
  if (cursorHidden_ && event->type() == QEvent::MouseMove &&
      static_cast<QMouseEvent *>(event)->globalPosition() != cursorAtEntry_) {
    restoreCursor();
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::repaintWholeAtNewRatio() {
  // The compositor may tell the window its output's scale after it shows
  // (Wayland: as the surface enters the output). Qt then makes the back
  // buffer anew at the new size, empty, but repaints only what was marked
  // dirty: a pointer's move would put its patch on black. The frame goes
  // out whole instead, in the same pass.
  if (!overlayActive_ || !isVisible() || windowHandle() == nullptr) return;
  const qreal ratio = windowHandle()->devicePixelRatio();
  if (ratio == paintedRatio_) return;
  paintedRatio_ = ratio;
  update();
}

bool MainWindow::copyBackdropWhole() {
  // The back buffer holds the window's device pixels; a backdrop of the
  // same size and layout goes in by a copy on several threads, a fifth of
  // the time of one painter's pass over a 5K display.
  QBackingStore *store = backingStore();
  QPaintDevice *device = store ? store->paintDevice() : nullptr;
  if (device == nullptr || device->devType() != QInternal::Image || backdropImage_.isNull()) return false;
  auto *image = static_cast<QImage *>(device);
  if (image->size() != backdropImage_.size() || image->format() != backdropImage_.format() ||
      image->bytesPerLine() != backdropImage_.bytesPerLine() || image->isNull()) {
    return false;
  }
  copyLarge(image->bits(), backdropImage_.constBits(), size_t(image->sizeInBytes()));
  return true;
}

void MainWindow::activateWithToken(const QString &token) {
  if (token.isEmpty() || QGuiApplication::platformName() != QLatin1String("wayland")) return;
  activationToken_ = token;
  activationWaitsForMap_ = !isVisible();
  if (activationWaitsForMap_) return;
  // What comes with a token (a capture) hides the window and maps it anew,
  // and the new map is what needs it; a window that stays as it is takes
  // it a moment later.
  QTimer::singleShot(kActivationRemapGraceMs, this, [this, token] {
    if (activationToken_ == token && !activationWaitsForMap_) applyActivationToken();
  });
}

void MainWindow::applyActivationToken() {
  activationQueued_ = false;
  if (activationToken_.isEmpty() || !isVisible() || windowHandle() == nullptr) return;
  activationWaitsForMap_ = false;
  // Qt's wayland platform activates with the token it finds here, once,
  // and takes it out of the environment.
  qputenv("XDG_ACTIVATION_TOKEN", std::exchange(activationToken_, QString()).toUtf8());
  windowHandle()->requestActivate();
  // Never inherited by what the program starts later.
  qunsetenv("XDG_ACTIVATION_TOKEN");
}

void MainWindow::paintEvent(QPaintEvent *event) {
  // After the frame is committed: the request comes to the compositor
  // behind the buffer that maps the window.
  if (activationWaitsForMap_ && !activationToken_.isEmpty() && !activationQueued_) {
    activationQueued_ = true;
    QTimer::singleShot(0, this, &MainWindow::applyActivationToken);
  }
  if (!overlayActive_) {
    QWidget::paintEvent(event);
    return;
  }
  if (!painted_) {
    painted_ = true;
    // The frame is flushed once painting returns; what waits for it runs
    // after that.
    if (afterFirstFrame_) QTimer::singleShot(0, this, std::exchange(afterFirstFrame_, nullptr));
  }
  if (!frozen_ && (QRegion(rect()) - event->region()).isEmpty() && copyBackdropWhole()) return;
  QPainter p(this);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  if (frozen_) {
    p.fillRect(rect(), Qt::black);
  } else if (!backdropImage_.isNull()) {
    p.drawImage(QPointF(0, 0), backdropImage_);
  } else {
    p.fillRect(rect(), testAttribute(Qt::WA_TranslucentBackground) ? QColor(Qt::transparent) : QColor(Qt::black));
  }
}

}  // namespace frambo
