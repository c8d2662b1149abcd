#pragma once

#include <QString>

namespace frambo {

// The overlay's own keys as its tooltips, context menu and close sheet
// name them. The Command shortcuts are Ctrl (Super works too, where the
// desktop passes it on); Delete and Backspace both delete.
namespace overlay_keys {

QString copy();       // Ctrl+C
QString save();       // Ctrl+S
QString share();      // Ctrl+Shift+S
QString shelve();     // Ctrl+Shift+D
QString duplicate();  // Ctrl+D
QString remove();     // Delete
QString finish();     // Enter
QString cancel();     // Esc
// The word of the pick modifier ("Ctrl" in "Ctrl+click with any tool").
QString pickModifier();

}  // namespace overlay_keys
}  // namespace frambo
