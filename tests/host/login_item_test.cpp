/*
 * Checks the start-at-login switch from the channel call down to the desktop entry on disk. The
 * channel tests send method names and arguments through handleAutostart to an item held in memory,
 * then look at the reply and at what reached the item. The entry tests let XdgAutostartItem work
 * on real files under XDG_CONFIG_HOME, so that folder must be writable and free of leftovers: one
 * test expects no entry at its start, another needs the autostart folder not to exist yet.
 */
#include "host/login_item.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace frambo {
namespace {

// A set failure is returned and leaves the state as it was, but the call is still recorded, so an
// empty list proves that the handler never tried to switch the item.
class FakeLoginItem : public LoginItem {
 public:
  bool enabled = false;
  std::optional<QString> failure;
  QList<bool> calls;
  bool isEnabled() override { return enabled; }
  std::optional<QString> setEnabled(bool on) override {
    calls.append(on);
    if (!failure) enabled = on;
    return failure;
  }
};

// The callback writes to a local by reference, so an answer after the return would hit a dead
// variable. With no answer the test fails here, and the placeholder reply spares the caller from
// reading an empty optional.
HostReply call(LoginItem &item, const QString &method, const ChannelValue &args = {}) {
  std::optional<HostReply> reply;
  handleAutostart(item, method, args, [&](const HostReply &r) { reply = r; });
  EXPECT_TRUE(reply) << "must answer before it returns";
  return reply.value_or(HostReply::of(QStringLiteral("no answer")));
}

// Takes any value, not just a bool, so that the tests can also send the right key with the wrong
// type.
ChannelValue enabledArg(ChannelValue v) { return ChannelValue::Map{{QStringLiteral("enabled"), std::move(v)}}; }

TEST(AutostartChannel, SetAndReadTheItem) {
  FakeLoginItem item;
  EXPECT_EQ(call(item, QStringLiteral("isEnabled")).value, ChannelValue(false));
  EXPECT_TRUE(call(item, QStringLiteral("setEnabled"), enabledArg(true)).value.isNull());
  // An argument that isEnabled has no use for is ignored, not refused.
  EXPECT_EQ(call(item, QStringLiteral("isEnabled"), QStringLiteral("ignored")).value, ChannelValue(true));
  EXPECT_TRUE(call(item, QStringLiteral("setEnabled"), enabledArg(false)).value.isNull());
  EXPECT_EQ(item.calls, (QList<bool>{true, false}));
}

TEST(AutostartChannel, MalformedCallsAreRefusedAndChangeNothing) {
  FakeLoginItem item;
  // Starts switched on, so a malformed call taken for "off" would show as a change.
  item.enabled = true;
  // Text and the number 1 are not converted to a bool, and a bool inside a list does not count
  // either.
  const QList<ChannelValue> malformed{ChannelValue(), ChannelValue(ChannelValue::Map{}), enabledArg(QStringLiteral("true")),
                                      enabledArg(qint64{1}), ChannelValue(ChannelValue::List{ChannelValue(true)})};
  for (const ChannelValue &args : malformed) {
    const HostReply r = call(item, QStringLiteral("setEnabled"), args);
    EXPECT_EQ(r.kind, HostReply::Kind::Error);
    EXPECT_EQ(r.code, QStringLiteral("bad_args"));
  }
  EXPECT_TRUE(item.calls.isEmpty());
  EXPECT_TRUE(item.enabled);
}

TEST(AutostartChannel, FailureCarriesTheSystemText) {
  FakeLoginItem item;
  item.failure = QStringLiteral("Permission denied");
  const HostReply r = call(item, QStringLiteral("setEnabled"), enabledArg(true));
  EXPECT_EQ(r.code, QStringLiteral("autostart_failed"));
  EXPECT_EQ(r.message, QStringLiteral("Permission denied"));
}

TEST(AutostartChannel, OtherNamesAreNotImplemented) {
  FakeLoginItem item;
  // Two of these differ from real names only in case. The argument is valid, so the name alone
  // decides the reply.
  for (const char *name : {"IsEnabled", "setenabled", "toggle", ""}) {
    EXPECT_EQ(call(item, QString::fromLatin1(name), enabledArg(true)).kind, HostReply::Kind::NotImplemented) << name;
  }
  EXPECT_TRUE(item.calls.isEmpty());
}

TEST(DesktopExecArgument, QuotingAndEscaping) {
  struct Case {
    QString in, out;
  };
  // A space, an apostrophe or a backslash brings the quotes; a percent sign is doubled without
  // them. One backslash in the path comes out as four: quoting makes it two, and the key file
  // doubles both.
  const QList<Case> cases{
      {QStringLiteral("/usr/bin/frambo"), QStringLiteral("/usr/bin/frambo")},
      {QStringLiteral("/opt/my app/frambo"), QStringLiteral("\"/opt/my app/frambo\"")},
      {QStringLiteral("/opt/100%/frambo"), QStringLiteral("/opt/100%%/frambo")},
      // Inside quotes " ` $ \ take a backslash, and the key file doubles
      // every backslash again.
      {QStringLiteral("/a b/$x`y\"z"), QStringLiteral("\"/a b/\\\\$x\\\\`y\\\\\"z\"")},
      {QStringLiteral("/a\\b"), QStringLiteral("\"/a\\\\\\\\b\"")},
      {QStringLiteral("/a'b"), QStringLiteral("\"/a'b\"")},
      {QString(), QStringLiteral("\"\"")},
  };
  for (const Case &c : cases) EXPECT_EQ(desktopExecArgument(c.in), c.out) << c.in.toStdString();
}

TEST(XdgAutostartItem, EntryAppearsAndDisappears) {
  XdgAutostartItem item(QStringLiteral("/opt/my app/frambo"));
  const QString path = XdgAutostartItem::entryPath();
  EXPECT_EQ(path, qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/app.frambo.Frambo.desktop"));
  EXPECT_FALSE(item.isEnabled());
  EXPECT_EQ(item.setEnabled(false), std::nullopt) << "switching off what is off is done";

  EXPECT_EQ(item.setEnabled(true), std::nullopt);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray entry = file.readAll();
  file.close();
  EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
  EXPECT_TRUE(entry.contains("\nType=Application\n"));
  // The quotes close before --autostart, which stays an argument of its own.
  EXPECT_TRUE(entry.contains("\nExec=\"/opt/my app/frambo\" --autostart\n")) << entry.toStdString();
  EXPECT_TRUE(entry.contains("\nIcon=app.frambo.Frambo\n"));
  EXPECT_TRUE(entry.contains("\nX-GNOME-Autostart-enabled=true\n"));
  EXPECT_TRUE(item.isEnabled());

  EXPECT_EQ(item.setEnabled(false), std::nullopt);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_FALSE(item.isEnabled());
}

TEST(XdgAutostartItem, EntryTheDesktopSkipsReadsAsOff) {
  XdgAutostartItem item(QStringLiteral("/usr/bin/frambo"));
  ASSERT_EQ(item.setEnabled(true), std::nullopt);
  QFile file(XdgAutostartItem::entryPath());
  ASSERT_TRUE(file.open(QIODevice::Append));
  // The file is still there, so isEnabled has to go by what it says and not by its existence.
  file.write("Hidden=true\n");
  file.close();
  EXPECT_FALSE(item.isEnabled());
}

// QFile does not create missing folders, hence mkpath. A failed ASSERT_TRUE leaves only this
// helper, and the calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST(XdgAutostartItem, AnEntryUnderTheOldNameIsTakenOverInItsState) {
  const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Frambo\nExec=/old/frambo\n";
  const struct {
    const char *name;
    QByteArray legacy;
    std::optional<QByteArray> current;  // an entry under the new name too
    bool enabled;
  } cases[] = {
      {"enabled", entry + "X-GNOME-Autostart-enabled=true\n", std::nullopt, true},
      {"disabled by the desktop", entry + "X-GNOME-Autostart-enabled=false\n", std::nullopt, false},
      {"hidden", entry + "Hidden=true\n", std::nullopt, false},
      {"new entry switched off wins", entry, entry + "Hidden=true\n", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder, and an entry left by the case before would win over the old-name
    // one.
    QFile::remove(XdgAutostartItem::entryPath());
    writeFile(XdgAutostartItem::legacyEntryPath(), c.legacy);
    if (c.current) writeFile(XdgAutostartItem::entryPath(), *c.current);
    XdgAutostartItem item(QStringLiteral("/usr/bin/frambo"));
    EXPECT_EQ(item.isEnabled(), c.enabled);
    EXPECT_FALSE(QFile::exists(XdgAutostartItem::legacyEntryPath())) << "the old file goes";
    // An old entry that was off leaves no new file behind; only the last case, which brought its
    // own, is off with a file present.
    EXPECT_EQ(QFile::exists(XdgAutostartItem::entryPath()), c.enabled || c.current.has_value());
    if (c.enabled) {
      QFile file(XdgAutostartItem::entryPath());
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_TRUE(file.readAll().contains("\nExec=/usr/bin/frambo --autostart\n")) << "this program, not the old one";
    }
  }
  // Switching off takes over too: the old entry would still start the
  // program at login.
  QFile::remove(XdgAutostartItem::entryPath());
  writeFile(XdgAutostartItem::legacyEntryPath(), entry);
  XdgAutostartItem item(QStringLiteral("/usr/bin/frambo"));
  // Called before any isEnabled, so the switching off itself has to deal with the old entry.
  EXPECT_EQ(item.setEnabled(false), std::nullopt);
  EXPECT_FALSE(QFile::exists(XdgAutostartItem::legacyEntryPath()));
  EXPECT_FALSE(item.isEnabled());
}

TEST(XdgAutostartItem, UnwritableFolderFailsWithTheSystemText) {
  // The autostart folder's place is taken by a file.
  const QString dir = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart");
  // A file in the folder's place stops even root, whom folder permissions would not.
  QFile blocker(dir);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  XdgAutostartItem item(QStringLiteral("/usr/bin/frambo"));
  const std::optional<QString> failure = item.setEnabled(true);
  ASSERT_TRUE(failure);
  EXPECT_FALSE(failure->isEmpty());
  EXPECT_FALSE(item.isEnabled());
}

}  // namespace
}  // namespace frambo
