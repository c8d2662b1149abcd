/*
 * Checks what a list of on-screen windows says about the permission to read the screen and about a
 * visible permission prompt. Hand-made window records go to the free functions; the last test puts
 * a fake list under UngatedScreenAccess and asks it both directly and through CaptureHandler.
 * Missing information is kept apart from a refusal throughout, as nullopt against false.
 */
#include "host/platform/null/ungated_screen_access.h"
#include "host/screen_permission.h"
#include "tests/host/fake_services.h"
#include "toolkit/channel/capture_channel.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace frambo {
namespace {

constexpr qint64 kOwnPid = 100;

// The owner and the name are optional so that a case can tell a missing text from an empty one.
WindowRecord titled(qint64 pid, std::optional<QString> owner, std::optional<QString> name, qint64 layer = 0) {
  WindowRecord r;
  r.ownerPid = pid;
  r.layer = layer;
  r.ownerName = std::move(owner);
  r.name = std::move(name);
  return r;
}

class FakeWindowList : public WindowListSource {
 public:
  std::optional<QList<WindowRecord>> list;
  std::optional<QList<WindowRecord>> windows() override { return list; }
  std::optional<qint64> frontmostPid() override { return std::nullopt; }
};

TEST(WindowNamesVisible, DecisionOnWindowLists) {
  const QString app = QStringLiteral("Editor");
  const QString title = QStringLiteral("notes.txt");
  struct Case {
    const char *what;
    std::optional<QList<WindowRecord>> list;
    // True when another application's window has a title, false when such windows are there but
    // none has one, and nullopt when no window counts at all.
    std::optional<bool> expected;
  };
  // In the own-window case the titled window of pid 100 is skipped and the untitled one of pid 200
  // decides, giving false; if own windows counted, the result would be true.
  const QList<Case> cases{
      {"no list", std::nullopt, std::nullopt},
      {"empty desktop", QList<WindowRecord>{}, std::nullopt},
      {"another application's title", QList<WindowRecord>{titled(200, app, QString()), titled(201, app, title)}, true},
      {"untitled windows only", QList<WindowRecord>{titled(200, app, QString()), titled(201, app, std::nullopt)},
       false},
      {"only the dock and the window server",
       QList<WindowRecord>{titled(200, QStringLiteral("Dock"), title), titled(201, QStringLiteral("Window Server"), title),
                           titled(202, QStringLiteral("WindowServer"), title)},
       std::nullopt},
      {"own windows never count",
       QList<WindowRecord>{titled(kOwnPid, app, title), titled(200, app, QString())}, false},
      {"other layers and unnamed owners never count",
       QList<WindowRecord>{titled(200, app, title, 1), titled(201, std::nullopt, title)}, std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(windowNamesVisible(c.list, kOwnPid), c.expected) << c.what;
}

TEST(PromptVisible, AnyWindowOfThePromptProcessInAnyLayer) {
  const QList<WindowRecord> list{titled(200, QStringLiteral("Editor"), QString()),
                                 titled(300, QStringLiteral("Prompt"), QString(), 7)};
  // Layer 7 and an empty title do not matter here, unlike in windowNamesVisible: the pid alone has
  // to match.
  EXPECT_TRUE(isPromptVisible({300}, list));
  EXPECT_FALSE(isPromptVisible({400}, list));  // running, but no window on screen
  EXPECT_FALSE(isPromptVisible({}, list));
  // An unknown window list is read as no prompt, not as an unknown answer.
  EXPECT_FALSE(isPromptVisible({300}, std::nullopt));
}

TEST(UngatedScreenAccess, UntitledWindowsDoNotDenyAGrantedPermission) {
  // UngatedScreenAccess is given no pid, so the records use offsets from this process's id and
  // cannot be taken for its own windows.
  const qint64 own = QCoreApplication::applicationPid();
  FakeWindowList windows;
  windows.list = QList<WindowRecord>{titled(own + 1, QStringLiteral("Terminal"), QString()),
                                     titled(own + 2, QStringLiteral("Editor"), std::nullopt)};
  UngatedScreenAccess access(&windows);
  // The free function would answer false for two named owners without titles. Here the answer is
  // unknown instead, and the permission asked for below is still granted.
  EXPECT_EQ(access.windowNamesVisible(), std::nullopt);

  testing::FakeHost host;
  CaptureServices services{&host.displays, &host.grabber,   &access,    &host.frontmost, &host.hotkeys,
                           &host.tray,     &host.saveFolder, &host.clipboard, &host.reveal};
  CaptureHandler handler(services);
  std::optional<HostReply> reply;
  handler.handle(capture_method::hasPermission, {}, [&](const HostReply &r) { reply = r; });
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->value, ChannelValue(true));

  // The list is read anew on each call, so a title added later turns the answer from unknown to
  // true.
  windows.list->append(titled(own + 3, QStringLiteral("Browser"), QStringLiteral("Start page")));
  EXPECT_EQ(access.windowNamesVisible(), true);
  EXPECT_TRUE(access.preflight());
  std::optional<bool> granted;
  access.request([&](bool g) { granted = g; });
  // Checked right after the call, so request() has to answer before it returns.
  EXPECT_EQ(granted, true);
  EXPECT_FALSE(access.isPromptVisible());
}

}  // namespace
}  // namespace frambo
