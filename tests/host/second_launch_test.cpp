/*
 * Checks how a new launch finds the copy already running, hands over to it or serves itself, and
 * how a reopened copy brings its window back. Requests travel as one line over a local socket: a
 * server on the test thread answers while the asking side blocks on another thread. Further tests
 * cover the names, locks and private folder that decide where the socket lives, and claimLaunch,
 * which brings these together with the single-copy rule. Several fixtures change environment
 * variables or the debug print hook, which belong to the whole process, and put them back
 * afterwards.
 */
#include "host/command_line.h"
#include "host/launcher/launch_socket.h"
#include "host/main_window.h"
#include "host/reopen_handler.h"
#include "host/second_launch.h"
#include "host/single_instance.h"
#include "tests/host/fake_displays.h"
#include "tests/host/fake_services.h"
#include "tests/support/test_env.h"
#include "toolkit/core/debug_print.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace frambo {
namespace {

// Runs a blocking request on another thread while this one serves it.
ReopenAnswer ask(const QString &path, const QByteArray &identity, int timeoutMs = 5000) {
  // The server answers from this thread's event loop, so the request must not block here: qWaitFor
  // keeps handling events while it polls the future with a zero wait. The five seconds on top of
  // the request's own timeout leave it room to give up and report none.
  std::future<ReopenAnswer> answer =
      std::async(std::launch::async, [=] { return askToReopen(path, identity, timeoutMs); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                              timeoutMs + 5000));
  return answer.get();
}

TEST(ReopenRequests, OnlyTheSameBuildIsReopened) {
  const QString path = testing::currentTestRoot + QStringLiteral("/frambo.socket");
  // The identity this server answers for; a request has to carry the same bytes to reopen it.
  ReopenServer server(QByteArray("8:1234"));
  ASSERT_TRUE(server.listen(path));
  QSignalSpy reopened(&server, &ReopenServer::reopenRequested);
  EXPECT_EQ(ask(path, "8:1234"), ReopenAnswer::reopened);
  // The answer and the signal are checked apart, since the asking thread may have its answer
  // before the spy has counted the signal.
  EXPECT_TRUE(QTest::qWaitFor([&] { return reopened.size() == 1; }, 5000));
  EXPECT_EQ(ask(path, "8:9999"), ReopenAnswer::otherBuild);
  EXPECT_EQ(ask(path, ""), ReopenAnswer::otherBuild);
  // Gives a wrongly emitted signal time to arrive before the count is read.
  QTest::qWait(50);
  EXPECT_EQ(reopened.size(), 1) << "only the matching request reopens";
}

TEST(ReopenRequests, EveryBuildsCommandsAreTakenAndUnknownOnesRefused) {
  const QString path = testing::currentTestRoot + QStringLiteral("/frambo.socket");
  ReopenServer server(QByteArray("8:1234"));
  ASSERT_TRUE(server.listen(path));
  QSignalSpy commands(&server, &ReopenServer::commandRequested);
  QSignalSpy reopened(&server, &ReopenServer::reopenRequested);
  const auto send = [&](QByteArray line) {
    std::future<std::optional<QByteArray>> answer =
        std::async(std::launch::async, [=] { return exchangeLine(path, line, 5000); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                10000));
    return answer.get();
  };
  for (AppCommand c : {AppCommand::captureArea, AppCommand::captureWindow, AppCommand::captureScreen,
                       AppCommand::captureShare, AppCommand::settings}) {
    // The line carries no build identity, so there is nothing to hold against 8:1234 and the
    // command is taken.
    EXPECT_EQ(send("run " + commandWord(c)), QByteArray("done")) << commandWord(c).constData();
  }
  // Near misses: a word short, a word too many, no command, no "run", and a reopen line behind
  // "run". Each has to be refused as a whole, not accepted for how it begins.
  for (const char *bad : {"run capture", "run capture area now", "run", "capture area", "run reopen 8:1234"}) {
    EXPECT_EQ(send(bad), QByteArray("other")) << bad;
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return commands.size() == 5; }, 5000));
  QList<AppCommand> got;
  for (const QList<QVariant> &args : commands) got << args.at(0).value<AppCommand>();
  // Comparing the whole list shows that the order is kept and that no refused line got in as a
  // command.
  EXPECT_EQ(got, (QList<AppCommand>{AppCommand::captureArea, AppCommand::captureWindow, AppCommand::captureScreen,
                                    AppCommand::captureShare, AppCommand::settings}));
  EXPECT_TRUE(reopened.isEmpty()) << "a command is not a reopen";
}

