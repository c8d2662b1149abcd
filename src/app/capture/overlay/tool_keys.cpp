/*
 * One constant table pairs each tool with a key position and a letter, and both lookups scan it,
 * so a tool added there is found either way.
 */
#include "app/capture/overlay/tool_keys.h"

#include "toolkit/keys/key_table.h"

#include <array>

namespace frambo {

namespace {

// Letters a..z are usages 0x04..0x1D of the keyboard page.
constexpr ToolLetter letter(Tool tool, char c) {
  // Takes capitals only: 'V' is 21 past 'A', so it becomes 0x04 + 21 = 0x19.
  return {tool, hidKeyboardUsage(quint16(0x04 + (c - 'A'))), QChar(c)};
}

// The order is visible to callers, because toolLetters() hands out this array itself.
constexpr std::array<ToolLetter, 12> kLetters = {
    letter(Tool::none, 'V'),    letter(Tool::arrow, 'A'),  letter(Tool::line, 'L'),   letter(Tool::polyline, 'P'),
    letter(Tool::rect, 'R'),    letter(Tool::ellipse, 'O'), letter(Tool::cross, 'C'), letter(Tool::check, 'K'),
    letter(Tool::text, 'T'),    letter(Tool::number, 'N'), letter(Tool::marker, 'M'), letter(Tool::mask, 'E'),
};

}  // namespace

std::span<const ToolLetter> toolLetters() { return kLetters; }

std::optional<Tool> toolForKey(quint32 usbHid) {
  for (const ToolLetter &l : kLetters) {
    if (l.usbHid == usbHid) return l.tool;
  }
  return std::nullopt;
}

QChar toolLetterOf(Tool tool) {
  for (const ToolLetter &l : kLetters) {
    if (l.tool == tool) return l.letter;
  }
  return {};
}

}  // namespace frambo
