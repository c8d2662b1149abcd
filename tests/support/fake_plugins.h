/*
 * Replaces the window, the file chooser, the share sheet and the clipboard with objects that open
 * nothing on the desktop. Tests set public fields to script the answers, hand the fake to the code
 * under test, then read the recorded calls and state. QCoro tasks start at once, so a call has
 * taken effect by the time its task is returned; the exception is a share that waits for a
 * chooser.
 */
#pragma once

#include "plugins/clipboard/text_clipboard.h"
#include "plugins/file_selector/file_selector.h"
#include "plugins/share/share_sheet.h"
#include "plugins/window/window_manager.h"
#include "toolkit/core/errors.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace frambo::testing {

// Each fake records what it was asked and answers from a script.
class FakeWindowManager : public WindowManager {
 public:
  bool visible = false;
  bool skipTaskbar = false;
  int showCalls = 0;
  // Shows that leave the window invisible (a window manager ignoring them).
  int ignoredShows = 0;
  // One log for all state-changing requests, so tests can check their order across methods.
  // Queries such as isVisible() and size() leave no entry, nor does setCloseHandler().
  QStringList calls;

  QCoro::Task<bool> isVisible() override { co_return visible; }
  QCoro::Task<> show() override {
    calls << QStringLiteral("show");
    ++showCalls;
    // With ignoredShows at 2, the first two shows leave visible unchanged and the third sets it;
    // showCalls then stands at 3.
    if (ignoredShows > 0) --ignoredShows; else visible = true;
    co_return;
  }
  QCoro::Task<> hide() override {
    calls << QStringLiteral("hide");
    visible = false;
    co_return;
  }
  // The window's close button, before anything took it over: Qt hides it.
  void closeByUser() {
    // Neither preventClose nor closeHandler is consulted here. The request is still counted
    // through the base class, as for a real close.
    calls << QStringLiteral("closed");
    noteCloseRequest();
    visible = false;
  }
  QCoro::Task<> focus() override {
    calls << QStringLiteral("focus");
    co_return;
  }
  QCoro::Task<> setSkipTaskbar(bool skip) override {
    calls << (skip ? QStringLiteral("skipTaskbar") : QStringLiteral("showInTaskbar"));
    skipTaskbar = skip;
    co_return;
  }
  // Empty until applyOptions() has run, which tells "never applied" from "applied with defaults".
  std::optional<WindowOptions> options;
  bool resizable = true;
  double opacity = 0;
  bool preventClose = false;
  bool destroyed = false;
  std::function<void()> closeHandler;
  QCoro::Task<> applyOptions(WindowOptions o) override {
    calls << QStringLiteral("options");
    options = o;
    // Of the options, only this one is carried over to the fake's state; windowSize keeps its
    // value whatever size was asked for.
    skipTaskbar = o.skipTaskbar;
    co_return;
  }
  QCoro::Task<> setResizable(bool r) override {
    calls << (r ? QStringLiteral("resizable") : QStringLiteral("fixedSize"));
    resizable = r;
    co_return;
  }
  QCoro::Task<> setOpacity(double o) override {
    // The value is part of the entry, so 0.5 is logged as "opacity 0.5".
    calls << QStringLiteral("opacity %1").arg(o);
    opacity = o;
    co_return;
  }
  QCoro::Task<> setPreventClose(bool p) override {
    calls << (p ? QStringLiteral("preventClose") : QStringLiteral("allowClose"));
    preventClose = p;
    co_return;
  }
  // Only stored; a test calls closeHandler itself to act out a close.
  void setCloseHandler(std::function<void()> h) override { closeHandler = std::move(h); }
  bool focused = false;
  QSize windowSize{480, 560};
  double display = 1080;
  int sizeCalls = 0;
  QCoro::Task<bool> isFocused() override { co_return focused; }
  QCoro::Task<QSize> size() override { co_return windowSize; }
  QCoro::Task<> setSize(QSize s) override {
    calls << QStringLiteral("size %1x%2").arg(s.width()).arg(s.height());
    ++sizeCalls;
    windowSize = s;
    co_return;
  }
  double displayHeight() override { return display; }
  // Delivers a focus change as the window system would.
  void setFocused(bool value) {
    // Set before the listeners run, so one that asks isFocused() gets the new value. focus() only
    // logs and does not come through here.
    focused = value;
    notifyFocus(value);
  }
  QCoro::Task<> destroy() override {
    calls << QStringLiteral("destroy");
    destroyed = true;
    visible = false;
    co_return;
  }
};

class FakeFileSelector : public FileSelector {
 public:
  struct Request {
    QString suggestedName;
    std::optional<QString> initialDirectory;
    QList<FileTypeGroup> acceptedTypes;
  };
  // The answers, in order; none is a cancel. Empty: cancel.
  std::deque<std::optional<QString>> answers;
  QList<Request> requests;

  QCoro::Task<std::optional<QString>> getSaveLocation(QString suggestedName, std::optional<QString> initialDirectory,
                                                      QList<FileTypeGroup> acceptedTypes) override {
    requests.append({suggestedName, initialDirectory, acceptedTypes});
    std::optional<QString> answer;
    // Taking the front of an empty deque is undefined, so the answer stays empty in that case.
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    co_return answer;
  }
};

class FakeShareSheet : public ShareSheet {
 public:
  struct Request {
    QString path;
    QString mimeType;
    Rect anchor;
    // The file's permission bits as it was handed over; -1: no such file.
    int mode = -1;
  };
  // asks: the targets go to the chooser the sharing window set, and an
  // application was started when it chose one.
  enum class Outcome { shared, dismissed, fails, asks };
  Outcome outcome = Outcome::shared;
  QList<Request> requests;
  QList<ShareTarget> targets;
  // Written only under Outcome::asks, once the chooser has finished.
  std::optional<int> chosen;

  QCoro::Task<bool> shareFile(QString path, QString mimeType, Rect anchor) override {
    struct stat st {};
    // Read during the call because the caller may delete or change the file afterwards. The mask
    // drops the file-type bits: 0100600 becomes 0600.
    const int mode = ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    // Appended before the outcome is played, so failed shares are recorded as well. The throws
    // below surface when the task is awaited.
    requests.append({path, mimeType, anchor, mode});
    if (outcome == Outcome::fails) throw StateError(QStringLiteral("no application opens ") + mimeType);
    if (outcome == Outcome::asks) {
      if (!chooser()) throw StateError(QStringLiteral("no chooser"));
      // Suspends until the chooser's task completes; no choice gives false, just as a dismissed
      // sheet does.
      chosen = co_await chooser()(targets, anchor);
      co_return chosen.has_value();
    }
    co_return outcome == Outcome::shared;
  }
  bool hasChooser() const { return bool(chooser()); }
};

class FakeTextClipboard : public TextClipboard {
 public:
  // Texts in the order they were put, repeats included; the last is what a real clipboard would
  // hold.
  QStringList texts;
  QCoro::Task<> setText(QString text) override {
    texts << text;
    co_return;
  }
};

}  // namespace frambo::testing
