/*
 * Tells whether a key combination is free by grabbing its variants for a moment and reading one
 * outcome for each. The modifier names become an X11 mask, the record of this program's own grabs
 * is asked first, and the trial runs only when that has no entry. Whatever the trial was granted
 * is released before the answer is given.
 */
#include "host/platform/x11/x11_shortcut_probe.h"

#include "host/platform/x11/x11_grab_masks.h"

#include <xcb/xproto.h>

namespace frambo {

quint16 x11ModifierMask(const QStringList &names) {
  quint16 mask = 0;
  for (const QString &n : names) {
    if (n == QLatin1String("shift")) {
      mask |= XCB_MOD_MASK_SHIFT;
    } else if (n == QLatin1String("control")) {
      mask |= XCB_MOD_MASK_CONTROL;
    } else if (n == QLatin1String("alt")) {
      mask |= XCB_MOD_MASK_1;
    } else if (n == QLatin1String("meta")) {
      mask |= XCB_MOD_MASK_4;
    }
  }
  return mask;
}

OwnShortcuts &OwnShortcuts::shared() {
  static auto *own = new OwnShortcuts;
  return *own;
}

std::optional<bool> GrabHotkeyProbe::isFree(std::optional<qint64> keyCode, const QStringList &modifiers) {
  if (!keyCode || *keyCode < 8 || *keyCode > 255) return std::nullopt;
  const auto code = static_cast<quint8>(*keyCode);
  const quint16 mask = x11ModifierMask(modifiers);
  // Our own grab would answer BadAccess on the trial's connection.
  if (own_->contains(code, mask)) return true;

  // The variants the hot-key manager would grab.
  const QList<quint16> variants = x11GrabMasks(mask);
  const QList<KeyGrabTrial::Outcome> outcomes = trial_->grab(code, variants);
  QList<quint16> granted;
  bool taken = false;
  // A list of another length leaves some variant without an outcome, so the answer can no longer
  // be a plain yes.
  bool failed = outcomes.size() != variants.size();
  for (qsizetype i = 0; i < outcomes.size() && i < variants.size(); ++i) {
    switch (outcomes[i]) {
      case KeyGrabTrial::Outcome::Granted:
        granted.append(variants[i]);
        break;
      case KeyGrabTrial::Outcome::Taken:
        taken = true;
        break;
      case KeyGrabTrial::Outcome::Failed:
        failed = true;
        break;
    }
  }
  if (!granted.isEmpty()) trial_->release(code, granted);
  // One taken variant outweighs a failed one: Granted, Failed, Taken gives false, while Granted,
  // Failed gives none.
  if (taken) return false;
  if (failed) return std::nullopt;
  return true;
}

}  // namespace frambo