TEST(ReopenRequests, NothingListeningOrSilentAnswersNone) {
  const QString path = testing::currentTestRoot + QStringLiteral("/frambo.socket");
  EXPECT_EQ(ask(path, "1:1"), ReopenAnswer::none) << "no socket at all";
  {
    // Ends with the block, so the next request meets a path where nobody listens any more.
    ReopenServer gone(QByteArray("1:1"));
    ASSERT_TRUE(gone.listen(path));
  }
  EXPECT_EQ(ask(path, "1:1"), ReopenAnswer::none) << "a copy that ended";
  // A copy that accepts but never answers (stopped, or hung).
  QLocalServer silent;
  ASSERT_TRUE(silent.listen(path));
  // Nothing here reads or answers, so the request ends only through its 300 ms timeout.
  EXPECT_EQ(ask(path, "1:1", 300), ReopenAnswer::none);
  // A new server takes over a socket file left behind.
  silent.close();
  // A plain file under that name is enough to make a bare bind fail, so listen() has to clear it
  // away first.
  QFile(path).open(QIODevice::WriteOnly);
  ReopenServer next(QByteArray("1:1"));
  EXPECT_TRUE(next.listen(path));
  EXPECT_EQ(ask(path, "1:1"), ReopenAnswer::reopened);
}

TEST(LaunchPlaces, NamesTellUsersAndSessionsApartButNotScreenNumbers) {
  const auto name = [](quint32 uid, QByteArray wayland, QByteArray display, QByteArray session = {}) {
    return launchName({.uid = uid, .waylandDisplay = wayland, .display = display, .sessionId = session});
  };
  // The screen number after the dot is dropped, so :1 and :1.0 share a name, while :1 and :10 must
  // not.
  EXPECT_EQ(name(1000, "", ":1"), name(1000, "", ":1.0"));
  EXPECT_NE(name(1000, "", ":1"), name(1000, "", ":10"));
  EXPECT_NE(name(1000, "", "host:1"), name(1000, "", ":1"));
  // Merely deleting the dot would turn :1.5 into :15 and mix up two displays; the dot has to end
  // the display number.
  EXPECT_NE(name(1000, "", ":1.5"), name(1000, "", ":15"));
  EXPECT_NE(name(1000, "", ":1"), name(1001, "", ":1")) << "another user";
  EXPECT_NE(name(1000, "wayland-0", ""), name(1000, "wayland-1", "")) << "Wayland without DISPLAY";
  EXPECT_NE(name(1000, "wayland-0", ":0"), name(1000, "", ":0")) << "a Wayland session and an X11 one";
  EXPECT_EQ(name(1000, "wayland-0", ":0", "3"), name(1000, "wayland-0", ":0", ""))
      << "a display names the session: what the service manager starts may lack XDG_SESSION_ID";
  EXPECT_NE(name(1000, "", "", "3"), name(1000, "", "", "4")) << "no display: the login session tells them apart";
  // A value full of slashes and one of 300 bytes both have to come out as a short name of letters,
  // digits and dashes. At 40 characters or fewer it leaves room for the folder and the suffix.
  for (const QString &n : {name(1000, "/run/user/1000/../x/wayland-0", ":1"), name(0, QByteArray(300, 'w'), "../x:1/evil")}) {
    EXPECT_LE(n.size(), 40) << "a socket path holds 108 bytes";
    for (const QChar c : n) EXPECT_TRUE(c.isLetterOrNumber() || c == u'-') << "no path characters in a file name";
  }
}

TEST(LaunchLocks, AreExclusiveUntilReleased) {
  const QString path = testing::currentTestRoot + QStringLiteral("/frambo.lock");
  auto first = std::make_unique<LaunchLock>(path, 1000);
  EXPECT_TRUE(first->held());
  // flock locks belong to the open file, so a second open in this process
  // contends like another process would.
  EXPECT_FALSE(LaunchLock(path, 100).held());
  // Destroying the object is what releases the lock.
  first.reset();
  EXPECT_TRUE(LaunchLock(path, 100).held());
}

