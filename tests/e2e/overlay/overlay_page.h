#pragma once

#include <QObject>
#include <QPointer>

namespace frambo {

class CaptureController;
class CaptureOverlay;
class CaptureSession;

// The least of the application root that a capture needs: while the
// session has a target, a CaptureOverlay fills the main window; when the
// capture ends it goes, and the next capture gets a fresh one.
class OverlayPage : public QObject {
 public:
  OverlayPage(CaptureSession &session, CaptureController &controller, QWidget *window);
  ~OverlayPage() override;

  CaptureOverlay *overlay() const { return overlay_; }
  // How many overlays were made so far.
  int built() const { return built_; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _onSession();

  CaptureSession &session_;
  CaptureController &controller_;
  QWidget *window_;
  QPointer<CaptureOverlay> overlay_;
  int built_ = 0;
};

}  // namespace frambo
