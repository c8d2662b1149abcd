/*
 * Keeps the selection as a sorted list of unique indices into the annotation list and answers hit
 * tests against the marks. Lookups use binary search, so code that fills the list must keep that
 * order. The indices hold only for the current list, which is why restoring another list clears
 * them. Changes are made inside a batch that is marked as changed only once the selection has been
 * altered.
 */
#include "app/capture/capture_session.h"

#include <algorithm>

namespace frambo {

// Two or more selected marks give no index, just like an empty selection.
std::optional<int> CaptureSession::selectedIndex() const {
  return _selected.size() == 1 ? std::optional(_selected.front()) : std::nullopt;
}

AnnotationPtr CaptureSession::selected() const {
  const auto index = selectedIndex();
  return index ? _annotations[*index] : nullptr;
}

bool CaptureSession::isSelected(int index) const {
  return std::binary_search(_selected.begin(), _selected.end(), index);
}

void CaptureSession::select(std::optional<int> index) {
  _Batch batch(*this);
  // An index outside the list clears the selection, the same as passing none.
  if (!index || !_validIndex(*index)) {
    if (_selected.empty()) return;
    _selected.clear();
  } else {
    if (_selected.size() == 1 && _selected.front() == *index) return;
    _selected = {*index};
  }
  batch.changed();
}

void CaptureSession::toggleSelect(int index) {
  if (!_validIndex(index)) return;
  _Batch batch(*this);
  // One search gives both answers: whether the index is present and where to insert it. Toggling 3
  // in {1, 4} gives {1, 3, 4}.
  const auto at = std::lower_bound(_selected.begin(), _selected.end(), index);
  if (at != _selected.end() && *at == index)
    _selected.erase(at);
  else
    _selected.insert(at, index);
  batch.changed();
}

void CaptureSession::selectAll() {
  if (_annotations.empty()) return;
  _Batch batch(*this);
  std::vector<int> all(_annotations.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = int(i);
  if (all == _selected) return;
  _selected = std::move(all);
  batch.changed();
}

void CaptureSession::selectAllIn(const Rect &rect, bool adding) {
  _Batch batch(*this);
  std::vector<int> next = adding ? _selected : std::vector<int>{};
  for (std::size_t i = 0; i < _annotations.size(); ++i) {
    const Rect b = _annotations[i]->bounds();
    // Both corners must lie in the rectangle, so a mark that is only partly covered is not picked.
    if (rect.contains(b.topLeft()) && rect.contains(b.bottomRight())) next.push_back(int(i));
  }
  // When adding, found indices land behind the old ones: {2} plus hits 0 and 2 is {2, 0, 2}, which
  // becomes {0, 2}. The comparison below and the binary searches depend on this.
  std::sort(next.begin(), next.end());
  next.erase(std::unique(next.begin(), next.end()), next.end());
  if (next == _selected) return;
  _selected = std::move(next);
  batch.changed();
}

std::optional<int> CaptureSession::hitAnnotation(Offset point) const {
  // An outline anywhere in the stack wins over the inside of a mark above it.
  for (int i = int(_annotations.size()) - 1; i >= 0; --i)
    if (_annotations[i]->hitTest(point)) return i;
  for (int i = int(_annotations.size()) - 1; i >= 0; --i)
    if (_annotations[i]->hitTestInside(point)) return i;
  return std::nullopt;
}

bool CaptureSession::hitSelected(Offset point) const {
  return std::any_of(_selected.begin(), _selected.end(), [&](int i) {
    return _annotations[i]->hitTest(point) || _annotations[i]->hitTestInside(point);
  });
}

int CaptureSession::hitSelectedHandle(Offset point) const {
  const AnnotationPtr a = selected();
  if (!a) return -1;
  const std::vector<Offset> handles = a->handles();
  // The first handle within 8 units wins, in the order the mark lists them.
  for (std::size_t i = 0; i < handles.size(); ++i)
    if ((handles[i] - point).distance() <= 8) return int(i);
  return -1;
}

// Needs at least one annotation; an empty list would store the index -1.
void CaptureSession::_selectLast() { _selected = {int(_annotations.size()) - 1}; }

}  // namespace frambo
