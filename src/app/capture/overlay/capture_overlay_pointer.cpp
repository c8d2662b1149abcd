#include "app/capture/annotation_handles.h"
#include "app/capture/capture_controller.h"
#include "app/capture/log_text.h"
#include "app/capture/overlay/capture_overlay.h"
#include "app/capture/text_annotation.h"
#include "app/settings/app_settings.h"
#include "toolkit/core/async.h"
#include "toolkit/core/debug_print.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <cmath>

namespace frambo {

namespace {

struct PointerState {
  Offset p;
  bool shift = false;
  bool command = false;
  bool secondaryAlone = false;
};

PointerState stateOf(const QMouseEvent *event) {
  PointerState s;
  s.p = Offset::fromQt(event->position());
  s.shift = event->modifiers() & Qt::ShiftModifier;
  s.command = event->modifiers() & Qt::MetaModifier;
  s.secondaryAlone = event->button() == Qt::RightButton && event->buttons() == Qt::RightButton;
  return s;
}

QString whole(double v) { return QString::number(std::llround(v)); }

}  // namespace

bool CaptureOverlay::_armedDraft() const {
  return twoClickArmed && session_.draft() && session_.draft()->tool() != Tool::polyline;
}

bool CaptureOverlay::_polylineDrafting() const {
  return session_.draft() && session_.draft()->tool() == Tool::polyline;
}

void CaptureOverlay::_beginMove(Offset point) {
  moveOrigin = point;
  moveApplied = Offset{};
}

void CaptureOverlay::_beginMarquee(Offset point, bool adding) {
  drag = _Drag::marquee;
  dragStart = point;
  marqueeAdditive = adding;
}

int CaptureOverlay::_hitHandle(const Rect &area, Offset p) const {
  const Size screen = session_.target() ? session_.target()->size : Size{};
  const auto handles = selectionHandles(area, screen);
  for (std::size_t i = 0; i < handles.size(); ++i) {
    if ((handles[i] - p).distance() <= handleReach) return int(i);
  }
  return -1;
}

void CaptureOverlay::_notePickModifier(const QInputEvent *event) {
  // Not QGuiApplication::keyboardModifiers(): on X11 it holds the state
  // before the event, so the cursor would change one event late. A key
  // event of the Command key itself carries that earlier state too; its
  // type tells the new one.
  bool held = event->modifiers() & Qt::MetaModifier;
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (_isPickModifier(key->key())) held = event->type() == QEvent::KeyPress;
  }
  pickModifierHeld_ = held;
}

