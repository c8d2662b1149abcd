#pragma once

#include "app/annotations/tool.h"

#include <QChar>
#include <optional>
#include <span>

namespace frambo {

// A tool's letter, bound to the key's position (its USB HID usage), so the
// V position picks the select tool on any layout.
struct ToolLetter {
  Tool tool;
  quint32 usbHid;
  QChar letter;
};

// In the toolbar's order: select V, arrow A, line L, polyline P, rect R,
// ellipse O, cross C, check K, text T, number N, marker M, mask E.
std::span<const ToolLetter> toolLetters();

// The tool of a physical key, or none.
std::optional<Tool> toolForKey(quint32 usbHid);
// The letter shown beside a tool's title; null for a tool without one.
QChar toolLetterOf(Tool tool);

}  // namespace frambo
