/*
 * Turns a hotkey's modifiers into an X modifier mask and widens that mask to the set to grab.
 * Whoever grabs with the set must ungrab with the same set, or some variants stay held.
 */
#include "host/platform/x11/x11_grab_masks.h"

namespace frambo {
namespace {

// X11 core modifier bits.
constexpr quint16 kShift = 1 << 0;
constexpr quint16 kLock = 1 << 1;
constexpr quint16 kControl = 1 << 2;
constexpr quint16 kMod1 = 1 << 3;
constexpr quint16 kMod2 = 1 << 4;
constexpr quint16 kMod4 = 1 << 6;

}  // namespace

std::optional<quint16> x11ModifierMask(const Hotkey &hotkey) {
  quint16 mask = 0;
  for (HotkeyModifier m : hotkey.modifiers.value_or(QList<HotkeyModifier>{})) {
    switch (m) {
      case HotkeyModifier::shift: mask |= kShift; break;
      case HotkeyModifier::capsLock: mask |= kLock; break;
      case HotkeyModifier::control: mask |= kControl; break;
      case HotkeyModifier::alt: mask |= kMod1; break;
      case HotkeyModifier::meta: mask |= kMod4; break;
      case HotkeyModifier::fn: return std::nullopt;
    }
  }
  return mask;
}

QList<quint16> x11GrabMasks(quint16 mask) {
  QList<quint16> masks;
  // Control+Alt is 4 | 8 = 12 and gives 12, 14, 28 and 30. A mask that already holds Lock, such as
  // 6, gives only 6 and 22, as duplicates are dropped.
  for (quint16 extra : {quint16(0), kLock, kMod2, quint16(kLock | kMod2)}) {
    if (!masks.contains(mask | extra)) masks.append(mask | extra);
  }
  return masks;
}

}  // namespace frambo
