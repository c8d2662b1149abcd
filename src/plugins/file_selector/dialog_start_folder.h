#pragma once

#include <QString>
#include <optional>

namespace frambo {

// The folder a file dialog opens in: `preferred` (the last folder saved
// to) while it is still a folder, else the user's pictures folder where it
// exists, else home. A relative path counts as none: the dialog never
// starts in the working folder, which for a program started from a menu
// or at login is `/` or some other place the user cannot write to.
QString dialogStartFolder(const std::optional<QString> &preferred, const QString &pictures, const QString &home);
// The same with the session's own pictures folder (xdg-user-dir PICTURES)
// and home.
QString dialogStartFolder(const std::optional<QString> &preferred);

}  // namespace frambo
