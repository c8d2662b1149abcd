#include "app/annotations/annotation_handles.h"
#include "app/capture/capture_controller.h"
#include "app/capture/overlay/capture_overlay.h"
#include "app/annotations/text_annotation.h"
#include "app/settings/app_settings.h"
#include "toolkit/core/async.h"

#include <cmath>

// Each gesture's drag and release. A session call may notify the overlay,
// which can end the gesture (the capture went), so a gesture's own state is
// written before the call, never after.

namespace frambo {

void CaptureOverlay::_onDrag(gesture::PickArea &g, Offset p, bool) {
  if (g.outsideClick && (p - g.start).distance() < dragThreshold) return;
  g.outsideClick = false;
  session_.setSelection(Rect::fromPoints(g.start, p));
}

void CaptureOverlay::_onRelease(const gesture::PickArea &g, Offset) {
  CaptureSession &s = session_;
  if (g.outsideClick) {
    detach(_requestCancel());
  } else if (s.hasSelection()) {
    if (!s.screen()) {
      detach(controller_.freeze());
    } else {
      _logSelection();
    }
  } else {
    s.setSelection(std::nullopt);
  }
}

void CaptureOverlay::_onDrag(gesture::ReshapeArea &g, Offset p, bool) {
  session_.setSelection(rectWithHandle(g.startArea, g.handle, p));
}

void CaptureOverlay::_onRelease(const gesture::ReshapeArea &, Offset) {}

void CaptureOverlay::_onDrag(gesture::Draw &, Offset p, bool shift) { session_.updateDraft(p, shift); }

void CaptureOverlay::_onRelease(const gesture::Draw &, Offset) {
  CaptureSession &s = session_;
  if (s.draft() && !s.draftIsMeaningful() && s.tool() != Tool::marker &&
      AppSettings::instance().twoClickDrawing().value()) {
    // The draft's end follows the pointer until the next press.
    gesture_ = gesture::TwoClickDraw{};
    _rebuild();
  } else {
    s.commitDraft();
  }
}

void CaptureOverlay::_onDrag(gesture::MoveMarks &g, Offset p, bool shift) {
  Offset offset = p - g.origin;
  if (shift) offset = std::abs(offset.dx) >= std::abs(offset.dy) ? Offset{offset.dx, 0} : Offset{0, offset.dy};
  const Offset step = offset - g.applied;
  g.applied = offset;
  session_.moveSelected(step);
}

void CaptureOverlay::_onRelease(const gesture::MoveMarks &, Offset) { session_.notifyListeners(); }

void CaptureOverlay::_onDrag(gesture::ReshapeMark &g, Offset p, bool shift) {
  session_.resizeSelected(g.handle, p, shift);
}

void CaptureOverlay::_onRelease(const gesture::ReshapeMark &, Offset) { session_.notifyListeners(); }

// The marquee and the text box are drawn from the pointer; they act on the
// release.
void CaptureOverlay::_onDrag(gesture::Marquee &, Offset, bool) {}

void CaptureOverlay::_onRelease(const gesture::Marquee &g, Offset p) {
  const Rect r = Rect::fromPoints(g.start, p);
  if (r.width() >= dragThreshold || r.height() >= dragThreshold) session_.selectAllIn(r, g.additive);
}

void CaptureOverlay::_onDrag(gesture::TextBox &, Offset, bool) {}

void CaptureOverlay::_onRelease(const gesture::TextBox &g, Offset p) {
  const Rect r = Rect::fromPoints(g.start, p);
  if (r.width() < dragThreshold && r.height() < dragThreshold) {
    _beginTextEdit(g.start);
  } else {
    const EdgeInsets pad = TextAnnotation::framePadding(session_.styleOf(Tool::text));
    _beginTextEdit(r.topLeft() + Offset{pad.left, pad.top}, std::nullopt, nullptr, r.width() - pad.horizontal());
  }
}

void CaptureOverlay::_onDrag(gesture::ShiftPick &g, Offset p, bool shift) {
  if ((p - g.start).distance() < dragThreshold) return;
  // The pick gives way to the gesture it becomes; `g` goes with it.
  const gesture::ShiftPick pick = g;
  CaptureSession &s = session_;
  if (pick.wasSelected) {
    s.beginEdit();
    gesture_ = gesture::MoveMarks{pick.start, Offset{}};
    _onDrag(std::get<gesture::MoveMarks>(gesture_), p, shift);
  } else {
    // Shift-dragging from an unselected mark draws a new constrained shape
    // over it.
    gesture_ = gesture::Draw{};
    s.beginDraft(pick.start);
    s.updateDraft(p, true);
  }
}

void CaptureOverlay::_onRelease(const gesture::ShiftPick &g, Offset) { session_.toggleSelect(g.index); }

}  // namespace frambo
