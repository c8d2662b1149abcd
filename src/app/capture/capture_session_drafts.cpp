/*
 * Turns pointer input into annotations through a single draft that is replaced, not edited, as the
 * pointer moves. Dragged shapes go from beginDraft() through updateDraft() to commitDraft(), which
 * keeps them only if they are large enough. A polyline grows click by click in addPolylineVertex()
 * and ends in finishPolyline(), so commitDraft() and cancelDraft() leave it alone. While it is a
 * draft, its last point follows the pointer and is not yet a placed vertex. Committing pushes an
 * undo step, appends to the list and selects the new annotation.
 */
#include "app/annotations/annotation_handles.h"
#include "app/annotations/annotations.h"
#include "app/capture/capture_session.h"

#include <algorithm>

namespace frambo {

namespace {

// Starts each shape with no extent at the press point. The result is null for tools that have no
// drag draft.
AnnotationPtr newDraft(Tool tool, Offset p, const ToolStyle &style) {
  const Rect empty(p.dx, p.dy, p.dx, p.dy);
  switch (tool) {
    case Tool::arrow: return std::make_shared<ArrowAnnotation>(p, p, style);
    case Tool::line: return std::make_shared<LineAnnotation>(p, p, style);
    case Tool::rect: return std::make_shared<RectAnnotation>(empty, style);
    case Tool::ellipse: return std::make_shared<EllipseAnnotation>(empty, style);
    case Tool::mask: return std::make_shared<MaskAnnotation>(empty, style);
    case Tool::cross:
    case Tool::check: return std::make_shared<MarkAnnotation>(tool, empty, style);
    case Tool::marker: return std::make_shared<MarkerAnnotation>(PointList{p}, style);
    default: return nullptr;
  }
}

qsizetype countNumbers(const AnnotationList &list) {
  return std::count_if(list.begin(), list.end(), [](const AnnotationPtr &a) { return a->tool() == Tool::number; });
}

}  // namespace

void CaptureSession::beginDraft(Offset point) {
  _Batch batch(*this);
  // The selection goes even when the tool then starts no draft; the early returns below still
  // notify through the batch.
  if (!_selected.empty()) {
    _selected.clear();
    batch.changed();
  }
  dragOrigin_ = point;
  switch (tool_) {
    case Tool::none:
    case Tool::text:
    case Tool::polyline: return;
    // A badge needs no drag: it joins the list at once, numbered one above the badges already
    // there, so with two present it becomes 3.
    case Tool::number: {
      _pushUndo();
      _annotations.push_back(
          std::make_shared<NumberAnnotation>(point, countNumbers(_annotations) + 1, styleOf(Tool::number)));
      _selectLast();
      break;
    }
    default: draft_ = newDraft(tool_, point, styleOf(tool_)); break;
  }
  batch.changed();
}

void CaptureSession::updateDraft(Offset point, bool constrained) {
  if (!draft_) return;
  _Batch batch(*this);
  const Offset o = dragOrigin_;
  AnnotationPtr next;
  switch (draft_->tool()) {
    case Tool::rect:
    case Tool::ellipse:
    case Tool::mask:
    case Tool::cross:
    case Tool::check:
      next = static_cast<const BoxAnnotation &>(*draft_).withCorners(o, constrained ? squareCorner(o, point) : point);
      break;
    case Tool::marker: next = static_cast<const MarkerAnnotation &>(*draft_).withPoint(point); break;
    case Tool::polyline: {
      const auto &poly = static_cast<const PolylineAnnotation &>(*draft_);
      const PointList &pts = poly.points();
      // Snaps against the vertex before the moving point: with points a, b and the moving one,
      // that is b. A draft with a single point has nothing to snap to.
      const Offset p = constrained && pts.size() > 1 ? snapAngle(pts[pts.size() - 2], point) : point;
      next = poly.withLast(p);
      break;
    }
    case Tool::line: next = draft_->withHandle(1, constrained ? snapAngle(o, point) : point); break;
    // Shift does not bend an arrow while it is drawn; its handles snap later.
    case Tool::arrow: next = draft_->withHandle(1, point); break;
    default: return;
  }
  // The same pointer back means the shape did not change, so there is nothing to notify.
  if (next == draft_) return;
  draft_ = std::move(next);
  batch.changed();
}

void CaptureSession::commitDraft() {
  if (_polylineDraft()) return;
  _Batch batch(*this);
  // The draft is taken out first, so one that is too small disappears as well. That is still a
  // visible change and is notified, but it adds no undo step.
  AnnotationPtr old = std::move(draft_);
  draft_.reset();
  if (!old) return;
  if (_isMeaningful(*old)) {
    _pushUndo();
    _annotations.push_back(std::move(old));
    _selectLast();
  }
  batch.changed();
}

// Filters out shapes left by a click or a slight slip of the pointer. A segment from (0, 0) to (2,
// 3) is about 3.6 long and fails, while one to (3, 3) is about 4.2 and passes.
bool CaptureSession::_isMeaningful(const Annotation &a) const {
  switch (a.tool()) {
    case Tool::arrow:
    case Tool::line: {
      const auto &s = static_cast<const SegmentAnnotation &>(a);
      return (s.end() - s.start()).distance() >= 4;
    }
    case Tool::rect: {
      const Rect &r = static_cast<const BoxAnnotation &>(a).rect();
      // One long side is enough here, so a flat 40 by 0 rect is kept; the box shapes below need
      // both sides.
      return r.width() >= 3 || r.height() >= 3;
    }
    case Tool::ellipse:
    case Tool::mask:
    case Tool::cross:
    case Tool::check: {
      const Rect &r = static_cast<const BoxAnnotation &>(a).rect();
      return r.width() >= 3 && r.height() >= 3;
    }
    case Tool::polyline: return static_cast<const PolylineAnnotation &>(a).points().size() >= 2;
    case Tool::marker: {
      const auto &m = static_cast<const MarkerAnnotation &>(a);
      // Half the stroke width comes off each side before measuring, so a thick pen does not pass
      // by its width alone: bounds 14 long at width 12 leave 2, which is too short.
      return m.points().size() >= 2 && m.bounds().deflate(m.style().width() / 2).longestSide() >= 4;
    }
    default: return true;  // badges and texts are never drafts
  }
}

bool CaptureSession::draftIsMeaningful() const { return draft_ && _isMeaningful(*draft_); }

void CaptureSession::cancelDraft() {
  if (!draft_ || _polylineDraft()) return;
  _Batch batch(*this);
  draft_.reset();
  batch.changed();
}

std::shared_ptr<const PolylineAnnotation> CaptureSession::_polylineDraft() const {
  if (!draft_ || draft_->tool() != Tool::polyline) return nullptr;
  return std::static_pointer_cast<const PolylineAnnotation>(draft_);
}

std::shared_ptr<const PolylineAnnotation> CaptureSession::_polylineFixed() const {
  const auto poly = _polylineDraft();
  return poly ? poly->withoutLast() : nullptr;
}

std::optional<Offset> CaptureSession::polylineStart() const {
  const auto poly = _polylineDraft();
  if (!poly || poly->points().empty()) return std::nullopt;
  return poly->points().front();
}

bool CaptureSession::polylineCanClose() const {
  const auto fixed = _polylineFixed();
  // Closing takes at least three placed vertices; the moving point is not counted.
  return fixed && fixed->points().size() > 2;
}

void CaptureSession::addPolylineVertex(Offset point) {
  _Batch batch(*this);
  if (const auto poly = _polylineDraft()) {
    // A click within 8 of the first vertex closes the shape instead of adding a vertex. The moving
    // point is dropped, so a, b, c and the pointer become a closed a, b, c.
    if (polylineCanClose() && (point - poly->points().front()).distance() <= 8) {
      _commitPolyline(poly->withoutLast()->withClosed());
      return;
    }
    // Pins the moving point to the click, then adds a new moving point on top of it: a and the
    // pointer become a, b, b.
    draft_ = poly->withLast(point)->withVertex(point);
  } else {
    _selected.clear();
    dragOrigin_ = point;
    // The point is there twice: the first is the placed vertex, the second follows the pointer.
    draft_ = std::make_shared<PolylineAnnotation>(PointList{point, point}, false, styleOf(Tool::polyline));
  }
  batch.changed();
}

void CaptureSession::finishPolyline() {
  const auto poly = _polylineDraft();
  if (!poly) return;
  _Batch batch(*this);
  auto p = poly->withoutLast();
  const PointList &pts = p->points();
  // A double click adds a vertex on top of the last one; drop that stub.
  if (pts.size() >= 2 && (pts.back() - pts[pts.size() - 2]).distance() < 6) p = p->withoutLast();
  if (p->points().size() >= 2) {
    _commitPolyline(std::move(p));
    return;
  }
  // A single vertex is no line, so the draft goes without touching the history.
  draft_.reset();
  batch.changed();
}

void CaptureSession::_commitPolyline(std::shared_ptr<const PolylineAnnotation> polyline) {
  _Batch batch(*this);
  draft_.reset();
  _pushUndo();
  _annotations.push_back(std::move(polyline));
  _selectLast();
  batch.changed();
}

void CaptureSession::cancelPolyline() {
  if (!_polylineDraft()) return;
  _Batch batch(*this);
  draft_.reset();
  batch.changed();
}

}  // namespace frambo