// Files of another user need the test to run as root, as CI does.
constexpr uid_t kOtherUid = 65534;
// A macro and not a function, because GTEST_SKIP returns from the function it stands in. Checks
// placed before it in a test have already run and still count.
#define SKIP_UNLESS_ROOT() \
  if (::getuid() != 0) GTEST_SKIP() << "makes files of another user"

// lchown changes a link itself and not what it points to; uid serves as both user and group.
bool ownFile(const QString &path, uid_t uid) { return ::lchown(QFile::encodeName(path).constData(), uid, uid) == 0; }

TEST(LaunchLocks, ALinkOrAnythingButAFileOfTheUsersIsNeitherMadeNorLocked) {
  const QString root = testing::currentTestRoot;
  const QString target = root + QStringLiteral("/elsewhere");
  // The target does not exist, so an open that creates files and follows links would make it.
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(root + "/dangling.lock").constData()), 0);
  EXPECT_FALSE(LaunchLock(root + "/dangling.lock", 100).held());
  EXPECT_FALSE(QFileInfo::exists(target)) << "a link made the program create a file where it points";
  QFile(root + "/own").open(QIODevice::WriteOnly);
  // The target is relative to the link's own folder and is a file of the same user, so this one is
  // refused for being a link and not for its owner.
  ASSERT_EQ(::symlink("own", QFile::encodeName(root + "/link.lock").constData()), 0);
  EXPECT_FALSE(LaunchLock(root + "/link.lock", 100).held());
  // A plain write-only open of a FIFO waits for a reader; the lock has to come back with a refusal
  // instead.
  ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/fifo.lock").constData(), 0600), 0);
  EXPECT_FALSE(LaunchLock(root + "/fifo.lock", 100).held());
  ASSERT_TRUE(QDir(root).mkdir("dir.lock"));
  EXPECT_FALSE(LaunchLock(root + "/dir.lock", 100).held());

  // With the umask cleared the mode comes from the creating code alone, so the 0600 checked below
  // cannot be the work of a strict umask. The umask belongs to the process and is restored at
  // once.
  const mode_t mask = ::umask(0);
  EXPECT_TRUE(LaunchLock(root + "/new.lock", 100).held());
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(root + "/new.lock").constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "the lock is the user's alone";

  SKIP_UNLESS_ROOT();
  QFile(root + "/foreign.lock").open(QIODevice::WriteOnly);
  ASSERT_TRUE(ownFile(root + "/foreign.lock", kOtherUid));
  EXPECT_FALSE(LaunchLock(root + "/foreign.lock", 100).held());
}

// The folder of the lock and the socket, as the launcher and the host both
// find it.
class LaunchFolderTest : public ::testing::Test {
 protected:
  // Each test starts without a runtime folder, so the fallback applies until the test sets the
  // variable. hadRuntime lets TearDown tell a variable that was set to nothing from one that was
  // not set.
  void SetUp() override {
    hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    // Where the fallback is expected: under TMPDIR, with the user id in the name, so users who
    // share a TMPDIR get different folders.
    privateFolder = qEnvironmentVariable("TMPDIR") + QStringLiteral("/frambo-%1").arg(::getuid());
  }
  void TearDown() override {
    if (hadRuntime) {
      qputenv("XDG_RUNTIME_DIR", savedRuntime);
    } else {
      qunsetenv("XDG_RUNTIME_DIR");
    }
  }
  // Asks both implementations, the C function with its fixed buffer and the host's own, and fails
  // if they differ, since a launcher that looks elsewhere would not find the host's socket. An
  // empty result stands for no usable folder.
  static QString found() {
    char out[FRAMBO_LAUNCH_FOLDER_SIZE];
    const QString folder = frambo_launch_folder(out) ? QFile::decodeName(out) : QString();
    EXPECT_EQ(folder, launchRuntimeDirectory()) << "the launcher and the host differ";
    return folder;
  }
  // The chmod sets the mode exactly, because the one mkpath gives a new folder passes through the
  // umask. If the folder exists, only its mode changes.
  static QString made(const QString &path, mode_t mode) {
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
  }