bool CaptureOverlay::_isPickModifier(int key) {
  return key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

void CaptureOverlay::_followPolyline(Offset p, bool shift) {
  if (_polylineDrafting() || _armedDraft()) session_.updateDraft(p, shift);
}

void CaptureOverlay::_onHover(QMouseEvent *event) {
  if (!session_.target() || _waiting()) return;
  const PointerState e = stateOf(event);
  _followPolyline(e.p, e.shift);
  pointer = e.p;
  _rebuild();
}

void CaptureOverlay::_onPointerCancel() {
  drag.reset();
  pendingOutsideClick = false;
}

void CaptureOverlay::_onPointerDown(QMouseEvent *event) {
  // No target or a capture still waiting for its screen: nothing to edit.
  if (!session_.target() || _waiting()) return;
  const PointerState e = stateOf(event);
  const Offset p = e.p;
  CaptureSession &s = session_;
  _endNudge();
  pointer = p;
  if (textEdit) {
    _commitText();
    return;
  }
  setFocus(Qt::MouseFocusReason);
  if (_armedDraft()) {
    twoClickArmed = false;
    if (e.secondaryAlone) {
      s.cancelDraft();
    } else {
      s.updateDraft(p, e.shift);
      s.commitDraft();
    }
    _rebuild();
    return;
  }
  twoClickArmed = false;
  const qint64 now = clock_.elapsed();
  const bool doubleClick = lastClickTime && now - *lastClickTime < doubleClickMs &&
                           (p - lastClickPosition).distance() < doubleClickDistance;
  lastClickTime = now;
  lastClickPosition = p;

  const bool frozen = _frozen();
  const std::optional<Rect> area = s.selection();
  const bool inside = area && area->contains(p);
  // A right click or a press outside the area ends a polyline in progress
  // and does nothing else, so its vertices are never dropped unseen.
  if (_polylineDrafting() && (e.secondaryAlone || (frozen && s.hasSelection() && !inside))) {
    s.finishPolyline();
    _rebuild();
    return;
  }
  if (e.secondaryAlone) {
    if (frozen && inside) {
      if (const auto hit = s.hitAnnotation(p)) {
        if (!s.isSelected(*hit)) s.select(*hit);
        _rebuild();
        detach(_showContextMenu(p));
        return;
      }
    }
    detach(_requestCancel());
    return;
  }
  if (frozen && s.hasSelection()) {
    if (const int handle = _hitHandle(*area, p); handle >= 0) {
      drag = _Drag::resize;
      resizeHandle = handle;
      dragStart = p;
      resizeStartRect = *area;
      _rebuild();
      return;
    }
    if (const int handle = s.hitSelectedHandle(p); handle >= 0) {
      drag = _Drag::resizeObject;
      objectHandle = handle;
      s.beginEdit();
      _rebuild();
      return;
    }
    const Tool tool = s.tool();
    const bool pick = tool == Tool::none || e.command;
    const bool dragTool = tool != Tool::none && tool != Tool::text && tool != Tool::polyline;
    if (inside && e.shift) {
      const std::optional<int> hit = s.hitAnnotation(p);
      bool handled = true;
      if (hit && !pick && !s.isSelected(*hit) && dragTool) {
        drag = _Drag::shiftPick;
        shiftPickIndex = *hit;
        shiftPickWasSelected = false;
        dragStart = p;
      } else if (hit && s.isSelected(*hit)) {
        drag = _Drag::shiftPick;
        shiftPickIndex = *hit;
        shiftPickWasSelected = true;
        dragStart = p;
      } else if (hit) {
        s.toggleSelect(*hit);
        s.beginEdit();
        drag = _Drag::moveObject;
        _beginMove(p);
      } else if (pick) {
        _beginMarquee(p, true);
      } else {
        handled = false;  // as if Shift were not held
      }
      if (handled) {
        _rebuild();
        return;
      }
    }
    bool move = false;
    if (inside && s.hitSelected(p)) {
      const auto text = std::dynamic_pointer_cast<const TextAnnotation>(s.selected());
      if (doubleClick && text) {
        _beginTextEdit(text->position(), s.selectedIndex(), text);
        _rebuild();
        return;
      }
      move = true;
    } else if (!inside) {
      s.select(std::nullopt);
      drag = _Drag::select;
      dragStart = p;
      pendingOutsideClick = true;
      _rebuild();
      return;
    } else if (!pick) {
      switch (tool) {
        case Tool::text:
          s.select(std::nullopt);
          drag = _Drag::textBox;
          dragStart = p;
          break;
        case Tool::polyline:
          if (doubleClick) {
            s.finishPolyline();
          } else {
            s.addPolylineVertex(p);
          }
          break;
        default:
          drag = _Drag::draw;
          s.beginDraft(p);
          break;
      }
      _rebuild();
      return;
    } else {
      const std::optional<int> hit = s.hitAnnotation(p);
      if (!hit) {
        s.select(std::nullopt);
        _beginMarquee(p, false);
        _rebuild();
        return;
      }
      const AnnotationList annotations = s.annotations();
      const auto text = std::dynamic_pointer_cast<const TextAnnotation>(annotations[*hit]);
      if (doubleClick && text) {
        _beginTextEdit(text->position(), *hit, text);
        _rebuild();
        return;
      }
      s.select(*hit);
      move = true;
    }
    if (move) {
      s.beginEdit();
      drag = _Drag::moveObject;
      _beginMove(p);
      _rebuild();
    }
    return;
  }
  // Live region mode, or no area yet: every press starts a new area.
  drag = _Drag::select;
  dragStart = p;
  s.setSelection(Rect{p.dx, p.dy, p.dx, p.dy});
  _rebuild();
}

void CaptureOverlay::_moveBy(Offset p, bool shift) {
  Offset offset = p - moveOrigin;
  if (shift) offset = std::abs(offset.dx) >= std::abs(offset.dy) ? Offset{offset.dx, 0} : Offset{0, offset.dy};
  session_.moveSelected(offset - moveApplied);
  moveApplied = offset;
}

void CaptureOverlay::_onPointerMove(QMouseEvent *event) {
  if (!session_.target() || _waiting()) return;
  const PointerState e = stateOf(event);
  const Offset p = e.p;
  CaptureSession &s = session_;
  pointer = p;
  if (!drag) {
    _followPolyline(p, e.shift);
    _rebuild();
    return;
  }
  switch (*drag) {
    case _Drag::select:
      if (pendingOutsideClick && (p - dragStart).distance() < dragThreshold) break;
      pendingOutsideClick = false;
      s.setSelection(Rect::fromPoints(dragStart, p));
      break;
    case _Drag::resize: s.setSelection(rectWithHandle(resizeStartRect, resizeHandle, p)); break;
    case _Drag::draw: s.updateDraft(p, e.shift); break;
    case _Drag::moveObject: _moveBy(p, e.shift); break;
    case _Drag::resizeObject: s.resizeSelected(objectHandle, p, e.shift); break;
    case _Drag::marquee:
    case _Drag::textBox: break;
    case _Drag::shiftPick:
      if ((p - dragStart).distance() < dragThreshold) break;
      if (shiftPickWasSelected) {
        s.beginEdit();
        drag = _Drag::moveObject;
        _beginMove(dragStart);
        _moveBy(p, e.shift);
      } else {
        // Shift-dragging from an unselected annotation draws a new
        // constrained shape over it.
        drag = _Drag::draw;
        s.beginDraft(dragStart);
        s.updateDraft(p, true);
      }
      break;
  }
  _rebuild();
}

void CaptureOverlay::_onPointerUp(QMouseEvent *event) {
  if (!session_.target() || _waiting()) return;
  const Offset p = Offset::fromQt(event->position());
  CaptureSession &s = session_;
  const std::optional<_Drag> gesture = drag;
  drag.reset();
  _rebuild();
  if (!gesture) return;
  switch (*gesture) {
    case _Drag::select:
      if (pendingOutsideClick) {
        pendingOutsideClick = false;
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
      break;
    case _Drag::draw:
      if (s.draft() && !s.draftIsMeaningful() && s.tool() != Tool::marker &&
          AppSettings::instance().twoClickDrawing().value()) {
        // The draft's end follows the pointer until the next press.
        twoClickArmed = true;
        _rebuild();
      } else {
        s.commitDraft();
      }
      break;
    case _Drag::moveObject:
    case _Drag::resizeObject: s.notifyListeners(); break;
    case _Drag::shiftPick: s.toggleSelect(shiftPickIndex); break;
    case _Drag::marquee: {
      const Rect r = Rect::fromPoints(dragStart, p);
      if (r.width() >= dragThreshold || r.height() >= dragThreshold) s.selectAllIn(r, marqueeAdditive);
      break;
    }
    case _Drag::textBox: {
      const Rect r = Rect::fromPoints(dragStart, p);
      if (r.width() < dragThreshold && r.height() < dragThreshold) {
        _beginTextEdit(dragStart);
      } else {
        const EdgeInsets pad = TextAnnotation::framePadding(s.styleOf(Tool::text));
        _beginTextEdit(r.topLeft() + Offset{pad.left, pad.top}, std::nullopt, nullptr, r.width() - pad.horizontal());
      }
      break;
    }
    case _Drag::resize: break;
  }
}

void CaptureOverlay::_logSelection() const {
  const Rect area = *session_.selection();
  const QImage &image = session_.screen()->image();
  const double scale = session_.target() ? session_.target()->scale : 1.0;
  debugPrint(QStringLiteral("[overlay] selected ") + whole(area.left) + QLatin1Char(',') + whole(area.top) +
             QLatin1Char(' ') + whole(area.width()) + QLatin1Char('x') + whole(area.height()) +
             QStringLiteral(" on frozen ") + QString::number(image.width()) + QLatin1Char('x') +
             QString::number(image.height()) + QStringLiteral(" scale=") + scaleLogText(scale));
}

}  // namespace frambo
