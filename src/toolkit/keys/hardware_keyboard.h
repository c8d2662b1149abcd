#pragma once

#include <QObject>
#include <functional>
#include <vector>

class QKeyEvent;

namespace frambo {

// Handlers that see every key event of the application before focus-based
// handling does, newest first. A handler answers whether it took the event;
// a taken event goes no further. A held key's repeat that Qt delivers as a
// fresh press (on X11, on a busy machine) is handed on marked as a repeat.
class HardwareKeyboard : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<bool(QKeyEvent *)>;
  using HandlerId = quint64;

  static HardwareKeyboard &instance();

  HandlerId addHandler(Handler handler);
  void removeHandler(HandlerId id);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  HardwareKeyboard();
  bool _dispatch(QKeyEvent *event);
  bool _isUnmarkedRepeat(const QKeyEvent *event);

  struct Entry {
    HandlerId id;
    Handler handler;
  };
  std::vector<Entry> handlers_;
  HandlerId nextId_ = 1;
  struct Sighting {
    const QEvent *event = nullptr;
    int type = 0;
    int key = 0;
    quint64 timestamp = 0;
    bool repeat = false;
    bool operator==(const Sighting &) const = default;
  };
  Sighting seen_;
  struct KeyInstant {
    quint32 scanCode = 0;
    quint64 timestamp = 0;
    bool operator==(const KeyInstant &) const = default;
  };
  // The last release not marked as a repeat, for the press that may pair with it.
  KeyInstant lastRelease_;
};

}  // namespace frambo
