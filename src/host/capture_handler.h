#pragma once

#include "host/capture_memory.h"
#include "host/channel_reply.h"
#include "host/display.h"
#include "host/host_services.h"
#include "host/main_window.h"
#include "host/screen_grabber.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace frambo {

// What the capture channel's handler works with. Every pointer must be set
// and outlive the handler.
struct CaptureServices {
  DisplaySource *displays = nullptr;
  ScreenGrabber *grabber = nullptr;
  ScreenAccess *access = nullptr;
  FrontmostWindow *frontmost = nullptr;
  HotkeyProbe *hotkeys = nullptr;
  TrayShortcuts *tray = nullptr;
  SaveFolder *saveFolder = nullptr;
  ImageClipboard *clipboard = nullptr;
  FileReveal *reveal = nullptr;
};

// The host side of "frambo/capture": decodes each call and dispatches it.
// Runs on the UI thread; keeps nothing between calls: what a capture
// leaves for the next one is memory()'s to keep or give back.
class CaptureHandler {
 public:
  explicit CaptureHandler(CaptureServices services) : s_(services), memory_(services.displays, services.grabber) {}

  // The process's one handler with the real services, made on first use
  // and never freed.
  static CaptureHandler &shared();

  // Held weakly: once the window is gone the window methods do nothing.
  void setWindow(MainWindow *window) {
    window_ = window;
    memory_.setWindow(window);
  }

  // Answers every call exactly once, through the member that the method
  // table (capture_handler.cpp) gives for its capture_method name; a name
  // not in it is "not implemented". hasPermission, requestPermission,
  // enterOverlay (where the grab waits for the desktop), captureScreen and
  // pickSaveFolder may answer after this returns.
  void handle(const QString &method, const ChannelValue &arguments, const ReplyCallback &reply);

  // Runs `step` once, right after the next setTrayShortcuts call has been
  // answered: the application's start-up has then reached its tray.
  void afterTraySetUp(std::function<void()> step) { afterTraySetUp_ = std::move(step); }

  // Answers on a later turn of the event loop (at once for "no_screen")
  // with the geometry map plus width, height and bytes.
  void captureScreen(const std::optional<HostDisplay> &display, const ReplyCallback &reply);

  // Told of each capture's end (exitOverlay).
  CaptureMemory &memory() { return memory_; }

 private:
  // Strict reads of a call's argument map.
  class Args;
  // What serves one method of the channel; answers `reply` exactly once.
  using Method = void (CaptureHandler::*)(const Args &, const ReplyCallback &);

  void onHasPermission(const Args &, const ReplyCallback &reply);
  void onRequestPermission(const Args &, const ReplyCallback &reply);
  void onIsPromptVisible(const Args &, const ReplyCallback &reply);
  void onOpenSettings(const Args &, const ReplyCallback &reply);
  void onScreenUnderCursor(const Args &, const ReplyCallback &reply);
  void onActiveWindow(const Args &, const ReplyCallback &reply);
  void onCaptureScreen(const Args &args, const ReplyCallback &reply);
  void onFreezeOverlay(const Args &, const ReplyCallback &reply);
  void onEnterOverlay(const Args &args, const ReplyCallback &reply);
  void onExitOverlay(const Args &, const ReplyCallback &reply);
  // The rest of enterOverlay once the overlay is up; answers `reply`.
  // `firstFrame` runs once the overlay's first frame is on its way.
  void afterOverlayEntered(const HostDisplay &display, bool freeze, const ReplyCallback &reply,
                           std::function<void()> firstFrame = {});
  void onSetOverlayBelowMenus(const Args &args, const ReplyCallback &reply);
  void onSetTrayShortcuts(const Args &args, const ReplyCallback &reply);
  void onProbeHotkey(const Args &args, const ReplyCallback &reply);
  void onRaiseWindow(const Args &, const ReplyCallback &reply);
  void onCopyPng(const Args &args, const ReplyCallback &reply);
  void onPickSaveFolder(const Args &args, const ReplyCallback &reply);
  void onBeginSaveFolderAccess(const Args &args, const ReplyCallback &reply);
  void onEndSaveFolderAccess(const Args &, const ReplyCallback &reply);
  void onRevealFile(const Args &args, const ReplyCallback &reply);

  CaptureServices s_;
  CaptureMemory memory_;
  QPointer<MainWindow> window_;
  std::function<void()> afterTraySetUp_;
  // The enterOverlay whose picture the desktop has still to give, 0 for
  // none; a count, so that a late answer to one left knows it.
  quint64 pendingEntry_ = 0;
  quint64 entries_ = 0;
};

}  // namespace frambo
