/*
 * Replaces the services a CaptureHandler works with by fakes that record calls and answer from
 * public fields, so a test can set an outcome, drive the handler and then look at counts and last
 * arguments. Replies arrive inside the call, except that a grab can be held back until the test
 * answers it. FakeHost owns the fakes together with the handler that points to them.
 */
#pragma once

#include "host/capture_handler.h"
#include "host/host_services.h"
#include "host/screen_grabber.h"
#include "tests/host/fake_displays.h"

namespace frambo::testing {

// A grabber that answers with a solid image of the display's pixel size,
// or with `failure` when set.
class FakeGrabber : public ScreenGrabber {
 public:
  int grabs = 0;
  bool compositor = false;
  std::optional<QString> failure;
  quint8 shade = 0x40;

  GrabResult grab(const HostDisplay &display) override {
    ++grabs;
    if (failure) return {std::nullopt, *failure};
    GrabbedImage img;
    img.width = display.pixelRect.width();
    img.height = display.pixelRect.height();
    // `grabs` has already gone up, so the first image is filled with 0x41 and the second with
    // 0x42, which lets a test tell which grab a picture came from. Failed grabs count too.
    img.bytes = QByteArray(qsizetype{img.width} * img.height * 4, static_cast<char>(shade + grabs));
    return {img, {}};
  }
  bool composited() const override { return compositor; }
  int releases = 0;
  void release() override { ++releases; }
  // `later`: grabs wait, as for a desktop that asks the user first, until
  // answer() gives the oldest its picture, or the failure of `code`.
  bool later = false;
  bool answersLater() const override { return later; }
  void grabLater(const HostDisplay &display, std::function<void(GrabResult)> done) override {
    if (!later) {
      done(grab(display));
      return;
    }
    // Nothing is grabbed yet, so `grabs` stays as it was until answer() runs the grab on this copy
    // of the display.
    waiting.append({display, std::move(done)});
  }
  QList<std::pair<HostDisplay, std::function<void(GrabResult)>>> waiting;
  void answer(const QString &code = {}) {
    // Needs a waiting grab, as takeFirst() requires a list that is not empty. The entry leaves the
    // list before its callback runs, so the callback can ask for another grab.
    auto [display, done] = waiting.takeFirst();
    if (code.isEmpty()) {
      done(grab(display));
    } else {
      // For capture_failed the last field stays empty and only the message carries the code; other
      // codes go out in both.
      done({std::nullopt, QStringLiteral("the desktop said ") + code, code == QLatin1String("capture_failed") ? QString() : code});
    }
  }
};

class FakeAccess : public ScreenAccess {
 public:
  bool granted = true;
  std::optional<bool> namesVisible;
  int probes = 0;
  int settingsOpened = 0;
  bool preflight() override { return granted; }
  std::optional<bool> windowNamesVisible() override {
    ++probes;
    return namesVisible;
  }
  void request(std::function<void(bool)> answered) override { answered(granted); }
  // What a request answers where it is not `granted`'s; the requests a
  // capture made.
  std::optional<PermissionAnswer> answer;
  int captureRequests = 0;
  void ask(std::function<void(PermissionAnswer)> answered) override {
    if (answer) {
      answered(*answer);
    } else {
      ScreenAccess::ask(std::move(answered));
    }
  }
  void askForCapture(std::function<void(PermissionAnswer)> answered) override {
    ++captureRequests;
    ask(std::move(answered));
  }
  bool isPromptVisible() override { return false; }
  void openSettings() override { ++settingsOpened; }
};

class FakeFrontmost : public FrontmostWindow {
 public:
  std::optional<ChannelValue::Map> window;
  std::optional<ChannelValue::Map> activeWindow() override { return window; }
};

class FakeHotkeys : public HotkeyProbe {
 public:
  std::optional<bool> answer;
  // Starts at -1 rather than empty, so a probe made with no key code can be told from no probe at
  // all.
  std::optional<qint64> lastKey = -1;
  QStringList lastModifiers{QStringLiteral("unset")};
  std::optional<bool> isFree(std::optional<qint64> keyCode, const QStringList &modifiers) override {
    lastKey = keyCode;
    lastModifiers = modifiers;
    return answer;
  }
};

class FakeTray : public TrayShortcuts {
 public:
  int updates = 0;
  ChannelValue::List items{ChannelValue(QStringLiteral("unset"))};
  QMap<QString, QString> badges{{QStringLiteral("unset"), QString()}};
  void update(const ChannelValue::List &i, const QMap<QString, QString> &b) override {
    ++updates;
    items = i;
    badges = b;
  }
};

class FakeSaveFolder : public SaveFolder {
 public:
  // Holds nullopt once pick() was called without a directory, and the starting mark if it was not
  // called.
  std::optional<QString> lastDirectory = QStringLiteral("unset");
  std::optional<QString> lastBookmark = QStringLiteral("unset");
  int ends = 0;
  void pick(const std::optional<QString> &dir, ReplyCallback reply) override {
    lastDirectory = dir;
    reply(HostReply::of({}));
  }
  void beginAccess(const std::optional<QString> &bookmark, ReplyCallback reply) override {
    lastBookmark = bookmark;
    reply(HostReply::error(QStringLiteral("bad_bookmark")));
  }
  void endAccess() override { ++ends; }
};

class FakeClipboard : public ImageClipboard {
 public:
  int writes = 0;
  ByteBuffer png;
  void setImage(const ByteBuffer &p) override {
    ++writes;
    png = p;
  }
};

class FakeReveal : public FileReveal {
 public:
  QStringList paths;
  void reveal(const QString &path) override { paths.append(path); }
};

// Every fake, wired into one handler.
struct FakeHost {
  FakeDisplays displays;
  FakeGrabber grabber;
  FakeAccess access;
  FakeFrontmost frontmost;
  FakeHotkeys hotkeys;
  FakeTray tray;
  FakeSaveFolder saveFolder;
  FakeClipboard clipboard;
  FakeReveal reveal;
  // Declared last, as it is given the addresses of the fakes above: they are built before it and
  // destroyed after it. The pointers go in by position, so their order matters.
  CaptureHandler handler{
      {&displays, &grabber, &access, &frontmost, &hotkeys, &tray, &saveFolder, &clipboard, &reveal}};
};

}  // namespace frambo::testing
