#pragma once

// What an update offer looks like to the user and what answering it does:
// the offer sheet's texts and action, the dismissal, and the flag that keeps
// the main shell's own offers away while the about page's manual check
// shows its result.

#include "app/app_ui_kit/update/update_info.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace frambo {

struct UpdateOfferTexts;

// "1.4.0 (40)", "1.4.0 (40) · Beta"; a store offer's display version alone.
QString updateVersionText(const UpdateInfo &info);
// "Released March 7, 2025" in the current language; a date that does not
// parse is shown as it stands; none without a date.
std::optional<QString> updateReleasedOnText(const UpdateInfo &info);
// The five texts of the offer sheet for an offer that installs in place or not.
UpdateOfferTexts updateOfferTexts(const UpdateInfo &info, bool inApp);

enum class OfferAnswer { notShown, declined, accepted };

// Shows the offer sheet over `context`; notShown when the context went away
// before the sheet could open.
QCoro::Task<OfferAnswer> presentUpdateOffer(QWidget *context, UpdateInfoPtr info);
// True when the user chose the sheet's action.
QCoro::Task<bool> showUpdateOfferSheet(QWidget *context, UpdateInfoPtr info);
// The sheet, then the dismissal of the build (whatever the answer, once the
// user has seen it), then the installation when accepted.
QCoro::Task<> offerUpdate(QWidget *context, UpdateInfoPtr info);

// True from the start of a manual check until its result has been shown
// and closed. Overlapping checks are counted, so the first to end does not
// clear the flag of the other.
bool manualCheckRunning();

// Holds manualCheckRunning for its lifetime.
class ManualCheckScope {
 public:
  ManualCheckScope();
  ~ManualCheckScope();
  ManualCheckScope(const ManualCheckScope &) = delete;
  ManualCheckScope &operator=(const ManualCheckScope &) = delete;
};

}  // namespace frambo
