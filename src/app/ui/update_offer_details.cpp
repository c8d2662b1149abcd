/*
 * Turns an update offer into the texts of its sheet, shows the sheet and acts on the answer. The
 * texts depend on whether the offer comes from a store and, if not, on whether it installs in
 * place, which has to be awaited before the sheet can open. A separate counter records the manual
 * checks in progress.
 */
#include "app/ui/update_offer_details.h"

#include "app/app_ui_kit/update/store_update.h"
#include "app/app_ui_kit/update/update_check.h"
#include "app/app_ui_kit/update/update_start.h"
#include "app/app_ui_kit/update_sheet.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/date_format.h"

#include <QDateTime>
#include <QPointer>

namespace frambo {

namespace {

// A plain int without a lock, so scopes must begin and end on the same thread.
int runningChecks = 0;

}  // namespace

QString updateVersionText(const UpdateInfo &info) {
  // A store offer returns here, so neither build number nor beta mark is added to it.
  if (info.store) return info.displayVersion();
  QString text = info.version + QStringLiteral(" (") + QString::number(info.build) + QLatin1Char(')');
  if (info.beta) text += QStringLiteral(" \u00B7 ") + AppLocalizations::of().betaLabel();
  return text;
}

std::optional<QString> updateReleasedOnText(const UpdateInfo &info) {
  if (!info.date) return std::nullopt;
  const AppLocalizations &l = AppLocalizations::of();
  QDateTime when = QDateTime::fromString(*info.date, Qt::ISODateWithMs);
  if (!when.isValid()) when = QDateTime::fromString(*info.date, Qt::ISODate);
  // The day is the user's local one: "2025-03-07T23:30:00Z" is shown as March 8 at two hours east
  // of UTC.
  const QString shown = when.isValid() ? formatYearMonthDay(when.toLocalTime().date(), l.localeName()) : *info.date;
  return l.releasedOnLabel(shown);
}

UpdateOfferTexts updateOfferTexts(const UpdateInfo &info, bool inApp) {
  const AppLocalizations &l = AppLocalizations::of();
  QString action;
  if (info.store) {
    action = l.updateInStoreAction(appStoreKindLabel(*info.store));
  } else {
    action = inApp ? l.updateInstallAction() : l.downloadLabel();
  }
  return {l.updateAvailableLabel(), updateVersionText(info), updateReleasedOnText(info), l.whatsNewLabel(), action};
}

QCoro::Task<OfferAnswer> presentUpdateOffer(QWidget *context, UpdateInfoPtr info) {
  QPointer<QWidget> page(context);
  const bool inApp = co_await installsInApp(info);
  if (!page) co_return OfferAnswer::notShown;
  const UpdateOfferTexts texts = updateOfferTexts(*info, inApp);
  const QStringList notes = info->notesFor(AppLocalizations::of().localeName());
  const bool accepted = co_await showAppUpdateOfferSheet(page, notes, texts);
  co_return accepted ? OfferAnswer::accepted : OfferAnswer::declined;
}

QCoro::Task<bool> showUpdateOfferSheet(QWidget *context, UpdateInfoPtr info) {
  const OfferAnswer answer = co_await presentUpdateOffer(context, std::move(info));
  co_return answer == OfferAnswer::accepted;
}

QCoro::Task<> offerUpdate(QWidget *context, UpdateInfoPtr info) {
  QPointer<QWidget> page(context);
  const OfferAnswer answer = co_await presentUpdateOffer(context, info);
  // A sheet that never opened was not seen: the build stays on offer.
  if (answer == OfferAnswer::notShown) co_return;
  // The dismissal is awaited before the update starts, so it does not depend on how the
  // installation goes. If the page vanished meanwhile, the build is still dismissed but nothing is
  // installed.
  co_await UpdateCheck::dismissOffer(info);
  if (answer == OfferAnswer::accepted && page) co_await startUpdate(info);
}

bool manualCheckRunning() { return runningChecks > 0; }

ManualCheckScope::ManualCheckScope() { ++runningChecks; }

ManualCheckScope::~ManualCheckScope() { --runningChecks; }

}  // namespace frambo