  bool hadRuntime = false;
  QByteArray savedRuntime;
  QString privateFolder;
};

TEST_F(LaunchFolderTest, ARuntimeFolderNoOneElseCanWriteToIsUsed) {
  // Others may read the folder (0755) but not write to it; 0500 shows that the user's own write
  // permission is not asked for.
  for (const mode_t mode : {0700, 0755, 0500}) {
    const QString runtime = made(testing::currentTestRoot + QStringLiteral("/run%1").arg(mode, 0, 8), mode);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    EXPECT_EQ(found(), runtime) << std::oct << mode;
  }
  // The fallback must not even be created while the runtime folder is accepted.
  EXPECT_FALSE(QFileInfo::exists(privateFolder));
}

TEST_F(LaunchFolderTest, OtherwiseAFolderOfTheUsersOwnIsMadeNeverTheWorkingFolderOrTheRoot) {
  const QString root = testing::currentTestRoot;
  QFile(root + "/file").open(QIODevice::WriteOnly);
  // "@" stands for the test root and is replaced in the loop; "run" stays as it is, to be taken as
  // relative.
  const struct {
    const char *runtime;  // null: unset
    const char *why;
  } cases[] = {
      {nullptr, "unset"},
      {"", "empty"},
      {"run", "relative: the working folder"},
      {"/", "the root"},
      {"@/missing", "missing"},
      {"@/file", "a file"},
      {"@/open", "others can write to it (mode 0777)"},
      {"@/group", "the group can write to it (mode 0770)"},
      {"@/sticky", "others can write to it (mode 1777, as /tmp)"},
  };
  made(root + "/open", 0777);
  made(root + "/group", 0770);
  made(root + "/sticky", 01777);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    if (c.runtime) {
      qputenv("XDG_RUNTIME_DIR", QByteArray(c.runtime).replace("@", QFile::encodeName(root)));
    } else {
      qunsetenv("XDG_RUNTIME_DIR");
    }
    // From the second case on the private folder is already there, so the loop also covers using
    // it again.
    EXPECT_EQ(found(), privateFolder);
    struct stat st {};
    // lstat looks at the entry itself, so a link to a proper folder would fail the directory
    // check.
    ASSERT_EQ(::lstat(QFile::encodeName(privateFolder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
  }
  SKIP_UNLESS_ROOT();
  const QString foreign = made(root + "/foreign", 0700);
  // Mode 0700 passes the write check, so only the owner is left as a reason to refuse this folder.
  ASSERT_TRUE(ownFile(foreign, kOtherUid));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(foreign));
  EXPECT_EQ(found(), privateFolder) << "another user's runtime folder";
}

TEST_F(LaunchFolderTest, APrivateFolderThatIsNotTheUsersAloneIsRefused) {
  const QString root = testing::currentTestRoot;
  const QString real = made(root + "/real", 0700);
  // symlink fails when the name is taken, so anything already there has to go first.
  QDir(privateFolder).removeRecursively();
  ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(privateFolder).constData()), 0);
  EXPECT_EQ(found(), QString()) << "a link";
  QFile::remove(privateFolder);
  // Here the mode alone is wrong. 0755 is accepted for the runtime folder but not for the private
  // one, which others must not be able to enter.
  made(privateFolder, 0755);
  EXPECT_EQ(found(), QString()) << "others may enter it";
  // Whichever way this goes, the private folder stays unusable, with mode 0755 or another owner,
  // and the claimLaunch check below depends on that.
  if (::getuid() == 0) {
    ::chmod(QFile::encodeName(privateFolder).constData(), 0700);
    ASSERT_TRUE(ownFile(privateFolder, kOtherUid));
    EXPECT_EQ(found(), QString()) << "another user made it first";
  }

  // Without a folder: no lock and no socket anywhere, the rule and a copy
  // that serves nothing.
  const QDir working = QDir::current();
  // Listing the working folder and the root before and after catches a lock or socket written to a
  // bare file name or to "/" plus a name, which is what an empty folder path would lead to.
  const QStringList before = working.entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
  const QStringList rootBefore = QDir("/").entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
  QStringList lines;
  // The hook refers to the local list, so the previous one has to be back in place before this
  // test returns.
  const DebugPrintHook previous = setDebugPrintHook([&](const QString &line) { lines << line; });
  ReopenServer server;
  int ruleRuns = 0;
  // With no folder there is no running copy to ask, so the launch serves, but the rule still has
  // to run once. The comma expression counts that run and then returns true.
  EXPECT_EQ(claimLaunch(server, std::nullopt, [&] { return ++ruleRuns, true; }, [] { return false; }), Claim::serve);
  setDebugPrintHook(previous);
  EXPECT_EQ(ruleRuns, 1);
  EXPECT_EQ(launchSocketPath(), QString());
  EXPECT_EQ(working.entryList(QDir::AllEntries | QDir::System | QDir::Hidden), before);
  EXPECT_EQ(QDir("/").entryList(QDir::AllEntries | QDir::System | QDir::Hidden), rootBefore);
  EXPECT_TRUE(lines.contains(QStringLiteral("[SingleInstance] no private runtime folder: no launch lock or socket")))
      << lines.join('\n').toStdString();
}

