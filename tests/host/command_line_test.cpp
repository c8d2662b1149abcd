/*
 * Feeds argument lists, without the program's own name, to parseCommandLine and checks the action,
 * autostart flag, command and text that come back. A table covers which combinations start the
 * program, which are answered with help or version, and which are mistakes. The later tests hold
 * the wording and length of the text, then check that commandWord and commandFromWord undo each
 * other. No state is shared, so the tests can run in any order.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

namespace frambo {
namespace {

using Action = CommandLine::Action;

TEST(CommandLineParsing, CommandsOptionsAndMistakes) {
  const struct {
    QStringList arguments;
    Action action;
    // Expected false for help, version and error even when the option was given: {"-v",
    // "--autostart"} gives version with false.
    bool autostart;
    // Empty unless the action is start. {"capture", "area", "window"} must not keep captureArea
    // from its first two words.
    std::optional<AppCommand> command;
  } cases[] = {
      {{}, Action::start, false, std::nullopt},
      {{"--autostart"}, Action::start, true, std::nullopt},
      {{"capture", "area"}, Action::start, false, AppCommand::captureArea},
      {{"capture", "window"}, Action::start, false, AppCommand::captureWindow},
      {{"capture", "screen"}, Action::start, false, AppCommand::captureScreen},
      {{"capture", "share"}, Action::start, false, AppCommand::captureShare},
      {{"settings"}, Action::start, false, AppCommand::settings},
      {{"--autostart", "capture", "area"}, Action::start, true, AppCommand::captureArea},
      {{"--help"}, Action::help, false, std::nullopt},
      {{"-h"}, Action::help, false, std::nullopt},
      // An answer takes no words.
      {{"capture", "area", "--help"}, Action::error, false, std::nullopt},
      {{"--help", "settings"}, Action::error, false, std::nullopt},
      {{"--version", "extra"}, Action::error, false, std::nullopt},
      {{"--version", "capture", "area"}, Action::error, false, std::nullopt},
      {{"-v", "--autostart"}, Action::version, false, std::nullopt},
      {{"--version"}, Action::version, false, std::nullopt},
      {{"-v"}, Action::version, false, std::nullopt},
      {{"--bogus"}, Action::error, false, std::nullopt},
      {{"--autostart=1"}, Action::error, false, std::nullopt},
      {{"capture"}, Action::error, false, std::nullopt},
      {{"capture", "everything"}, Action::error, false, std::nullopt},
      {{"capture", "settings"}, Action::error, false, std::nullopt},
      {{"capture", "area", "window"}, Action::error, false, std::nullopt},
      {{"settings", "now"}, Action::error, false, std::nullopt},
      {{"area"}, Action::error, false, std::nullopt},
      {{"Capture", "area"}, Action::error, false, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action) << line.text.toStdString();
    EXPECT_EQ(line.autostart, c.autostart);
    EXPECT_EQ(line.command, c.command);
    // Help, version and error texts end their own last line. Start rows leave the text unchecked.
    if (c.action != Action::start) EXPECT_TRUE(line.text.endsWith(u'\n'));
    if (c.action == Action::error) EXPECT_TRUE(line.text.startsWith(QStringLiteral("frambo: ")));
  }
}

TEST(CommandLineParsing, AMistakeShowsTheArgumentShortAndWithoutControlBytes) {
  const QString huge(100'000, u'x');
  const QString escape = QStringLiteral("\x1b]0;owned\x07\x1b[2J");
  // Tries both bad arguments as command, as capture target and as option, since a message may
  // quote them from any of these places.
  for (const QStringList &arguments : {QStringList{huge}, QStringList{"capture", huge}, QStringList{"--" + huge},
                                       QStringList{"-" + huge}, QStringList{escape}, QStringList{"capture", escape},
                                       QStringList{"--" + escape}}) {
    const CommandLine line = parseCommandLine(arguments);
    SCOPED_TRACE(line.text.left(200).toStdString());
    EXPECT_EQ(line.action, Action::error);
    EXPECT_LT(line.text.size(), 200);
    for (const QChar c : line.text) EXPECT_TRUE(c == u'\n' || c.unicode() >= 0x20) << "a control byte reaches the terminal";
  }
  // Each control character becomes a visible \x and two hex digits; the doubled backslashes here
  // are single ones in the text. The 14 characters grow to 23, still under the 40 kept below, so
  // nothing is cut.
  EXPECT_TRUE(parseCommandLine({escape}).text.startsWith(QStringLiteral("frambo: unknown command '\\x1b]0;owned\\x07\\x1b[2J'\n")))
      << parseCommandLine({escape}).text.toStdString();
  EXPECT_TRUE(parseCommandLine({"capture", "aera"}).text.startsWith(QStringLiteral("frambo: unknown capture 'aera' ")));
  // Of the 100,000 characters 40 stay, then three dots stand for the rest inside the quotes.
  EXPECT_TRUE(parseCommandLine({huge}).text.startsWith(QStringLiteral("frambo: unknown command '") + QString(40, u'x') +
                                                        QStringLiteral("...'\n")));
}

TEST(CommandLineParsing, HelpNamesTheProgramAndEveryCommand) {
  const QString help = parseCommandLine({QStringLiteral("--help")}).text;
  EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: frambo "))) << help.toStdString();
  for (const char *word : {"capture area", "capture window", "capture screen", "capture share", "settings",
                           "--autostart", "--version"}) {
    EXPECT_TRUE(help.contains(QLatin1String(word))) << word;
  }
}

TEST(CommandLineParsing, VersionLineCarriesVersionAndBuildNumber) {
  // Compares the whole text, so the parentheses and the newline count too.
  EXPECT_EQ(parseCommandLine({QStringLiteral("--version")}).text,
            QStringLiteral("Frambo %1 (%2)\n").arg(QStringLiteral(FRAMBO_VERSION), QStringLiteral(FRAMBO_BUILD_NUMBER)));
}

TEST(CommandLineParsing, CommandWordsGoBothWays) {
  // A command added to AppCommand has to be added to this list by hand, or its word goes untested.
  for (AppCommand c : {AppCommand::captureArea, AppCommand::captureWindow, AppCommand::captureScreen,
                       AppCommand::captureShare, AppCommand::settings}) {
    EXPECT_EQ(commandFromWord(commandWord(c)), c) << commandWord(c).constData();
  }
  EXPECT_EQ(commandFromWord("capture"), std::nullopt);
  EXPECT_EQ(commandFromWord(""), std::nullopt);
}

}  // namespace
}  // namespace frambo
