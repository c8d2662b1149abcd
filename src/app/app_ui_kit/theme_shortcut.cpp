/*
 * Accepts a first press of Z held with exactly Ctrl and Shift; modifiers outside the mask, such as
 * the keypad flag, do not matter.
 */
#include "app/app_ui_kit/theme_shortcut.h"

#include <QKeyEvent>

namespace frambo {

bool isThemeToggleShortcut(const QKeyEvent &event) {
  if (event.type() != QEvent::KeyPress || event.isAutoRepeat() || event.key() != Qt::Key_Z) return false;
  const Qt::KeyboardModifiers m = event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier |
                                                       Qt::AltModifier);
  return m == (Qt::ControlModifier | Qt::ShiftModifier);
}

}  // namespace frambo
