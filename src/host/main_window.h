#pragma once

#include "host/desktop_window_state.h"
#include "host/display.h"
#include "host/screen_grabber.h"
#include "toolkit/channel/large_buffer.h"

#include <QImage>
#include <QPalette>
#include <QWidget>
#include <functional>
#include <optional>

namespace frambo {

// The program's one window. The host never shows it itself: the application
// logic shows it as the settings window or turns it into the capture
// overlay. It starts transparent (opacity 0) and stays so until it is next
// hidden through orderOut() or becomes the overlay. Closing only hides it.
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // `displays`, `grabber` and `states` must outlive the window; a null
  // grabber (tests) means the overlay is drawn translucent over the live
  // screen, null `states` that the window manager is asked nothing beyond
  // what Qt asks.
  MainWindow(DisplaySource *displays, ScreenGrabber *grabber, DesktopWindowState *states = nullptr,
             QWidget *parent = nullptr);

  // Hides the window. Every hide, this one or QWidget's, gives a window
  // left at opacity 0 by start-up opacity 1.
  void orderOut();
  void setVisible(bool visible) override;

  // Turns the window into a frameless, always-on-top, full-screen window
  // covering exactly `display`. The normal window's state is saved only on
  // the first call of an overlay.
  // `taken`: the display's picture, grabbed already (by a grabber that
  // answers later), in place of a grab now.
  void enterOverlay(const HostDisplay &display, std::optional<GrabResult> taken = std::nullopt);
  // Only while the overlay is up: an opaque black background.
  void freezeOverlay();
  // Only while the overlay is up: below pop-up menus (true) or above
  // everything (false).
  void setOverlayBelowMenus(bool below);
  // Restores the normal window, hidden; releases mouse buttons still down.
  void exitOverlay();
  // Brings the normal window to the front, on the current desktop, visible
  // even straight after start-up; nothing while the overlay is up.
  void raiseWindow();
  // Gives back the back buffer the overlay left behind; only while the
  // window is hidden.
  void releaseOverlayBuffers();
  // Makes the back buffer an overlay of `size` points would paint into and
  // maps its pages on other threads, while the window is hidden: the next
  // overlay of that size or less finds it in place.
  void warmOverlayBuffers(QSize size);
  // The bytes of the back buffer kept, 0 for none.
  qsizetype overlayBufferBytes() const;

  // Asks the compositor for keyboard focus with an xdg-activation token:
  // one a portal shortcut's activation carried, or the XDG_ACTIVATION_TOKEN
  // a launch handed over. A compositor that keeps new windows from stealing
  // focus gives it to a window with a token from the user's last input.
  // Compositors act on mapped windows only, so a token that comes while
  // the window is hidden, or that the window hides after (a capture turns
  // it into the overlay), waits for the frame that maps it; a window that
  // stays shown takes it a second later. A newer token replaces one still
  // waiting (tokens are single use). Nothing off Wayland.
  void activateWithToken(const QString &token);

  // Runs `then` once the overlay's first frame is on its way to the screen
  // (at once when it is already), unless the overlay ends before.
  void afterFirstFrame(std::function<void()> then);

  bool overlayActive() const { return overlayActive_; }
  bool overlayFrozen() const { return frozen_; }
  bool overlayBelowMenus() const { return belowMenus_; }
  // The grab of the overlay's display made just before the overlay
  // appeared (none without a grabber); the overlay itself is never in it.
  const std::optional<GrabResult> &overlayBackdrop() const { return backdrop_; }
  std::optional<quint32> overlayDisplayId() const { return overlayDisplayId_; }
  // The pointer in global points while the overlay is up and the pointer on
  // it: read before the overlay appeared and followed through its mouse
  // events, so a capture needs no round trip to an X server that is busy
  // drawing the overlay. None once the pointer has left the window.
  std::optional<QPointF> overlayPointer() const { return overlayActive_ ? overlayPointer_ : std::nullopt; }

 protected:
  void closeEvent(QCloseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  struct SavedState {
    QRect geometry;
    Qt::WindowFlags flags;
    Qt::WindowStates states;
    QPalette palette;
    bool autoFill = false;
    bool translucent = false;
    bool opaquePaint = false;
    QSize minimumSize;
    QSize maximumSize;
  };

  // Shows the overlay window, its repaints joined into the first frame.
  void showOverlay();
  // Sizes the back buffer for the overlay and maps its pages meanwhile.
  PagePrefault prefaultBackBuffer();
  // Copies the backdrop into the back buffer when they match pixel for
  // pixel; false when a painter has to do it.
  bool copyBackdropWhole();
  // Marks the whole window dirty when its device pixel ratio is not the one
  // its back buffer was last painted whole at.
  void repaintWholeAtNewRatio();
  void releaseStuckButtons();
  void hideCursorUntilMoved();
  void restoreCursor();
  void applyStaysOnTop(bool above);
  void applyActivationToken();

  DisplaySource *displays_;
  ScreenGrabber *grabber_;
  DesktopWindowState *states_;
  SavedState saved_;
  bool overlayActive_ = false;
  bool frozen_ = false;
  bool belowMenus_ = false;
  std::optional<GrabResult> backdrop_;
  QImage backdropImage_;  // shared with backdrop_'s bytes; painted without a compositor
  std::optional<quint32> overlayDisplayId_;
  // Another program's window that had the focus when the overlay came.
  WId focusBefore_ = 0;
  bool cursorHidden_ = false;
  std::optional<QPointF> overlayPointer_;
  QPointF cursorAtEntry_;
  PagePrefault warming_;
  bool painted_ = false;  // since the overlay came up
  qreal paintedRatio_ = 0;  // of the overlay's last whole frame
  std::function<void()> afterFirstFrame_;
  QString activationToken_;
  bool activationWaitsForMap_ = false;
  bool activationQueued_ = false;
};

}  // namespace frambo
