#include "host/capture_handler.h"

#include "host/display_lookup.h"
#include "host/host_platform.h"
#include "host/image_clipboard.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/channel/large_buffer.h"
#include "toolkit/channel/message_room.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/png/png_check.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <QWindow>
#include <utility>

namespace frambo {
namespace {

HostReply null() { return HostReply::of({}); }

// Room for the geometry map and the other keys of a frame's reply.
constexpr qsizetype kReplyRoom = 4096;

}  // namespace

// Strict reads of one argument: a value of another kind counts as absent.
class CaptureHandler::Args {
 public:
  explicit Args(const ChannelValue &v) {
    if (const ChannelValue::Map *m = v.asMap()) map_ = *m;
  }
  // A reference into the map: the pointers that asBytes() and asList() give
  // must outlive the expression that asked.
  const ChannelValue &at(const char *key) const {
    static const ChannelValue absent;
    const auto it = map_.constFind(QString::fromLatin1(key));
    return it == map_.constEnd() ? absent : *it;
  }
  std::optional<qint64> integer(const char *key) const { return at(key).asInt(); }
  std::optional<bool> boolean(const char *key) const { return at(key).asBool(); }
  std::optional<QString> string(const char *key) const { return at(key).asString(); }
  QStringList strings(const char *key) const {
    QStringList out;
    if (const ChannelValue::List *l = at(key).asList()) {
      for (const ChannelValue &e : *l) {
        if (!e.asString()) return {};
        out.append(*e.asString());
      }
    }
    return out;
  }
  ChannelValue::List maps(const char *key) const {
    const ChannelValue::List *l = at(key).asList();
    if (l == nullptr) return {};
    for (const ChannelValue &e : *l) {
      if (e.asMap() == nullptr) return {};
    }
    return *l;
  }
  QMap<QString, QString> stringMap(const char *key) const {
    QMap<QString, QString> out;
    if (const ChannelValue::Map *m = at(key).asMap()) {
      for (auto it = m->begin(); it != m->end(); ++it) {
        if (!it.value().asString()) return {};
        out.insert(it.key(), *it.value().asString());
      }
    }
    return out;
  }

