#include "toolkit/keys/hardware_keyboard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace frambo {

HardwareKeyboard::HardwareKeyboard() : QObject(QCoreApplication::instance()) {
  QCoreApplication::instance()->installEventFilter(this);
}

HardwareKeyboard &HardwareKeyboard::instance() {
  static QPointer<HardwareKeyboard> keyboard;
  if (!keyboard) keyboard = new HardwareKeyboard();
  return *keyboard;
}

HardwareKeyboard::HandlerId HardwareKeyboard::addHandler(Handler handler) {
  const HandlerId id = nextId_++;
  handlers_.push_back({id, std::move(handler)});
  return id;
}

void HardwareKeyboard::removeHandler(HandlerId id) {
  std::erase_if(handlers_, [id](const Entry &e) { return e.id == id; });
}

bool HardwareKeyboard::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  // An event sent straight to a widget passes the filter again at each
  // parent it propagates to; one from the window system first at its
  // window, then at the focus widget. Only the first sighting counts.
  if (!(watched->isWindowType() || watched->isWidgetType())) return false;
  auto *key = static_cast<QKeyEvent *>(event);
  const Sighting sighting{event, type, key->key(), key->timestamp(), key->isAutoRepeat()};
  if (sighting == seen_) return false;
  seen_ = sighting;
  // Forgotten once delivery is over, so that a later event at the same
  // address is not taken for this one.
  QTimer::singleShot(0, this, [this, event] {
    if (seen_.event == event) seen_ = {};
  });
  if (_isUnmarkedRepeat(key)) {
    // Handed on as the repeat it is, to the same receiver; the copy passes
    // here again as an event of its own.
    QKeyEvent repeat(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                     key->nativeModifiers(), key->text(), true, key->count(), key->device());
    repeat.setTimestamp(key->timestamp());
    QCoreApplication::sendEvent(watched, &repeat);
    event->setAccepted(repeat.isAccepted());
    return true;
  }
  return _dispatch(key);
}

bool HardwareKeyboard::_isUnmarkedRepeat(const QKeyEvent *event) {
  // The X server sends a held key's repeats as a release and a press of the
  // key at one instant. Qt marks the pair as a repeat only if the press has
  // already been read when it handles the release; on a busy machine it
  // may not have been, and the repeat arrives as a fresh press. Synthetic
  // events carry no scan code and are left alone.
  const KeyInstant instant{event->nativeScanCode(), event->timestamp()};
  if (event->type() == QEvent::KeyRelease) {
    lastRelease_ = event->isAutoRepeat() ? KeyInstant{} : instant;
    return false;
  }
  const bool unmarked = !event->isAutoRepeat() && instant.scanCode != 0 && instant == lastRelease_;
  lastRelease_ = {};
  return unmarked;
}

bool HardwareKeyboard::_dispatch(QKeyEvent *event) {
  // Newest first; a handler may add or remove handlers while it runs.
  std::vector<HandlerId> ids;
  for (const Entry &e : handlers_) ids.push_back(e.id);
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    auto found = std::find_if(handlers_.begin(), handlers_.end(), [id = *it](const Entry &e) { return e.id == id; });
    if (found == handlers_.end()) continue;
    Handler handler = found->handler;
    if (handler(event)) return true;
  }
  return false;
}

}  // namespace frambo
