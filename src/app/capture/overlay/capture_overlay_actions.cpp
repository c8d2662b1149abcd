/*
 * Carries out the ways a capture can end, as tasks that hand the work to the controller. The
 * overlay can go while such a task waits, so code that resumes and needs its members first tests a
 * QPointer taken before the wait. Cancel and unshelve share the `closing` flag, so that a second
 * request can't open another sheet over a pending one. Share and finish instead look at how the
 * controller's step ended and put up a toast if it failed.
 */
#include "app/app_ui_kit/toast.h"
#include "app/capture/capture_controller.h"
#include "app/capture/overlay/capture_overlay.h"
#include "app/capture/overlay/action_panel.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/app_settings.h"

#include <QDateTime>
#include <QLocale>

namespace frambo {

// Cancels at once when no screen is frozen, or when there are no marks and the mode isn't shelf.
// Otherwise the stored Esc action decides, and `ask` puts the choice to the user.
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
  try {
    EscAction action = AppSettings::instance().escAction().value();
    if (action == EscAction::ask) {
      const std::optional<CloseSheetResult> picked = co_await _showCloseSheet(fromButton);
      // A sheet dismissed without a choice keeps the capture open and stores nothing.
      if (!picked) {
        if (self) closing = false;
        co_return;
      }
      action = picked->action;
      // Stored even when the capture has ended meanwhile.
      if (picked->remember) co_await AppSettings::instance().setEscAction(action);
    }
    // Tested again because the capture may have ended during the sheet or the settings write.
    if (self && session.target()) {
      if (action == EscAction::discard) {
        co_await controller.cancel();
      } else {
        co_await controller.shelve();
      }
    }
  } catch (...) {
    // Left set, the flag would make every later close request on a marked capture return early.
    if (self) closing = false;
    throw;
  }
  if (self) closing = false;
}

QCoro::Task<std::optional<CloseSheetResult>> CaptureOverlay::_showCloseSheet(bool fromButton) {
  const bool shelfMode = session_.mode() == CaptureMode::shelf;
  QPointer<CaptureOverlay> self(this);
  // The builder captures the QPointer, not `this`, so it can still build the sheet if the overlay
  // has gone.
  return showAppBottomSheet<CloseSheetResult>(
      this,
      [self, shelfMode](QWidget *) {
        QWidget *sheet = buildCloseSheet(shelfMode);
        if (self) self->closeSheet_ = sheet;
        return sheet;
      },
      _cancelAnchor(fromButton));
}

std::optional<SheetAnchor> CaptureOverlay::_cancelAnchor(bool fromButton) const {
  const std::optional<Rect> area = session_.selection();
  if (!area) return std::nullopt;
  // Sheets place themselves in the window's coordinates.
  const QWidget *root = window();
  const Rect crop = area->shift(Offset::fromQt(QPointF(mapTo(root, QPoint(0, 0)))));
  if (fromButton && closeButtonKey && closeButtonKey->isVisible()) {
    const Offset c = Offset::fromQt(QPointF(closeButtonKey->mapTo(root, closeButtonKey->rect().center())));
    const Offset middle = crop.center();
    // The signs name the crop's corner nearest the button: with the crop centred at (300, 200), a
    // button at (520, 150) gives {1, -1}. A tie counts as right or bottom.
    return SheetAnchor::inside(crop, {c.dx >= middle.dx ? 1.0 : -1.0, c.dy >= middle.dy ? 1.0 : -1.0});
  }
  return SheetAnchor::centeredAt(crop.center());
}

QCoro::Task<> CaptureOverlay::_requestUnshelve() {
  CaptureSession &session = session_;
  CaptureController &controller = controller_;
  if (closing || !session.shelfId()) co_return;
  QPointer<CaptureOverlay> self(this);
  closing = true;
  try {
    const AppLocalizations &l10n = AppLocalizations::of();
    ConfirmSheetOptions options;
    options.anchor = _cancelAnchor(true);
    options.icon = QStringLiteral("help_outline");
    options.message = l10n.unshelveMessage();
    const std::optional<bool> yes = co_await showAppConfirmBottomSheet(this, l10n.no(), l10n.yes(), options);
    // A dismissed sheet yields an empty optional, which counts as no.
    if (yes == true && self && session.target()) co_await controller.unshelve();
  } catch (...) {
    if (self) closing = false;
    throw;
  }
  if (self) closing = false;
}

QString CaptureOverlay::_fileName() const {
  // The time uses dots because some file systems refuse colons in names.
  const QString stamp = QLocale().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd HH.mm.ss"));
  return AppLocalizations::of().saveFileName(stamp);
}

// In overlay coordinates: the visible share button's rectangle, else a 1 x 1 one at the crop's
// bottom-left corner.
Rect CaptureOverlay::_shareOrigin() const {
  if (shareButtonKey && shareButtonKey->isVisible()) {
    const QRect r(shareButtonKey->mapTo(this, QPoint(0, 0)), shareButtonKey->size());
    return Rect::fromLTWH(r.x(), r.y(), r.width(), r.height());
  }
  const Offset corner = session_.selection() ? session_.selection()->bottomLeft() : Offset{};
  return Rect::fromLTWH(corner.dx, corner.dy, 1, 1);
}

// Not a coroutine: it returns the controller's task and touches no member afterwards, so it needs
// no QPointer.
QCoro::Task<> CaptureOverlay::_copy() {
  _dropIntro();
  return controller_.copy();
}

QCoro::Task<> CaptureOverlay::_save() {
  _dropIntro();
  return controller_.save(AppLocalizations::of().savedNotificationTitle(), _fileName());
}

QCoro::Task<> CaptureOverlay::_share() {
  QPointer<CaptureOverlay> self(this);
  const auto end = co_await controller_.share(_fileName(), _shareOrigin());
  if (end == CaptureController::ShareEnd::failed && self) _tellShareFailed();
}

QCoro::Task<> CaptureOverlay::_finish() {
  QPointer<CaptureOverlay> self(this);
  const auto end = co_await controller_.finish(_fileName(), _shareOrigin());
  if (end == CaptureController::ShareEnd::failed && self) _tellShareFailed();
}

AppToast *CaptureOverlay::shareFailedToast() const { return shareFailedToast_.data(); }

void CaptureOverlay::_tellShareFailed() {
  // The capture stays open; the user reads why over it, long enough for a
  // sentence, and chooses another ending.
  delete shareFailedToast_.data();
  // The old toast is deleted first, so repeated failures don't stack; deleting null does nothing.
  shareFailedToast_ = new AppToast(window(), AppLocalizations::of().captureShareFailed(), nullptr, shareFailedToastMs);
}

}  // namespace frambo
