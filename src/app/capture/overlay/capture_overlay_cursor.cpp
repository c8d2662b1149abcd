/*
 * Picks the cursor from the gesture under way and what lies beneath the pointer, and sets it only
 * when it changes. The order of the tests is the priority: moving marks or dragging a marquee
 * comes before the crop's handles, those before a selected mark's handles, and the tool and
 * unselected marks come last.
 */
#include "app/capture/overlay/capture_overlay.h"
#include "toolkit/core/cursors.h"

namespace frambo {

namespace {

// Crop handles in the order top-left, top-centre, top-right, centre-right,
// bottom-right, bottom-centre, bottom-left, centre-left.
Qt::CursorShape handleCursor(int index) {
  // Opposite handles share an axis: bottom-left is 6, and 6 % 4 = 2 gives the same diagonal as
  // top-right.
  switch (index % 4) {
    case 0: return Qt::SizeFDiagCursor;
    case 1: return Qt::SizeVerCursor;
    case 2: return Qt::SizeBDiagCursor;
    default: return Qt::SizeHorCursor;
  }
}

}  // namespace

Qt::CursorShape CaptureOverlay::_cursor() const {
  // The painter draws the crosshair itself.
  if (_crosshairActive()) return Qt::BlankCursor;
  // The dereferences of the pointer and the selection below rely on this return.
  if (!pointer || !session_.hasSelection()) return Qt::CrossCursor;
  if (_during<gesture::MoveMarks>()) return Qt::ClosedHandCursor;
  if (_during<gesture::Marquee, gesture::ShiftPick, gesture::TextBox>()) return Qt::CrossCursor;
  const Offset p = *pointer;
  const Rect area = *session_.selection();
  if (const int handle = _hitHandle(area, p); handle >= 0) return handleCursor(handle);
  if (const int handle = session_.hitSelectedHandle(p); handle >= 0) {
    const AnnotationPtr selected = session_.selected();
    const Tool kind = selected ? selected->tool() : Tool::none;
    // Must precede the parity test, which would give handle 4 a diagonal cursor.
    if (kind == Tool::text && (handle == 4 || handle == 5)) return Qt::SizeHorCursor;
    if (kind == Tool::text || kind == Tool::number) {
      return handle % 2 == 0 ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (kind == Tool::arrow || kind == Tool::line || kind == Tool::polyline) return Qt::OpenHandCursor;
    return handleCursor(handle);
  }
  const Tool tool = session_.tool();
  if (!area.contains(p)) return tool == Tool::none ? Qt::CrossCursor : Qt::ArrowCursor;
  if (session_.hitSelected(p)) return Qt::OpenHandCursor;
  // Holding the pick modifier skips both tool cursors, so the hand shows over a mark that can be
  // picked.
  const bool command = _pickModifierDown();
  if (tool == Tool::text && !command) return Qt::IBeamCursor;
  if (tool != Tool::none && !command) return Qt::CrossCursor;
  return session_.hitAnnotation(p) ? Qt::OpenHandCursor : Qt::ArrowCursor;
}

void CaptureOverlay::_applyCursor() {
  const Qt::CursorShape shape = session_.target() ? _cursor() : Qt::ArrowCursor;
  // `cursorShape_` starts empty, so the first call always sets a cursor.
  if (cursorShape_ == shape) return;
  cursorShape_ = shape;
  // The diagonal kinds go through the toolkit's lookup, where the host puts
  // cursors of its own: desktop themes draw these two inconsistently.
  if (shape == Qt::SizeFDiagCursor) {
    setCursor(Cursors::forKind(QStringLiteral("resizeUpLeftDownRight")));
  } else if (shape == Qt::SizeBDiagCursor) {
    setCursor(Cursors::forKind(QStringLiteral("resizeUpRightDownLeft")));
  } else {
    setCursor(shape);
  }
}

}  // namespace frambo
