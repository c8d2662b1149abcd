/*
 * Combines KWin's own verdict with an optional second permission, which is consulted only once
 * KWin has refused. preflight and openSettings settle for the answer the grabber already has,
 * while request asks again each time.
 */
#include "host/platform/kwin/kwin_screen_access.h"

#include "host/platform/kwin/kwin_desktop_entry.h"
#include "toolkit/core/debug_print.h"

namespace frambo {

KWinScreenAccess::KWinScreenAccess(KWinScreenshotGrabber *kwin, std::unique_ptr<ScreenAccess> fallback)
    : kwin_(kwin), fallback_(std::move(fallback)) {}

bool KWinScreenAccess::kwinAllows() {
  // An empty value means there is no answer yet, which differs from a refusal; only then is KWin
  // asked.
  std::optional<bool> allowed = kwin_->authorized();
  if (!allowed) allowed = kwin_->askConsent();
  return allowed.value_or(true);
}

bool KWinScreenAccess::preflight() {
  if (kwinAllows()) return true;
  return fallback_ && fallback_->preflight();
}

void KWinScreenAccess::request(std::function<void(bool)> answered) {
  // The consent is asked anew: the .desktop file may have been installed
  // since the last answer.
  if (kwin_->askConsent().value_or(true)) {
    answered(true);
  } else if (fallback_) {
    fallback_->request(std::move(answered));
  } else {
    answered(false);
  }
}

void KWinScreenAccess::openSettings() {
  if (fallback_ && !kwinAllows()) {
    fallback_->openSettings();
    return;
  }
  if (toldSettings_) return;
  // Set only on this path, so the fallback's settings can be opened again and again.
  toldSettings_ = true;
  debugPrint(QStringLiteral("[permission] KWin has no setting for this: it lets programs whose installed .desktop "
                            "file names %1 in X-KDE-DBUS-Restricted-Interfaces, and %2")
                 .arg(QLatin1String(kwin::kInterface), kwinEntryVerdict(QLatin1String(kwin::kInterface))));
}

}  // namespace frambo
