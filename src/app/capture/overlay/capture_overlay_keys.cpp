#include "app/capture/overlay/capture_overlay.h"
#include "toolkit/core/async.h"

#include <QKeyEvent>
#include <QTimer>

namespace frambo {

// Esc, and Enter for a polyline. The remaining shortcuts (tool letters,
// nudging, the Command shortcuts) are built with the keyboard work.
bool CaptureOverlay::_onKey(QKeyEvent *event) {
  if (!session_.target()) return false;
  if (_isPickModifier(event->key()) && !event->isAutoRepeat()) {
    // The cursor rule reads the Command key.
    cursorShape_.reset();
    _rebuild();
    return false;
  }
  if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) return false;
  const int key = event->key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (key != Qt::Key_Escape && !enter) return false;
  _endNudge();
  if (_polylineDrafting()) {
    if (key == Qt::Key_Escape) {
      session_.cancelPolyline();
    } else {
      session_.finishPolyline();
    }
    return true;
  }
  if (key != Qt::Key_Escape) return false;
  if (_armedDraft()) {
    twoClickArmed = false;
    session_.cancelDraft();
  } else if (session_.hasSelectedAnnotations()) {
    session_.select(std::nullopt);
  } else {
    // Also while waiting for the frozen screen: a host that never answers
    // must not keep the user behind a full-screen window.
    drag.reset();
    detach(_requestCancel());
  }
  return true;
}

void CaptureOverlay::_endNudge() {
  if (!nudgeTimer) return;
  nudgeTimer->stop();
  delete nudgeTimer.data();
  session_.notifyListeners();
}

void CaptureOverlay::_beginTextEdit(Offset, std::optional<int>, std::shared_ptr<const TextAnnotation>,
                                    std::optional<double>) {}

void CaptureOverlay::_beginTextAtCursor() {}

void CaptureOverlay::_commitText() {}

}  // namespace frambo
