#pragma once

#include "app/main.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace frambo {

// What the program was asked on its command line.
struct CommandLine {
  enum class Action { start, help, version, error };
  Action action = Action::start;
  bool autostart = false;
  // For a start: what the running copy (or this one) is to do.
  std::optional<AppCommand> command;
  // The help text, the version line or the error, each ending in a newline.
  QString text;
};

// `arguments` without the program's own name. Reads no environment and
// needs no application object: the forwarding path runs before one exists.
CommandLine parseCommandLine(const QStringList &arguments);

// "Frambo 1.2.0 (34)".
QString versionLine();

// A command as the running copy's socket carries it ("capture area").
QByteArray commandWord(AppCommand command);
std::optional<AppCommand> commandFromWord(const QByteArray &word);

}  // namespace frambo
