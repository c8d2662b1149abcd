#pragma once

#include "app/annotations/tool.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace frambo {

// The toolbar's order of drawing tools, stored as a list of tool names, and
// its split into a visible group and a hidden group behind "more". Every
// operation takes the stored list and returns a new one; none changes the
// visible count.
namespace ToolLayout {

// Every tool but `none`, in declaration order.
const std::vector<Tool> &drawingTools();

// Each drawing tool once: the known names in their stored order (the legacy
// "pixelate", "sticker" and "eraser" read as mask; unknown names and
// repeats are skipped), then the missing tools in default order.
std::vector<Tool> orderedTools(const QStringList &names);

// Hidden first, then visible. A count below 1, or not below the number of
// tools, shows them all.
struct Split {
  std::vector<Tool> hidden;
  std::vector<Tool> visible;
};
Split splitTools(const QStringList &names, qint64 visibleCount);

// The order after a visible tool was dropped on "more": it becomes the first
// hidden tool and the first hidden one moves up. A hidden tool stays put.
QStringList moveToHidden(const QStringList &names, Tool tool, qint64 visibleCount);

// The order after `tool` was dropped on `target`: it takes the target's place.
QStringList moveTool(const QStringList &names, Tool tool, Tool target);

// The names of the visible tools, then those of the hidden ones.
QStringList mergeOrder(const std::vector<Tool> &visible, const std::vector<Tool> &hidden);

QStringList namesOf(const std::vector<Tool> &tools);

}  // namespace ToolLayout

}  // namespace frambo
