#include "app/capture/capture_controller.h"
#include "app/capture/overlay/capture_overlay.h"
#include "app/capture/overlay/action_panel.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/app_settings.h"

#include <QDateTime>
#include <QLocale>

namespace frambo {

QCoro::Task<> CaptureOverlay::_requestCancel(bool fromButton) {
  CaptureSession &session = session_;
  CaptureController &controller = controller_;
  if (!session.screen() || (session.annotations().empty() && session.mode() != CaptureMode::shelf)) {
    co_await controller.cancel();
    co_return;
  }
  if (closing) co_return;
  QPointer<CaptureOverlay> self(this);
  closing = true;
  EscAction action = AppSettings::instance().escAction().value();
  // Until the close sheet exists, asking sets the capture aside: nothing
  // is lost and it can be reopened from the menu.
  if (action == EscAction::ask) action = EscAction::shelve;
  try {
    if (session.target()) {
      if (action == EscAction::discard) {
        co_await controller.cancel();
      } else {
        co_await controller.shelve();
      }
    }
  } catch (...) {
    if (self) closing = false;
    throw;
  }
  if (self) closing = false;
}

QCoro::Task<> CaptureOverlay::_requestUnshelve() {
  // Removing a reopened capture from the shelf needs its confirmation
  // sheet, which the close flow builds; until then the button does nothing.
  co_return;
}

QString CaptureOverlay::_fileName() const {
  const QString stamp = QLocale().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd HH.mm.ss"));
  return AppLocalizations::of().saveFileName(stamp);
}

Rect CaptureOverlay::_shareOrigin() const {
  if (shareButtonKey && shareButtonKey->isVisible()) {
    const QRect r(shareButtonKey->mapTo(this, QPoint(0, 0)), shareButtonKey->size());
    return Rect::fromLTWH(r.x(), r.y(), r.width(), r.height());
  }
  const Offset corner = session_.selection() ? session_.selection()->bottomLeft() : Offset{};
  return Rect::fromLTWH(corner.dx, corner.dy, 1, 1);
}

QCoro::Task<> CaptureOverlay::_save() {
  return controller_.save(AppLocalizations::of().savedNotificationTitle(), _fileName());
}

QCoro::Task<> CaptureOverlay::_share() { return controller_.share(_fileName(), _shareOrigin()); }

}  // namespace frambo

namespace frambo {

QCoro::Task<> CaptureOverlay::_finish() { return controller_.finish(_fileName(), _shareOrigin()); }

}  // namespace frambo
