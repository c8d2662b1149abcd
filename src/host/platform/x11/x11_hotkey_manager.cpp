/*
 * Registers global shortcuts as key grabs and calls their handlers when the keys are pressed.
 * Registration sends one grab for each lock-key variant and stores the record under its identifier
 * only if the server grants them all. The event filter then matches key presses on the root window
 * against the stored records and queues the handler. Releasing works out the variants again from
 * the stored mask, so that mask must stay the one the grabs were made with.
 */
#include "host/platform/x11/x11_hotkey_manager.h"

#include "host/platform/x11/x11_grab_masks.h"
#include "host/platform/x11/xcb_util.h"
#include "plugins/hotkey/x11_keycode.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <xcb/xcb.h>

namespace frambo {
namespace {

// The X error for a combination that another client has already grabbed.
constexpr uint8_t kBadAccess = 10;
// Caps Lock and Num Lock never decide which shortcut a press is.
constexpr quint16 kLockBits = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
// Bits outside this set, such as Mod2 or a held mouse button, never keep a press from matching.
constexpr quint16 kModifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL |
                                  XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

}  // namespace

X11HotkeyManager::X11HotkeyManager() {
  c_ = qtXcbConnection();
  if (c_ != nullptr) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
}

X11HotkeyManager::~X11HotkeyManager() {
  if (c_ == nullptr) return;
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  for (const Grab &grab : std::as_const(grabs_)) _release(grab);
  xcb_flush(c_);
}

QCoro::Task<> X11HotkeyManager::registerHotkey(Hotkey hotkey, Handler keyDown) {
  if (c_ == nullptr) throw HotkeyRegistrationError("global shortcuts need an X11 display");
  const auto keycode = x11KeycodeOf(hotkey);
  // X keycodes are eight bits wide, so a larger value would be cut down to some other key by the
  // cast below.
  if (!keycode || *keycode > 255) throw HotkeyRegistrationError("the key has no code on this keyboard");
  const auto mask = x11ModifierMask(hotkey);
  if (!mask) throw HotkeyRegistrationError("the Fn modifier cannot be part of a global shortcut");
  // The old grab goes before the new one is made: released afterwards, it would take the new grab
  // with it when the keys are the same. If the new grab then fails, the identifier is left
  // unregistered.
  if (grabs_.contains(hotkey.identifier)) _release(grabs_.take(hotkey.identifier));

  const QList<quint16> masks = x11GrabMasks(*mask);
  QList<xcb_void_cookie_t> cookies;
  for (quint16 m : masks) {
    // All variants are sent before any answer is awaited, so they share the wait instead of taking
    // a round trip each.
    cookies.append(xcb_grab_key_checked(c_, 1, root_, m, quint8(*keycode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  bool taken = false;
  bool failed = false;
  QList<quint16> granted;
  for (int i = 0; i < cookies.size(); ++i) {
    xcb_generic_error_t *error = xcb_request_check(c_, cookies[i]);
    if (error == nullptr) {
      granted.append(masks[i]);
    } else {
      (error->error_code == kBadAccess ? taken : failed) = true;
      free(error);
    }
  }
  // All or nothing: a shortcut that worked only with Num Lock off would seem broken, so one
  // refusal gives back the variants already granted.
  if (taken || failed) {
    for (quint16 m : granted) xcb_ungrab_key(c_, quint8(*keycode), root_, m);
    xcb_flush(c_);
    throw HotkeyRegistrationError(taken ? "another program holds these keys" : "the X server refused the grab");
  }
  grabs_.insert(hotkey.identifier, Grab{hotkey, quint8(*keycode), *mask, std::move(keyDown)});
  co_return;
}

QCoro::Task<> X11HotkeyManager::unregister(Hotkey hotkey) {
  // An unknown identifier is ignored. Without a connection the hash is always empty, so the flush
  // never meets a null one.
  if (grabs_.contains(hotkey.identifier)) {
    _release(grabs_.take(hotkey.identifier));
    xcb_flush(c_);
  }
  co_return;
}

QCoro::Task<> X11HotkeyManager::unregisterAll() {
  for (const Grab &grab : std::as_const(grabs_)) _release(grab);
  grabs_.clear();
  if (c_ != nullptr) {
    // Round trip: when this completes the server has let the keys go, so
    // another client may take them at once (as after quitting).
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  co_return;
}

void X11HotkeyManager::_release(const Grab &grab) {
  for (quint16 m : x11GrabMasks(grab.mask)) xcb_ungrab_key(c_, grab.keycode, root_, m);
}

bool X11HotkeyManager::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
  if (eventType != "xcb_generic_event_t" || grabs_.isEmpty()) return false;
  const auto *event = static_cast<xcb_generic_event_t *>(message);
  // The top bit only marks events sent by another client and is masked off before comparing the
  // type.
  if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
  const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
  // Grabbed keys are reported on the root, where the grab was made; presses for the program's own
  // windows pass on to Qt.
  if (press->event != root_) return false;
  for (const Grab &grab : std::as_const(grabs_)) {
    // A lock bit is ignored unless the shortcut itself asks for it. For Control (4) pressed with
    // Num Lock on, state 20 reduces to 4 and matches. A shortcut with mask 6 ignores only Num
    // Lock, so state 22 matches and state 4 does not.
    const quint16 ignored = kLockBits & ~grab.mask;
    if (grab.keycode != press->detail || (press->state & kModifierBits & ~ignored) != grab.mask) continue;
    // After the filter returns: the handler may show windows or change the
    // registrations, which must not happen inside Qt's event dispatch.
    QPointer<X11HotkeyManager> self(this);
    const QString id = grab.hotkey.identifier;
    QMetaObject::invokeMethod(this, [self, id] {
      // The shortcut may have been unregistered while the call was queued. The record is copied
      // because the handler may change the hash.
      if (!self || !self->grabs_.contains(id)) return;
      const Grab g = self->grabs_.value(id);
      if (g.keyDown) g.keyDown(g.hotkey);
    }, Qt::QueuedConnection);
    return true;
  }
  return false;
}

}  // namespace frambo
