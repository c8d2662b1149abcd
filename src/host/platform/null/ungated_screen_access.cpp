/*
 * Answers whether window titles can be read from the current window list, turning a verdict of
 * false into no answer.
 */
#include "host/platform/null/ungated_screen_access.h"

#include "host/screen_permission.h"

#include <QCoreApplication>

namespace frambo {

std::optional<bool> UngatedScreenAccess::windowNamesVisible() {
  const std::optional<bool> visible =
      frambo::windowNamesVisible(windows_->windows(), QCoreApplication::applicationPid());
  if (visible == false) return std::nullopt;
  return visible;
}

}  // namespace frambo