 private:
  ChannelValue::Map map_;
};

CaptureHandler &CaptureHandler::shared() {
  // Never freed, like the platform whose services it holds.
  static auto *handler = new CaptureHandler(HostPlatform::shared().services());
  return *handler;
}

void CaptureHandler::handle(const QString &method, const ChannelValue &arguments, const ReplyCallback &reply) {
  // The method table: each name of the channel with the member that serves it.
  static const QHash<QString, Method> kMethods = {
      {capture_method::hasPermission, &CaptureHandler::onHasPermission},
      {capture_method::requestPermission, &CaptureHandler::onRequestPermission},
      {capture_method::isPromptVisible, &CaptureHandler::onIsPromptVisible},
      {capture_method::openSettings, &CaptureHandler::onOpenSettings},
      {capture_method::screenUnderCursor, &CaptureHandler::onScreenUnderCursor},
      {capture_method::activeWindow, &CaptureHandler::onActiveWindow},
      {capture_method::captureScreen, &CaptureHandler::onCaptureScreen},
      {capture_method::freezeOverlay, &CaptureHandler::onFreezeOverlay},
      {capture_method::enterOverlay, &CaptureHandler::onEnterOverlay},
      {capture_method::exitOverlay, &CaptureHandler::onExitOverlay},
      {capture_method::setOverlayBelowMenus, &CaptureHandler::onSetOverlayBelowMenus},
      {capture_method::setTrayShortcuts, &CaptureHandler::onSetTrayShortcuts},
      {capture_method::probeHotkey, &CaptureHandler::onProbeHotkey},
      {capture_method::raiseWindow, &CaptureHandler::onRaiseWindow},
      {capture_method::copyPng, &CaptureHandler::onCopyPng},
      {capture_method::pickSaveFolder, &CaptureHandler::onPickSaveFolder},
      {capture_method::beginSaveFolderAccess, &CaptureHandler::onBeginSaveFolderAccess},
      {capture_method::endSaveFolderAccess, &CaptureHandler::onEndSaveFolderAccess},
      {capture_method::revealFile, &CaptureHandler::onRevealFile},
  };
  const Method serve = kMethods.value(method, nullptr);
  if (serve == nullptr) {
    reply(HostReply::notImplemented());
    return;
  }
  (this->*serve)(Args(arguments), reply);
}

void CaptureHandler::onHasPermission(const Args &, const ReplyCallback &reply) {
  ScreenAccess *access = s_.access;
  access->preflightLater([access, reply](bool preflight) {
    // A refused preflight needs no window-name probe.
    reply(HostReply::of(preflight && access->windowNamesVisible().value_or(true)));
  });
}

void CaptureHandler::onRequestPermission(const Args &args, const ReplyCallback &reply) {
  // The desktop may ask the user first: the answer can come later. A
  // question that got no answer is no refusal: the caller says so, and the
  // next request asks again.
  const auto answer = [reply](PermissionAnswer a) {
    if (a == PermissionAnswer::unanswered) {
      reply(HostReply::error(QStringLiteral("no_answer"), QStringLiteral("the desktop's question got no answer")));
      return;
    }
    reply(HostReply::of(a == PermissionAnswer::granted));
  };
  if (args.boolean("capture").value_or(false)) {
    s_.access->askForCapture(answer);
  } else {
    s_.access->ask(answer);
  }
}

void CaptureHandler::onIsPromptVisible(const Args &, const ReplyCallback &reply) {
  reply(HostReply::of(s_.access->isPromptVisible()));
}

void CaptureHandler::onOpenSettings(const Args &, const ReplyCallback &reply) {
  s_.access->openSettings();
  reply(null());
}

void CaptureHandler::onScreenUnderCursor(const Args &, const ReplyCallback &reply) {
  const std::optional<HostDisplay> d = displayUnderCursor(*s_.displays);
  if (!d || !d->displayId) {
    reply(HostReply::error(QStringLiteral("no_screen")));
  } else {
    reply(HostReply::of(geometryMap(*d, *s_.displays)));
  }
}

void CaptureHandler::onActiveWindow(const Args &, const ReplyCallback &reply) {
  const std::optional<ChannelValue::Map> w = s_.frontmost->activeWindow();
  reply(w ? HostReply::of(*w) : null());
}

void CaptureHandler::onCaptureScreen(const Args &args, const ReplyCallback &reply) {
  captureScreen(displayById(*s_.displays, args.integer("displayId")), reply);
}

void CaptureHandler::onFreezeOverlay(const Args &, const ReplyCallback &reply) {
  if (QPointer<MainWindow> w = window_) w->freezeOverlay();
  reply(null());
}

void CaptureHandler::onEnterOverlay(const Args &args, const ReplyCallback &reply) {
  QPointer<MainWindow> w = window_;
  const std::optional<HostDisplay> d = displayById(*s_.displays, args.integer("displayId"));
  if (w.isNull() || !d) {
    reply(HostReply::error(QStringLiteral("no_window")));
    return;
  }
  const bool freeze = args.boolean("freeze").value_or(false);
  // A grab that waits for the desktop (which may be asking the user) is
  // made first, and the overlay comes once its picture is there; the UI
  // thread serves everything else meanwhile. One at a time: the
  // application starts no second capture while one is starting.
  if (!s_.grabber->composited() && s_.grabber->answersLater()) {
    if (pendingEntry_ != 0) {
      reply(HostReply::error(QStringLiteral("busy"), QStringLiteral("a capture is already waiting for the desktop")));
      return;
    }
    const quint64 entry = pendingEntry_ = ++entries_;
    s_.grabber->grabLater(*d, [this, entry, display = *d, freeze, reply](GrabResult taken) {
      // The capture was left (or another began) while the desktop answered.
      if (pendingEntry_ != entry) {
        reply(HostReply::error(QStringLiteral("cancelled"), QStringLiteral("the capture ended before its picture came")));
        return;
      }
      pendingEntry_ = 0;
      QPointer<MainWindow> w = window_;
      if (!taken.image) {
        const QString code = taken.code.isEmpty() ? QStringLiteral("capture_failed") : taken.code;
        reply(HostReply::error(code, taken.message.isEmpty() ? QStringLiteral("no image") : taken.message));
        return;
      }
      if (w.isNull()) {
        reply(HostReply::error(QStringLiteral("no_window")));
        return;
      }
      QElapsedTimer shown;
      shown.start();
      w->enterOverlay(display, std::move(taken));
      afterOverlayEntered(display, freeze, reply, [shown] {
        debugPrint(QStringLiteral("[capture] the overlay's first frame %1 ms after the desktop's picture was read")
                       .arg(shown.elapsed()));
      });
    });
    return;
  }
  w->enterOverlay(*d);
  // The grab before the overlay mapped failed (the desktop portal
  // cancelled or refused it): the capture ends here, with nothing shown.
  if (const std::optional<GrabResult> &grabbed = w->overlayBackdrop(); grabbed && !grabbed->image) {
    const QString why = grabbed->message.isEmpty() ? QStringLiteral("no image") : grabbed->message;
    const QString code = grabbed->code.isEmpty() ? QStringLiteral("capture_failed") : grabbed->code;
    w->exitOverlay();
    reply(HostReply::error(code, why));
    return;
  }
  afterOverlayEntered(*d, freeze, reply);
}

void CaptureHandler::afterOverlayEntered(const HostDisplay &d, bool freeze, const ReplyCallback &reply,
                                         std::function<void()> firstFrame) {
  QPointer<MainWindow> w = window_;
  // The frozen screen follows across the channel. From a grab segment
  // (the backdrop's, or the warm one of a grab at the freeze) its reply is
  // built in place. Otherwise its message buffer is mapped from now on,
  // instead of after the freeze, yet not during the grab that the overlay
  // waits for. An area capture freezes once the user drags, so its buffer
  // waits for the overlay's first frame, which the mapping would
  // otherwise hold back.
  const std::optional<GrabResult> &backdrop = w->overlayBackdrop();
  const bool inPlace = backdrop ? backdrop->image && MessageRoom::offered(backdrop->image->bytes)
                                : s_.grabber->isWarm(d.pixelRect);
  const qsizetype frame = qsizetype(d.pixelRect.width()) * d.pixelRect.height() * 4 + kReplyRoom;
  if (!inPlace && freeze) reserveLargeBuffer(frame);
  const bool reserveLater = !inPlace && !freeze;
  if (reserveLater || firstFrame) {
    w->afterFirstFrame([frame, reserveLater, firstFrame = std::move(firstFrame)] {
      if (firstFrame) firstFrame();
      if (reserveLater) reserveLargeBuffer(frame);
    });
  }
  reply(null());
}

void CaptureHandler::onExitOverlay(const Args &, const ReplyCallback &reply) {
  // A picture still on its way no longer brings the overlay up.
  pendingEntry_ = 0;
  if (QPointer<MainWindow> w = window_) w->exitOverlay();
  memory_.captureEnded();
  reply(null());
}

void CaptureHandler::onSetOverlayBelowMenus(const Args &args, const ReplyCallback &reply) {
  if (QPointer<MainWindow> w = window_) w->setOverlayBelowMenus(args.boolean("below").value_or(false));
  reply(null());
}

void CaptureHandler::onSetTrayShortcuts(const Args &args, const ReplyCallback &reply) {
  s_.tray->update(args.maps("items"), args.stringMap("badges"));
  reply(null());
  if (afterTraySetUp_) std::exchange(afterTraySetUp_, nullptr)();
}

void CaptureHandler::onProbeHotkey(const Args &args, const ReplyCallback &reply) {
  const std::optional<bool> free = s_.hotkeys->isFree(args.integer("keyCode"), args.strings("modifiers"));
  reply(free ? HostReply::of(*free) : null());
}

void CaptureHandler::onRaiseWindow(const Args &, const ReplyCallback &reply) {
  if (QPointer<MainWindow> w = window_) w->raiseWindow();
  reply(null());
}

void CaptureHandler::onCopyPng(const Args &args, const ReplyCallback &reply) {
  const ByteBuffer *png = args.at("png").asBuffer();
  if (png == nullptr || !isWholePng(png->view())) {
    reply(HostReply::error(QStringLiteral("bad_png")));
    return;
  }
  s_.clipboard->setImage(*png);
  reply(null());
}

void CaptureHandler::onPickSaveFolder(const Args &args, const ReplyCallback &reply) {
  s_.saveFolder->pick(args.string("initialDirectory"), reply);
}

void CaptureHandler::onBeginSaveFolderAccess(const Args &args, const ReplyCallback &reply) {
  s_.saveFolder->beginAccess(args.string("bookmark"), reply);
}

void CaptureHandler::onEndSaveFolderAccess(const Args &, const ReplyCallback &reply) {
  s_.saveFolder->endAccess();
  reply(null());
}

void CaptureHandler::onRevealFile(const Args &args, const ReplyCallback &reply) {
  const std::optional<QString> path = args.string("path");
  if (!path) {
    reply(HostReply::error(QStringLiteral("bad_args"), QStringLiteral("path expected")));
    return;
  }
  s_.reveal->reveal(*path);
  reply(null());
}

void CaptureHandler::captureScreen(const std::optional<HostDisplay> &display, const ReplyCallback &reply) {
  if (!display || !display->displayId) {
    reply(HostReply::error(QStringLiteral("no_screen")));
    return;
  }
  QElapsedTimer started;
  started.start();
  // While the overlay covers this display a plain grab would contain it:
  // the grab made just before it appeared is the display without it.
  GrabResult result;
  QPointer<MainWindow> w = window_;
  const bool underOverlay = w && w->overlayActive() && w->overlayDisplayId() == display->displayId;
  if (underOverlay && w->overlayBackdrop()) {
    result = *w->overlayBackdrop();
  } else {
    result = s_.grabber->grab(*display);
  }
  const qint64 ms = started.elapsed();
  // The reply always comes on a later turn of the event loop, with the
  // pointer as it is then.
  QTimer::singleShot(0, [result = std::move(result), display = *display, ms, reply, displays = s_.displays, w] {
    if (!result.image) {
      reply(HostReply::error(QStringLiteral("capture_failed"),
                                result.message.isEmpty() ? QStringLiteral("no image") : result.message));
      return;
    }
    const GrabbedImage &img = *result.image;
    debugPrint(QStringLiteral("[Capture] %1x%2 in %3 ms").arg(img.width).arg(img.height).arg(ms));
    const std::optional<QPointF> pointer = w ? w->overlayPointer() : std::nullopt;
    ChannelValue::Map map = geometryMap(display, *displays, pointer);
    map.insert(QStringLiteral("scale"), scaleOfImage(display, img.width));
    map.insert(QStringLiteral("width"), img.width);
    map.insert(QStringLiteral("height"), img.height);
    map.insert(QStringLiteral("bytes"), img.bytes);
    reply(HostReply::of(std::move(map)));
  });
}

}  // namespace frambo
