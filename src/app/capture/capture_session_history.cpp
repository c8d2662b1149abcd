#include "app/capture/capture_session.h"

#include <algorithm>

namespace frambo {

// History entries copy the list of references only; the annotations are
// shared, immutable values.
void CaptureSession::_pushUndo() {
  editBase_.reset();
  undoStack_.push_back(_annotations);
  redoStack_.clear();
}

void CaptureSession::_restore(AnnotationList list) {
  editBase_.reset();
  _annotations = std::move(list);
  _selected.clear();
}

void CaptureSession::undo() {
  _Batch batch(*this);
  if (draft_) {
    draft_.reset();
  } else if (!undoStack_.empty()) {
    redoStack_.push_back(_annotations);
    AnnotationList previous = std::move(undoStack_.back());
    undoStack_.pop_back();
    _restore(std::move(previous));
  } else {
    return;
  }
  batch.changed();
}

void CaptureSession::redo() {
  if (redoStack_.empty()) return;
  _Batch batch(*this);
  undoStack_.push_back(_annotations);
  AnnotationList next = std::move(redoStack_.back());
  redoStack_.pop_back();
  _restore(std::move(next));
  batch.changed();
}

void CaptureSession::restoreAnnotations(AnnotationList list) {
  _Batch batch(*this);
  // A stored list may hold nothing usable at some position; skip it rather
  // than keep a hole that every later operation would trip over.
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  const bool hadAny = _clearAnnotations();
  if (!hadAny && list.empty()) return;
  _annotations = std::move(list);
  batch.changed();
}

}  // namespace frambo