// A server of another user (a child that drops to it): nothing is sent to
// it, and what the host's own server gets from one is refused.
TEST(LaunchPeers, AnotherUsersSocketIsNeitherSentToNorServed) {
  SKIP_UNLESS_ROOT();
  // Where the other user can reach: the test's folders are the user's alone.
  char made[] = "/tmp/frambo-peer-XXXXXX";
  ASSERT_NE(::mkdtemp(made), nullptr);
  const QString dir = QFile::decodeName(made);
  // Runs on each way out of the parent, a failed ASSERT included. The child leaves through _exit,
  // which runs no destructors, so it cannot delete the folder under the parent.
  const auto cleanUp = qScopeGuard([&] { QDir(dir).removeRecursively(); });
  ::chmod(made, 0755);
  ASSERT_TRUE(ownFile(dir, kOtherUid));
  // Encoded before the fork, so the child only has to copy bytes.
  const QByteArray path = QFile::encodeName(dir + QStringLiteral("/frambo.socket"));
  // The child writes to this pipe once it is listening; without it the request could arrive before
  // the socket exists.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The group is dropped before the user, because after setuid the process may no longer change
  // its group. The exit codes tell the failures apart: 3 for the change of user, 4 for the socket,
  // 1 for a byte received or a connection that did not end in time.
  if (child == 0) {
    // Plain system calls only, after a fork of a threaded process.
    if (::setgid(kOtherUid) != 0 || ::setuid(kOtherUid) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed, which supplies the NUL after the path.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) ::_exit(4);
    (void)!::write(ready[1], "r", 1);
    const int client = ::accept(fd, nullptr, nullptr);
    // poll wakes for data as well as for the end of the connection; read then tells them apart,
    // returning 0 for the end and 1 for a byte.
    pollfd p{client, POLLIN, 0};
    char byte;
    // Exit 0 only when the connection ends without a byte sent.
    ::_exit(::poll(&p, 1, 10000) == 1 && ::read(client, &byte, 1) == 0 ? 0 : 1);
  }
  ::close(ready[1]);
  char byte = 0;
  // Waits until the child is listening. The parent has closed its own write end, so a child that
  // died early gives 0 here instead of an endless wait.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  QStringList lines;
  const DebugPrintHook previous = setDebugPrintHook([&](const QString &line) { lines << line; });
  // Starts as true, so the false checked below must have been written by exchangeLine.
  bool silent = true;
  EXPECT_EQ(exchangeLine(QFile::decodeName(path), "run capture screen", 3000, &silent), std::nullopt);
  setDebugPrintHook(previous);
  EXPECT_FALSE(silent);
  int status = -1;
  // Collects the child's verdict: the parent sees only its own side, and the child alone knows
  // whether a byte arrived.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the request went to another user's socket: " << status;
  EXPECT_TRUE(lines.contains(QFile::decodeName(path).prepend("[SingleInstance] ") + " is served by another user; not used"))
      << lines.join('\n').toStdString();
}

