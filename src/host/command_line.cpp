/*
 * Turns an argument list into one CommandLine and prints nothing: help, version and error text
 * come back in its text field. A single table pairs each AppCommand with its words, and both the
 * parser and the socket's encoding and decoding read it, so a typed capture and a forwarded one
 * share one spelling. Options are checked before words, so a bad option is reported ahead of a bad
 * command.
 */
#include "host/command_line.h"

#include <QCommandLineParser>

#ifndef FRAMBO_BUILD_NUMBER
// Must be a string literal, because versionLine() pastes it into QStringLiteral. FRAMBO_VERSION
// gets no such default here.
#define FRAMBO_BUILD_NUMBER "34"
#endif

namespace frambo {

namespace {

// Each word is both what a user types, its parts joined by one space, and what the socket carries,
// so a changed word is no longer understood by a running copy built with the old one. For a
// command without a row commandWord() returns an empty array.
constexpr struct {
  AppCommand command;
  const char *word;
} kCommands[] = {
    {AppCommand::captureArea, "capture area"},     {AppCommand::captureWindow, "capture window"},
    {AppCommand::captureScreen, "capture screen"}, {AppCommand::captureShare, "capture share"},
    {AppCommand::settings, "settings"},
};

constexpr char kCommandsHelp[] =
    "\n"
    "Commands:\n"
    "  capture area     Select an area of the screen to capture\n"
    "  capture window   Capture the window in front\n"
    "  capture screen   Capture the whole screen\n"
    "  capture share    Select an area and share it\n"
    "  settings         Show the settings window\n"
    "\n"
    "A command goes to the copy of Frambo that already runs for this user and\n"
    "session; when none runs, this one starts in the tray and carries it out.\n";

// An argument as a message shows it: a typo stays readable, while a huge
// argument or one with terminal control bytes (escape, bell) reaches the
// terminal neither whole nor raw.
constexpr qsizetype kShownArgument = 40;
// Goes by code points, so a surrogate pair is never split. An escape byte becomes the four
// characters \x1b and counts as four towards the limit. Forty plain letters are shown whole; with
// forty-one, the first forty are followed by the dots.
QString shown(const QString &argument) {
  QString out;
  for (const char32_t c : argument.toUcs4()) {
    const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0);
    const QString piece = control ? QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'))
                                  : QString::fromUcs4(&c, 1);
    if (out.size() + piece.size() > kShownArgument) return out + QStringLiteral("...");
    out += piece;
  }
  return out;
}

CommandLine failure(const QString &message) {
  return {.action = CommandLine::Action::error,
          .text = QStringLiteral("frambo: %1\nTry 'frambo --help' for more information.\n").arg(message)};
}

}  // namespace

QString versionLine() {
  return QStringLiteral("Frambo %1 (%2)").arg(QStringLiteral(FRAMBO_VERSION), QStringLiteral(FRAMBO_BUILD_NUMBER));
}

QByteArray commandWord(AppCommand command) {
  for (const auto &c : kCommands)
    if (c.command == command) return c.word;
  return {};
}

// The match is exact, case and spacing included; anything else gives nullopt, never a default
// command.
std::optional<AppCommand> commandFromWord(const QByteArray &word) {
  for (const auto &c : kCommands)
    if (word == c.word) return c.command;
  return std::nullopt;
}

// Uses parse(), not process(), which would need an application object and would print and exit on
// its own. For the same reason help and version are ordinary options, answered further down.
CommandLine parseCommandLine(const QStringList &arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Screenshots and mark-up from the tray."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the version and exit."));
  const QCommandLineOption autostart(QStringLiteral("autostart"),
                                     QStringLiteral("Start in the tray without showing the settings window (the login item's start)."));
  parser.addOption(help);
  parser.addOption(version);
  parser.addOption(autostart);
  parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("capture area|window|screen|share, or settings"),
                               QStringLiteral("[command]"));
  // The parser reads arguments from index 1 on.
  if (!parser.parse(QStringList{QStringLiteral("frambo")} + arguments)) {
    const QStringList unknown = parser.unknownOptionNames();
    // The parser's own text names every unknown option as it came.
    return failure(unknown.isEmpty() ? parser.errorText()
                                     : QStringLiteral("unknown option '%1'").arg(shown(unknown.first())));
  }
  // An answer takes no words: "--version capture area" is a mistake too.
  const QStringList words = parser.positionalArguments();
  const bool answer = parser.isSet(help) || parser.isSet(version);
  if (answer && !words.isEmpty()) {
    // With both options given, help is the one named, in step with the order in which they are
    // answered below.
    return failure(QStringLiteral("%1 takes no arguments")
                       .arg(parser.isSet(help) ? QLatin1String("--help") : QLatin1String("--version")));
  }
  if (parser.isSet(help)) {
    // The parser names the program from the application object, which does
    // not exist yet: the usage line says what a user types.
    QString text = parser.helpText();
    const QLatin1String usage("Usage: ");
    const qsizetype end = text.indexOf(QLatin1String(" [options]"));
    // Replaces what lies between "Usage: " and the first " [options]". Help text of another shape,
    // such as a translated one, is left as it is.
    if (text.startsWith(usage) && end > usage.size()) text.replace(usage.size(), end - usage.size(), QLatin1String("frambo"));
    return {.action = CommandLine::Action::help, .text = text + QLatin1String(kCommandsHelp)};
  }
  if (parser.isSet(version)) return {.action = CommandLine::Action::version, .text = versionLine() + u'\n'};

  // The flag and a command may come together: "--autostart capture area" sets both. Without words,
  // command stays empty and this is a plain start.
  CommandLine line{.autostart = parser.isSet(autostart)};
  if (words.isEmpty()) return line;
  if (words.first() == QLatin1String("settings") && words.size() == 1) {
    line.command = AppCommand::settings;
  } else if (words.first() == QLatin1String("capture")) {
    if (words.size() != 2) return failure(QStringLiteral("'capture' needs one of: area, window, screen, share"));
    // "capture" and "area" are looked up as "capture area". The prefix keeps the table's other row
    // out of reach: "capture settings" matches nothing.
    line.command = commandFromWord(("capture " + words.at(1)).toUtf8());
    if (!line.command) {
      return failure(QStringLiteral("unknown capture '%1' (area, window, screen or share)").arg(shown(words.at(1))));
    }
  } else if (words.first() == QLatin1String("settings")) {
    // Reached only when more words follow, since a lone "settings" was taken by the first branch.
    return failure(QStringLiteral("'settings' takes no arguments"));
  } else {
    return failure(QStringLiteral("unknown command '%1'").arg(shown(words.first())));
  }
  return line;
}

}  // namespace frambo
