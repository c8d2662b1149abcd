#include "app/annotations/annotation_handles.h"
#include "app/capture/capture_controller.h"
#include "app/capture/log_text.h"
#include "app/capture/overlay/annotation_text_field.h"
#include "app/capture/overlay/capture_overlay.h"
#include "app/annotations/text_annotation.h"
#include "app/settings/app_settings.h"
#include "toolkit/core/async.h"
#include "toolkit/core/debug_print.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <cmath>
#include <utility>
#include <variant>

namespace frambo {

namespace {

// The pick modifier is Ctrl, the overlay's Command key: the desktops take
// Super with a drag to move windows (mutter; KWin from Plasma 6 on). Super
// still picks where it arrives.
constexpr Qt::KeyboardModifiers kPickModifiers = Qt::ControlModifier | Qt::MetaModifier;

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
  s.command = event->modifiers() & kPickModifiers;
  s.secondaryAlone = event->button() == Qt::RightButton && event->buttons() == Qt::RightButton;
  return s;
}

QString whole(double v) { return QString::number(std::llround(v)); }

template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

bool CaptureOverlay::_armedDraft() const {
  return _during<gesture::TwoClickDraw>() && session_.draft() && session_.draft()->tool() != Tool::polyline;
}

bool CaptureOverlay::_polylineDrafting() const {
  return session_.draft() && session_.draft()->tool() == Tool::polyline;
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
  // event of a pick modifier itself carries that earlier state too; its
  // type tells the new one.
  Qt::KeyboardModifiers mods = event->modifiers();
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (_isPickModifier(key->key())) {
      const Qt::KeyboardModifier own = key->key() == Qt::Key_Control ? Qt::ControlModifier : Qt::MetaModifier;
      mods.setFlag(own, event->type() == QEvent::KeyPress);
    }
  }
  pickModifierHeld_ = bool(mods & kPickModifiers);
}

bool CaptureOverlay::_isPickModifier(int key) {
  return key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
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
  // The press ends without its release; a two-click draft still waits for
  // its second click.
  if (!_during<gesture::TwoClickDraw>()) gesture_ = gesture::Idle{};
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
    // A new text nothing was typed into (the one a tool key opens) gives
    // way to the press: the click places the text, as with the tool chosen
    // by its button. A press after typing only ends the text.
    const bool untouched = !textEdit->existing && (!textEdit->field || textEdit->field->toPlainText().isEmpty());
    _commitText();
    if (!untouched) return;
  }
  setFocus(Qt::MouseFocusReason);
  if (_armedDraft()) {
    _pressSecondClick(p, e.shift, e.secondaryAlone);
    return;
  }
  // Each press starts afresh; a two-click state whose draft went another
  // way ends here.
  gesture_ = gesture::Idle{};
  const bool doubleClick = _isDoubleClick(p);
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
    _pressSecondary(p, frozen && inside);
    return;
  }
  if (frozen && s.hasSelection()) {
    _pressEditing(p, e.shift, e.command, *area, doubleClick);
    _rebuild();
    return;
  }
  // Live region mode, or no area yet: every press starts a new area.
  gesture_ = gesture::PickArea{p};
  s.setSelection(Rect{p.dx, p.dy, p.dx, p.dy});
  _rebuild();
}

bool CaptureOverlay::_isDoubleClick(Offset p) {
  const qint64 now = clock_.elapsed();
  const bool doubleClick = lastClickTime && now - *lastClickTime < doubleClickMs &&
                           (p - lastClickPosition).distance() < doubleClickDistance;
  lastClickTime = now;
  lastClickPosition = p;
  return doubleClick;
}

// The press after a two-click draft's first click commits it there; a
// right click drops it.
void CaptureOverlay::_pressSecondClick(Offset p, bool shift, bool secondaryAlone) {
  gesture_ = gesture::Idle{};
  if (secondaryAlone) {
    session_.cancelDraft();
  } else {
    session_.updateDraft(p, shift);
    session_.commitDraft();
  }
  _rebuild();
}

// A right click on a mark of the frozen area selects it and opens its menu;
// anywhere else it asks to cancel.
void CaptureOverlay::_pressSecondary(Offset p, bool onFrozenArea) {
  if (onFrozenArea) {
    if (const auto hit = session_.hitAnnotation(p)) {
      if (!session_.isSelected(*hit)) session_.select(*hit);
      _rebuild();
      detach(_showContextMenu(p));
      return;
    }
  }
  detach(_requestCancel());
}

