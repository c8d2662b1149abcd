#pragma once

#include "plugins/hotkey/hotkey_manager.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>

struct xcb_connection_t;

namespace frambo {

// Passive key grabs on the root window over Qt's own X connection; the key
// presses they catch arrive through a native event filter on the UI thread.
// Off X11 every registration fails.
class X11HotkeyManager : public QObject, public QAbstractNativeEventFilter, public HotkeyManager {
  Q_OBJECT
 public:
  X11HotkeyManager();
  ~X11HotkeyManager() override;

  QCoro::Task<> registerHotkey(Hotkey hotkey, Handler keyDown) override;
  QCoro::Task<> unregister(Hotkey hotkey) override;
  QCoro::Task<> unregisterAll() override;
  // Only on X11, through Qt's own connection.
  bool registersShortcuts() const override { return c_ != nullptr; }

  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

 private:
  struct Grab {
    Hotkey hotkey;
    quint8 keycode = 0;
    quint16 mask = 0;
    Handler keyDown;
  };
  void _release(const Grab &grab);

  xcb_connection_t *c_ = nullptr;
  quint32 root_ = 0;
  QHash<QString, Grab> grabs_;
};

}  // namespace frambo
