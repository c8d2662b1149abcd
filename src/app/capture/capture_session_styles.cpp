/*
 * Decides which style the style panel shows and where an edit of it goes. A lead mark chosen from
 * the selection supplies the style; without one, the current tool does. An edit with marks
 * selected replaces those marks as one undo step, then remembers each new style for its tool; with
 * nothing selected it only updates the remembered style. Remembering also reports the style
 * through the callback.
 */
#include "app/capture/capture_session.h"

namespace frambo {

namespace {

// The fields in which `to` differs from `from`, as changes to apply to
// another style.
ToolStyleChanges changesBetween(const ToolStyle &from, const ToolStyle &to) {
  ToolStyleChanges c;
  // A field that is equal in both styles is left unassigned in the result.
  auto diff = [](auto &field, const auto &a, const auto &b) {
    if (!(a == b)) field = b;
  };
  diff(c.color, from.color(), to.color());
  diff(c.width, from.width(), to.width());
  diff(c.line, from.line(), to.line());
  diff(c.heads, from.heads(), to.heads());
  diff(c.frame, from.frame(), to.frame());
  diff(c.tail, from.tail(), to.tail());
  diff(c.fontSize, from.fontSize(), to.fontSize());
  diff(c.bold, from.bold(), to.bold());
  diff(c.italic, from.italic(), to.italic());
  diff(c.underline, from.underline(), to.underline());
  diff(c.strike, from.strike(), to.strike());
  diff(c.box, from.box(), to.box());
  diff(c.fill, from.fill(), to.fill());
  diff(c.pixelBlock, from.pixelBlock(), to.pixelBlock());
  diff(c.opacity, from.opacity(), to.opacity());
  diff(c.look, from.look(), to.look());
  diff(c.caption, from.caption(), to.caption());
  diff(c.ink, from.ink(), to.ink());
  return c;
}

}  // namespace

ToolStyle CaptureSession::styleOf(Tool tool) const {
  const auto it = styles_.find(tool);
  return it != styles_.end() ? it->second : ToolStyle::defaultFor(tool);
}

void CaptureSession::_remember(Tool tool, const ToolStyle &style) {
  const auto it = styles_.find(tool);
  // Setting an identical style again stops here, so the callback is not called for it. A tool with
  // no entry yet is stored and reported even if the style equals its default.
  if (it != styles_.end() && it->second == style) return;
  styles_.insert_or_assign(tool, style);
  if (callbacks_.onStyleChanged) callbacks_.onStyleChanged(tool, style);
}

// The first mark in index order that is not a mask leads; a mask leads only when it is the sole
// selection. Masks at 0 and 1 with another kind of mark at 2 give 2, while the two masks alone
// give none.
AnnotationPtr CaptureSession::_styleLead() const {
  for (int i : _selected)
    if (_annotations[i]->tool() != Tool::mask) return _annotations[i];
  return _selected.size() == 1 ? _annotations[_selected.front()] : nullptr;
}

std::optional<Tool> CaptureSession::styleTarget() const {
  const AnnotationPtr lead = _styleLead();
  const Tool t = lead ? lead->tool() : tool_;
  return t == Tool::none ? std::nullopt : std::optional(t);
}

ToolStyle CaptureSession::currentStyle() const {
  if (const AnnotationPtr lead = _styleLead()) return lead->style();
  return styleOf(styleTarget().value_or(tool_));
}

void CaptureSession::setStyle(const ToolStyle &style) {
  _Batch batch(*this);
  if (_selected.empty()) {
    const std::optional<Tool> target = styleTarget();
    if (!target) return;
    const auto before = styles_.find(*target);
    // Compared before _remember() overwrites the entry; afterwards the two would always match.
    const bool same = before != styles_.end() && before->second == style;
    _remember(*target, style);
    if (!same) batch.changed();
    return;
  }

  // The panel edits the lead's style. Marks of the lead's tool take it
  // whole; marks of other tools take only the fields this change altered,
  // so that a colour change does not reset a mask's look.
  const AnnotationPtr lead = _styleLead();
  const Tool leadTool = lead ? lead->tool() : tool_;
  // Taken before any mark is replaced, because currentStyle() reads the lead mark itself.
  const ToolStyleChanges altered = changesBetween(currentStyle(), style);

  std::vector<std::pair<int, AnnotationPtr>> restyled;
  for (int i : _selected) {
    const AnnotationPtr &a = _annotations[i];
    const ToolStyle next = a->tool() == leadTool ? style : a->style().copyWith(altered);
    AnnotationPtr r = a->withStyle(next);
    // Compares pointers, not styles: a mark counts as restyled when withStyle() returns a
    // different object.
    if (r != a) restyled.emplace_back(i, std::move(r));
  }
  if (restyled.empty()) return;

  // Must come after the empty check, since it clears the redo list, and before the replacement,
  // since it saves the list as it stands.
  _pushUndo();
  for (auto &[i, r] : restyled) _annotations[i] = r;
  // Runs in index order, so among several marks of one tool the last one's style is kept.
  for (const auto &[i, r] : restyled) _remember(r->tool(), r->style());
  batch.changed();
}

}  // namespace frambo