// Gives each test a launch place of its own, with the test root as runtime folder and :77 as
// display, so that it does not meet a copy running in the real session.
class ClaimLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDisplay = qgetenv("DISPLAY");
    savedWayland = qgetenv("WAYLAND_DISPLAY");
    savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", testing::currentTestRoot.toUtf8());
    qputenv("DISPLAY", ":77");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_ID");
    previous = setDebugPrintHook([this](const QString &line) { lines << line; });
  }
  void TearDown() override {
    // The hook captures this fixture and must not outlive it.
    setDebugPrintHook(previous);
    qputenv("DISPLAY", savedDisplay);
    qputenv("WAYLAND_DISPLAY", savedWayland);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
  }
  // Works out the expected path from the values SetUp puts into the environment, without asking
  // launchSocketPath; the first test compares the two.
  QString socket() const {
    return testing::currentTestRoot + QLatin1Char('/') +
           launchName({.uid = quint32(::getuid()), .display = ":77"}) + ".socket";
  }
  // A plain launch's rule: counts its runs and lets the launch go on.
  std::function<bool()> countingRule() {
    return [this] {
      ++ruleRuns;
      return true;
    };
  }
  // Runs claimLaunch on another thread while this one serves.
  Claim claimElsewhere(std::optional<AppCommand> command, std::function<bool()> rule) {
    // command and rule are captured by reference, which holds because get() keeps this function
    // from returning before the thread is done. The rule runs on that thread too.
    std::future<Claim> claim = std::async(std::launch::async, [&] {
      // Lives only as long as the claim, so this helper suits launches that are not expected to go
      // on serving.
      ReopenServer unused;
      return claimLaunch(unused, command, rule, [] { return false; });
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return claim.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                15000));
    return claim.get();
  }

  QStringList lines;
  int ruleRuns = 0;
  DebugPrintHook previous;
  QByteArray savedDisplay, savedWayland, savedRuntime;
};

TEST_F(ClaimLaunchTest, TheFirstLaunchRunsTheRuleAndServes) {
  ReopenServer server;
  // May run on this thread, since there is no other copy whose answer would need this event loop.
  EXPECT_EQ(claimLaunch(server, std::nullopt, countingRule(), [] { return false; }), Claim::serve);
  EXPECT_EQ(socket(), launchSocketPath());
  EXPECT_EQ(ruleRuns, 1);
  QSignalSpy reopened(&server, &ReopenServer::reopenRequested);
  EXPECT_EQ(ask(socket(), buildIdentity()), ReopenAnswer::reopened) << "it serves this build";
  EXPECT_TRUE(QTest::qWaitFor([&] { return reopened.size() == 1; }, 5000));
}

TEST_F(ClaimLaunchTest, ALaunchAskedToQuitWhileWaitingEndsWithoutTheRule) {
  ReopenServer server;
  // The last callback tells the launch that it was asked to quit. Its true ends the claim as
  // handedOver, before the rule and before serving.
  EXPECT_EQ(claimLaunch(server, std::nullopt, countingRule(), [] { return true; }), Claim::handedOver);
  EXPECT_EQ(ruleRuns, 0) << "it must not end the copy that asked it to quit";
  EXPECT_EQ(ask(socket(), buildIdentity(), 300), ReopenAnswer::none) << "and does not serve";
}

TEST_F(ClaimLaunchTest, ALaunchOfTheRunningBuildHandsOver) {
  // Built without an identity of its own, this server answers for the running build, so a plain
  // launch matches it.
  ReopenServer running;
  ASSERT_TRUE(running.listen(socket()));
  QSignalSpy reopened(&running, &ReopenServer::reopenRequested);
  EXPECT_EQ(claimElsewhere(std::nullopt, countingRule()), Claim::handedOver);
  EXPECT_EQ(ruleRuns, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return reopened.size() == 1; }, 5000));
}