// A press on the frozen screen with an area, in order of precedence: a
// handle of the area, a handle of the selected mark, a Shift pick, the
// selected marks, outside the area (a new area), then the tool's own press
// or, with no tool or Command held, picking a mark.
void CaptureOverlay::_pressEditing(Offset p, bool shift, bool command, const Rect &area, bool doubleClick) {
  CaptureSession &s = session_;
  if (const int handle = _hitHandle(area, p); handle >= 0) {
    gesture_ = gesture::ReshapeArea{handle, area};
    return;
  }
  if (const int handle = s.hitSelectedHandle(p); handle >= 0) {
    gesture_ = gesture::ReshapeMark{handle};
    s.beginEdit();
    return;
  }
  const Tool tool = s.tool();
  const bool pick = tool == Tool::none || command;
  const bool inside = area.contains(p);
  if (inside && shift && _pressWithShift(p, tool, pick)) return;
  if (inside && s.hitSelected(p)) {
    const auto text = std::dynamic_pointer_cast<const TextAnnotation>(s.selected());
    if (doubleClick && text) {
      _beginTextEdit(text->position(), s.selectedIndex(), text);
      return;
    }
    _beginMoveMarks(p);
  } else if (!inside) {
    s.select(std::nullopt);
    gesture_ = gesture::PickArea{p, true};
  } else if (!pick) {
    _pressWithTool(tool, p, doubleClick);
  } else {
    _pressToPick(p, doubleClick);
  }
}

// Shift on a mark: an unselected one under a drawing tool, or a selected
// one, waits for a click or a drag (gesture::ShiftPick); another joins the
// selection and moves with it. Shift where no mark is adds a marquee to the
// selection while picking; otherwise it changes nothing and the press goes
// on as without it (false).
bool CaptureOverlay::_pressWithShift(Offset p, Tool tool, bool pick) {
  CaptureSession &s = session_;
  const bool dragTool = tool != Tool::none && tool != Tool::text && tool != Tool::polyline;
  const std::optional<int> hit = s.hitAnnotation(p);
  if (hit && !pick && !s.isSelected(*hit) && dragTool) {
    gesture_ = gesture::ShiftPick{p, *hit, false};
  } else if (hit && s.isSelected(*hit)) {
    gesture_ = gesture::ShiftPick{p, *hit, true};
  } else if (hit) {
    s.toggleSelect(*hit);
    _beginMoveMarks(p);
  } else if (pick) {
    gesture_ = gesture::Marquee{p, true};
  } else {
    return false;
  }
  return true;
}

void CaptureOverlay::_pressWithTool(Tool tool, Offset p, bool doubleClick) {
  CaptureSession &s = session_;
  switch (tool) {
    case Tool::text:
      s.select(std::nullopt);
      gesture_ = gesture::TextBox{p};
      break;
    case Tool::polyline:
      // A polyline is drawn by clicks, one vertex each; a double click ends it.
      if (doubleClick) {
        s.finishPolyline();
      } else {
        s.addPolylineVertex(p);
      }
      break;
    default:
      gesture_ = gesture::Draw{};
      s.beginDraft(p);
      break;
  }
}

// Picking (no tool, or Command held): a mark is selected and moves, a text
// is edited on a double click, and a press on no mark starts a marquee.
void CaptureOverlay::_pressToPick(Offset p, bool doubleClick) {
  CaptureSession &s = session_;
  const std::optional<int> hit = s.hitAnnotation(p);
  if (!hit) {
    s.select(std::nullopt);
    gesture_ = gesture::Marquee{p, false};
    return;
  }
  const AnnotationList annotations = s.annotations();
  const auto text = std::dynamic_pointer_cast<const TextAnnotation>(annotations[*hit]);
  if (doubleClick && text) {
    _beginTextEdit(text->position(), *hit, text);
    return;
  }
  s.select(*hit);
  _beginMoveMarks(p);
}

void CaptureOverlay::_beginMoveMarks(Offset p) {
  session_.beginEdit();
  gesture_ = gesture::MoveMarks{p, Offset{}};
}

void CaptureOverlay::_onPointerMove(QMouseEvent *event) {
  if (!session_.target() || _waiting()) return;
  const PointerState e = stateOf(event);
  pointer = e.p;
  // A gesture may replace itself (a Shift pick turns into a move or a
  // draw); the visited value is not touched after that.
  std::visit(Overloaded{[&](gesture::Idle &) { _followPolyline(e.p, e.shift); },
                        [&](gesture::TwoClickDraw &) { _followPolyline(e.p, e.shift); },
                        [&](auto &g) { _onDrag(g, e.p, e.shift); }},
             gesture_);
  _rebuild();
}

void CaptureOverlay::_onPointerUp(QMouseEvent *event) {
  if (!session_.target() || _waiting()) return;
  const Offset p = Offset::fromQt(event->position());
  // Two-click drawing outlasts the release of its first click.
  OverlayGesture ended;
  if (!_during<gesture::TwoClickDraw>()) ended = std::exchange(gesture_, gesture::Idle{});
  _rebuild();
  std::visit(Overloaded{[](const gesture::Idle &) {}, [](const gesture::TwoClickDraw &) {},
                        [&](const auto &g) { _onRelease(g, p); }},
             ended);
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
