#pragma once

#include "host/host_services.h"

#include <QSet>
#include <QStringList>

namespace frambo {

// X11 modifier bits of the channel's modifier names ("shift", "control",
// "alt", "meta"); other names add nothing.
quint16 x11ModifierMask(const QStringList &names);

// One trial grab of a key combination on the root window.
class KeyGrabTrial {
 public:
  enum class Outcome { Granted, Taken, Failed };
  virtual ~KeyGrabTrial() = default;
  // Grabs every variant in `masks` at once; for each, whether it was
  // granted, held by another client (BadAccess) or failed otherwise.
  virtual QList<Outcome> grab(quint8 keycode, const QList<quint16> &masks) = 0;
  virtual void release(quint8 keycode, const QList<quint16> &masks) = 0;
};

// Combinations this program has grabbed itself, so that the probe does
// not report its own shortcuts as taken. The global-shortcut code adds
// and removes its grabs here.
class OwnShortcuts {
 public:
  static OwnShortcuts &shared();
  void add(quint8 keycode, quint16 mask) { held_.insert(key(keycode, mask)); }
  void remove(quint8 keycode, quint16 mask) { held_.remove(key(keycode, mask)); }
  bool contains(quint8 keycode, quint16 mask) const { return held_.contains(key(keycode, mask)); }

 private:
  static quint32 key(quint8 keycode, quint16 mask) { return (quint32{keycode} << 16) | mask; }
  QSet<quint32> held_;
};

// Whether a key combination is free, by grabbing it for a moment: another
// client holding it makes the grab fail with BadAccess. The grab is tried
// with and without Caps Lock and Num Lock, since a client that holds the
// shortcut usually holds those variants too.
class GrabHotkeyProbe : public HotkeyProbe {
 public:
  GrabHotkeyProbe(KeyGrabTrial *trial, const OwnShortcuts *own) : trial_(trial), own_(own) {}
  // keyCode is an X11 key code; none, or one outside 8..255, cannot be
  // probed.
  std::optional<bool> isFree(std::optional<qint64> keyCode, const QStringList &modifiers) override;

 private:
  KeyGrabTrial *trial_;
  const OwnShortcuts *own_;
};

}  // namespace frambo