TEST_F(ClaimLaunchTest, ACommandGoesToTheRunningCopyOfAnyBuild) {
  // A plain launch would not match this identity; a command has to be taken all the same.
  ReopenServer running(QByteArray("another:build"));
  ASSERT_TRUE(running.listen(socket()));
  QSignalSpy reopened(&running, &ReopenServer::reopenRequested);
  QSignalSpy commands(&running, &ReopenServer::commandRequested);
  EXPECT_EQ(claimElsewhere(AppCommand::captureScreen, countingRule()), Claim::handedOver);
  EXPECT_EQ(ruleRuns, 0) << "a command never runs the single-copy rule against a copy that took it";
  ASSERT_TRUE(QTest::qWaitFor([&] { return commands.size() == 1; }, 5000));
  EXPECT_EQ(commands.at(0).at(0).value<AppCommand>(), AppCommand::captureScreen);
  EXPECT_TRUE(reopened.isEmpty());
}

TEST_F(ClaimLaunchTest, ACommandWithNoCopyRunningServesAfterItsRuleOrIsRefusedByIt) {
  // No copy answers, so the rule decides, and its false becomes refused.
  EXPECT_EQ(claimElsewhere(AppCommand::captureArea, [] { return false; }), Claim::refused);
  EXPECT_EQ(ask(socket(), buildIdentity(), 300), ReopenAnswer::none) << "a refused launch does not serve";
  ReopenServer server;
  // The refused claim must leave nothing in the way: the same place is claimed again straight
  // after it.
  EXPECT_EQ(claimLaunch(server, AppCommand::captureArea, countingRule(), [] { return false; }), Claim::serve);
  EXPECT_EQ(ruleRuns, 1);
  EXPECT_EQ(ask(socket(), buildIdentity()), ReopenAnswer::reopened);
}

TEST_F(ClaimLaunchTest, ACopyThatTakesNoCommandsRefusesThem) {
  // A build from before commands answers anything but its reopen "other".
  QLocalServer old;
  ASSERT_TRUE(old.listen(socket()));
  QObject::connect(&old, &QLocalServer::newConnection, [&old] {
    QLocalSocket *s = old.nextPendingConnection();
    QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
      // readyRead may come before the whole line has arrived, so the answer waits for a complete
      // one.
      if (!s->canReadLine()) return;
      s->write("other\n");
      s->disconnectFromServer();
    });
  });
  // A copy is there and has answered, so the launch neither serves in its place nor runs the rule.
  EXPECT_EQ(claimElsewhere(AppCommand::settings, countingRule()), Claim::refused);
  EXPECT_EQ(ruleRuns, 0);
}

TEST_F(ClaimLaunchTest, ACommandACopyLeftUnansweredIsNotOfferedAgain) {
  // A copy that takes connections and never answers (stopped).
  QLocalServer silent;
  ASSERT_TRUE(silent.listen(socket()));
  int connections = 0;
  QObject::connect(&silent, &QLocalServer::newConnection, [&] {
    while (silent.nextPendingConnection()) ++connections;
  });
  // With the last argument true, claimLaunch must not connect to the socket at all. It goes
  // straight to the rule, whose false gives refused.
  std::future<Claim> claim = std::async(std::launch::async, [&] {
    ReopenServer unused;
    return claimLaunch(unused, AppCommand::captureScreen, [] { return false; }, [] { return false; }, true);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return claim.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                              15000));
  EXPECT_EQ(claim.get(), Claim::refused) << "the rule decides at once";
  // Lets the event loop report a connection that was made; without this the zero below could pass
  // merely because nobody had looked.
  QTest::qWait(50);
  EXPECT_EQ(connections, 0);
}

TEST(SandboxRule, AnEmptyContainerIdStillMeansSandboxed) {
  const QByteArray saved = qgetenv("APP_SANDBOX_CONTAINER_ID");
  const bool wasSet = qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID");
  // Presence counts, not content: a check for a non-empty value would answer false both here and
  // after the variable is removed.
  qputenv("APP_SANDBOX_CONTAINER_ID", "");
  EXPECT_TRUE(sandboxActive());
  qunsetenv("APP_SANDBOX_CONTAINER_ID");
  EXPECT_FALSE(sandboxActive());
  if (wasSet) qputenv("APP_SANDBOX_CONTAINER_ID", saved);
}

