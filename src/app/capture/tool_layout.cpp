/*
 * Turns a stored list of tool names into an order that holds each drawing tool once, and rewrites
 * that order when a tool moves. splitTools, moveToHidden and moveTool all start from orderedTools,
 * so stale, repeated or missing names are settled before any index is taken. The moving functions
 * go back to names through namesOf, and also return the completed order when there is nothing to
 * move.
 */
#include "app/capture/tool_layout.h"

#include <algorithm>
#include <optional>

namespace frambo::ToolLayout {

namespace {

std::optional<Tool> toolNamed(const QString &name) {
  if (name == QLatin1String("pixelate") || name == QLatin1String("sticker") || name == QLatin1String("eraser"))
    return Tool::mask;
  const QByteArray latin = name.toLatin1();
  const auto tool = enumFromName<Tool>(std::string_view(latin.constData(), std::size_t(latin.size())));
  // toLatin1 loses characters outside Latin-1, so the name must survive the round trip to count as
  // a match. "none" is refused because it is not a drawing tool.
  if (!tool || *tool == Tool::none || QString::fromLatin1(latin) != name) return std::nullopt;
  return tool;
}

std::optional<std::size_t> indexOf(const std::vector<Tool> &tools, Tool tool) {
  const auto it = std::find(tools.begin(), tools.end(), tool);
  if (it == tools.end()) return std::nullopt;
  return std::size_t(it - tools.begin());
}

}  // namespace

const std::vector<Tool> &drawingTools() {
  static const std::vector<Tool> tools = [] {
    std::vector<Tool> out;
    for (std::size_t i = 0; i < enumCount<Tool>(); ++i)
      if (enumAt<Tool>(i) != Tool::none) out.push_back(enumAt<Tool>(i));
    return out;
  }();
  return tools;
}

std::vector<Tool> orderedTools(const QStringList &names) {
  std::vector<Tool> out;
  for (const QString &name : names) {
    const auto tool = toolNamed(name);
    // Repeats are judged by tool, not by spelling: "pixelate", "mask" gives one mask, at the first
    // position.
    if (tool && !indexOf(out, *tool)) out.push_back(*tool);
  }
  for (const Tool tool : drawingTools())
    if (!indexOf(out, tool)) out.push_back(tool);
  return out;
}

QStringList namesOf(const std::vector<Tool> &tools) {
  QStringList out;
  out.reserve(qsizetype(tools.size()));
  for (const Tool tool : tools) out.push_back(enumNameString(tool));
  return out;
}

Split splitTools(const QStringList &names, qint64 visibleCount) {
  std::vector<Tool> ordered = orderedTools(names);
  // Checked before the iterator arithmetic below, which needs a count inside the list. The empty
  // first member is the hidden group.
  if (visibleCount < 1 || visibleCount >= qint64(ordered.size())) return {{}, std::move(ordered)};
  Split s;
  s.visible.assign(ordered.begin(), ordered.begin() + visibleCount);
  s.hidden.assign(ordered.begin() + visibleCount, ordered.end());
  return s;
}

QStringList moveToHidden(const QStringList &names, Tool tool, qint64 visibleCount) {
  std::vector<Tool> ordered = orderedTools(names);
  const auto i = indexOf(ordered, tool);
  if (!i || visibleCount < 1 || qint64(*i) >= visibleCount) return namesOf(ordered);
  ordered.erase(ordered.begin() + qsizetype(*i));
  // With a, b, c, d and a count of 2, moving a leaves b, c, d and inserts at 2: b, c, a, d. If
  // nothing is hidden, the limit puts the tool at the end.
  const auto at = std::min<std::size_t>(std::size_t(visibleCount), ordered.size());
  ordered.insert(ordered.begin() + qsizetype(at), tool);
  return namesOf(ordered);
}

QStringList moveTool(const QStringList &names, Tool tool, Tool target) {
  std::vector<Tool> ordered = orderedTools(names);
  const auto i = indexOf(ordered, tool), j = indexOf(ordered, target);
  if (!i || !j || *i == *j) return namesOf(ordered);
  ordered.erase(ordered.begin() + qsizetype(*i));
  // j was taken before the erase, so the tool ends at the target's old index: in a, b, c, d, a
  // dropped on c gives b, c, a, d, and d dropped on b gives a, d, b, c.
  ordered.insert(ordered.begin() + qsizetype(*j), tool);
  return namesOf(ordered);
}

QStringList mergeOrder(const std::vector<Tool> &visible, const std::vector<Tool> &hidden) {
  return namesOf(visible) + namesOf(hidden);
}

}  // namespace frambo::ToolLayout
