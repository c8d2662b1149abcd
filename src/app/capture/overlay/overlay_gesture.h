#pragma once

#include "toolkit/core/geometry.h"

#include <variant>

namespace frambo {

// What the overlay's pointer is doing: one kind per gesture, each holding
// only the state it needs. A press starts a gesture, the moves drag it and
// the release ends it; two-click drawing lasts from one release to the next
// press.
namespace gesture {

// No press is in progress.
struct Idle {};
// Dragging out the capture area: every press before the area is frozen, and
// a press outside the area, which stays a click (one that asks to cancel)
// until the pointer travels dragThreshold.
struct PickArea {
  Offset start;
  bool outsideClick = false;
};
// Dragging a handle of the capture area.
struct ReshapeArea {
  int handle = -1;
  Rect startArea;
};
// Drawing a new mark: the session's draft follows the pointer.
struct Draw {};
// Between the clicks of two-click drawing: the draft's end follows the
// pointer, and the next press commits it.
struct TwoClickDraw {};
// Moving the selected marks; `applied` is the part of the offset from
// `origin` already moved.
struct MoveMarks {
  Offset origin;
  Offset applied;
};
// Dragging a handle of the selected mark.
struct ReshapeMark {
  int handle = -1;
};
// A rectangle that selects the marks inside it, added to the selection
// when `additive`.
struct Marquee {
  Offset start;
  bool additive = false;
};
// The text tool's box; a click places the text at the point instead.
struct TextBox {
  Offset start;
};
// A Shift press on a mark: a click toggles its selection; a drag moves the
// marks (when it was selected) or draws a constrained shape over it.
struct ShiftPick {
  Offset start;
  int index = -1;
  bool wasSelected = false;
};

}  // namespace gesture

using OverlayGesture = std::variant<gesture::Idle, gesture::PickArea, gesture::ReshapeArea, gesture::Draw,
                                    gesture::TwoClickDraw, gesture::MoveMarks, gesture::ReshapeMark,
                                    gesture::Marquee, gesture::TextBox, gesture::ShiftPick>;

}  // namespace frambo