TEST(SingleCopySteps, AreScheduledOnAPreciseTimer) {
  // A coarse timer may fire up to 5 % early, killing a copy before its 2 s.
  bool ran = false;
  // ran is captured by reference, so the step has to fire before the test ends and must not be
  // left pending.
  scheduleOnMainLoop(2000, [&] { ran = true; });
  QTimer *timer = nullptr;
  // Picks the timer out of the application object's direct children by its interval and by its
  // running, as other timers may hang there too.
  for (QTimer *t : QCoreApplication::instance()->findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
    if (t->interval() == 2000 && t->isActive()) timer = t;
  ASSERT_TRUE(timer);
  EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_FALSE(ran);
  // Fire it now rather than wait.
  timer->start(0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
}

// Reopen with a window: the step is scheduled, or not, and does what the
// last notification click allows.
class ReopenHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { previous = setDebugPrintHook([this](const QString &line) { lines << line; }); }
  void TearDown() override { setDebugPrintHook(previous); }

  // The click time, the scheduler and the clock are functions that read the fixture's members when
  // called, so a test may still change clickedAt or now after making the handler.
  ReopenHandler handler() {
    return ReopenHandler(
        &window, [this] { return clickedAt; },
        [this](int ms, std::function<void()> step) { scheduled.emplace_back(ms, std::move(step)); },
        [this] { return now; });
  }
  void runScheduled() {
    // The steps are moved out before they run, so a step that schedules another adds to a fresh
    // list and does not disturb the loop. A moved-from vector has no promised content, hence the
    // clear().
    auto steps = std::move(scheduled);
    scheduled.clear();
    for (auto &[ms, step] : steps) step();
  }

  testing::FakeDisplays displays;
  testing::FakeGrabber grabber;
  // Takes the addresses of the two fakes above, so it is declared after them and destroyed before
  // them.
  MainWindow window{&displays, &grabber};
  QDateTime now = QDateTime::fromSecsSinceEpoch(1'000'000, Qt::UTC);
  QDateTime clickedAt;  // never
  std::vector<std::pair<int, std::function<void()>>> scheduled;
  QStringList lines;
  DebugPrintHook previous;
};

TEST_F(ReopenHandlerTest, AVisibleWindowIsLeftAlone) {
  ReopenHandler h = handler();
  EXPECT_TRUE(h.applicationShouldHandleReopen(true));
  EXPECT_TRUE(scheduled.empty());
}

TEST_F(ReopenHandlerTest, AHiddenWindowComesUpVisibleAfterTheDelay) {
  ReopenHandler h = handler();
  ASSERT_EQ(window.windowOpacity(), 0.0) << "as start-up leaves it";
  window.setWindowFlag(Qt::Tool, true);  // the task bar entry switched off
  h.reopen();
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(scheduled[0].first, 300);
  EXPECT_FALSE(window.isVisible()) << "nothing before the delay";
  runScheduled();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowOpacity(), 1.0);
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(lines.isEmpty());
  // Shown but still transparent counts as no visible window.
  window.hide();
  window.setWindowOpacity(0.0);
  window.show();
  h.reopen();
  // runScheduled emptied the list, so this one entry comes from the second reopen.
  EXPECT_EQ(scheduled.size(), 1u);
}

TEST_F(ReopenHandlerTest, ARecentNotificationClickKeepsTheWindowHidden) {
  // A click 1000 ms before the reopen, 1300 ms before the step, keeps the window hidden; one 1300
  // ms before it, 1600 ms before the step, lets it show. The negative value puts the click later
  // than both, and that still counts as recent.
  struct Case {
    int clickedBeforeReopenMs;
    bool shown;
  } cases[] = {{1000, false}, {1300, true}, {-5000, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.clickedBeforeReopenMs);
    // The middle case shows the window, so each case hides it first.
    window.orderOut();
    lines.clear();
    ReopenHandler h = handler();
    // Worked out from the current now, which moves on by 300 ms in each case.
    clickedAt = now.addMSecs(-c.clickedBeforeReopenMs);
    h.reopen();
    now = now.addMSecs(300);  // the step runs 0.3 s later
    runScheduled();
    EXPECT_EQ(window.isVisible(), c.shown);
    EXPECT_EQ(lines, c.shown ? QStringList() : QStringList{QStringLiteral("[Reopen] from notification click - no window")});
  }
}

}  // namespace
}  // namespace frambo
