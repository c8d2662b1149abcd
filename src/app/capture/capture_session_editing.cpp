/*
 * Changes annotations already in the list and keeps selection, badge numbers and undo history in
 * step with it. A gesture calls beginEdit() once and then moveSelected() or resizeSelected() many
 * times; the first call that changes something turns the saved list into one undo step. The other
 * operations push their own step before they touch the list. Annotations are replaced by new
 * objects rather than altered, so lists held in the history keep their old content.
 */
#include "app/annotations/annotation_handles.h"
#include "app/annotations/annotations.h"
#include "app/capture/capture_session.h"

#include <algorithm>

namespace frambo {

namespace {

void requireAnnotation(const AnnotationPtr &a) {
  if (!a) throw StateError(QStringLiteral("CaptureSession: an annotation is required"));
}

}  // namespace

void CaptureSession::beginEdit() {
  // The step is made only when the gesture changes something, so a plain
  // click on a mark leaves the history, redo included, as it was.
  if (!_selected.empty()) editBase_ = _annotations;
}

// Does nothing once the saved list is used up, so a drag of thirty moves leaves one undo step.
// Redo is dropped here because the list now departs from what it would restore.
void CaptureSession::_openEditStep() {
  if (!editBase_) return;
  undoStack_.push_back(std::move(*editBase_));
  editBase_.reset();
  redoStack_.clear();
}

void CaptureSession::moveSelected(Offset delta) {
  if (_selected.empty()) return;
  _Batch batch(*this);
  // Works on a copy, so a move that changes nothing leaves both the list and the open gesture
  // untouched.
  AnnotationList next = _annotations;
  bool any = false;
  for (int i : _selected) {
    AnnotationPtr m = next[i]->moved(delta);
    if (m != next[i]) {
      next[i] = std::move(m);
      any = true;
    }
  }
  if (!any) return;
  _openEditStep();
  _annotations = std::move(next);
  batch.changed();
}

void CaptureSession::resizeSelected(int handle, Offset point, bool constrained) {
  const AnnotationPtr a = selected();
  if (!a) return;
  _Batch batch(*this);
  if (constrained) point = _constrainHandle(*a, handle, point);
  AnnotationPtr r = a->withHandle(handle, point);
  if (r == a) return;
  _openEditStep();
  _annotations[_selected.front()] = r;
  // A corner drag that scales a text or a badge makes that size its tool's.
  if (!(r->style() == a->style())) _remember(a->tool(), r->style());
  batch.changed();
}

Offset CaptureSession::_constrainHandle(const Annotation &a, int handle, Offset point) const {
  switch (a.tool()) {
    case Tool::rect:
    case Tool::ellipse:
    case Tool::mask:
    case Tool::cross:
    case Tool::check: {
      // Even handles are corners and odd ones edges, which are not constrained. The opposite
      // corner stays fixed: handle 2 is squared against 6, and 6 against (6 + 4) % 8 = 2.
      if (handle < 0 || handle > 7 || handle % 2 == 1) return point;
      const auto h = rectHandles(static_cast<const BoxAnnotation &>(a).rect());
      return squareCorner(h[(handle + 4) % 8], point);
    }
    case Tool::polyline: {
      const PointList &pts = static_cast<const PolylineAnnotation &>(a).points();
      if (pts.size() < 2 || handle < 0 || std::size_t(handle) >= pts.size()) return point;
      // A vertex snaps against the one before it; the first has none and uses the second.
      return snapAngle(handle == 0 ? pts[1] : pts[handle - 1], point);
    }
    case Tool::line:
    case Tool::arrow: {
      const auto &s = static_cast<const SegmentAnnotation &>(a);
      if (handle == 0) return snapAngle(s.end(), point);
      if (handle == 1) return snapAngle(s.start(), point);
      return point;
    }
    default: return point;
  }
}

void CaptureSession::addAnnotation(AnnotationPtr annotation) {
  // Checked before the undo step is pushed, so a null annotation throws with list and history
  // unchanged.
  requireAnnotation(annotation);
  _Batch batch(*this);
  _pushUndo();
  _annotations.push_back(std::move(annotation));
  _selectLast();
  batch.changed();
}

void CaptureSession::replaceAt(int index, AnnotationPtr annotation) {
  if (!_validIndex(index)) return;
  requireAnnotation(annotation);
  _Batch batch(*this);
  _pushUndo();
  _annotations[index] = std::move(annotation);
  _selected = {index};
  batch.changed();
}

void CaptureSession::deleteAt(int index) {
  if (!_validIndex(index)) return;
  _Batch batch(*this);
  // Replaces the current selection, so only this annotation is deleted.
  _selected = {index};
  deleteSelected();
}

void CaptureSession::deleteSelected() {
  if (_selected.empty()) return;
  _Batch batch(*this);
  _pushUndo();
  // Erases from the back so that the remaining indices stay valid: for {1, 3}, 3 goes first and 1
  // still points at its item. This relies on _selected being in ascending order.
  for (auto it = _selected.rbegin(); it != _selected.rend(); ++it) _annotations.erase(_annotations.begin() + *it);
  _selected.clear();
  _renumber();
  // With nothing left to select, the select tool gives way to the last
  // drawing tool.
  if (_annotations.empty() && tool_ == Tool::none && lastTool_ != Tool::none) tool_ = lastTool_;
  batch.changed();
}

// Numbers badges by their order in the list, closing gaps: after 2 is deleted from 1, 2, 3, the
// old 3 becomes 2.
void CaptureSession::_renumber() {
  std::int64_t count = 0;
  for (AnnotationPtr &a : _annotations) {
    if (a->tool() != Tool::number) continue;
    a = static_cast<const NumberAnnotation &>(*a).withNumber(++count);
  }
}

void CaptureSession::duplicateSelected() {
  if (_selected.empty()) return;
  _Batch batch(*this);
  _pushUndo();
  // Copied badges continue the count: with three in the list, the copies become 4 and 5.
  std::int64_t nextNumber =
      std::count_if(_annotations.begin(), _annotations.end(), [](const AnnotationPtr &a) {
        return a->tool() == Tool::number;
      }) + 1;
  AnnotationList copies;
  copies.reserve(_selected.size());
  for (int i : _selected) {
    AnnotationPtr copy = _annotations[i]->moved({12, 12});
    if (copy->tool() == Tool::number)
      copy = static_cast<const NumberAnnotation &>(*copy).withNumber(nextNumber++);
    copies.push_back(std::move(copy));
  }
  const int first = int(_annotations.size());
  _annotations.insert(_annotations.end(), copies.begin(), copies.end());
  _selected.resize(copies.size());
  // The selection moves to the copies, which sit at the end: duplicating two of five annotations
  // selects 5 and 6.
  for (std::size_t k = 0; k < copies.size(); ++k) _selected[k] = first + int(k);
  batch.changed();
}

}  // namespace frambo
