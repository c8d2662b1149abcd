#include "app/main_app.h"

#include "app/app_ui_kit/update/update_check.h"
#include "app/l10n/app_localizations.h"
#include "app/services/permission_status.h"
#include "app/services/shelf_store.h"
#include "toolkit/core/async.h"

#include <QLocale>
#include <cmath>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace frambo {

QCoro::Task<> FramboAppState::_initTray() {
  if (trayService_ || localizations_ == nullptr) co_return;
  QPointer<FramboAppState> self(this);
  const auto later = [self](auto call) {
    return [self, call] {
      if (self) call(*self);
    };
  };
  TrayService::Actions actions{
      .onCaptureArea = later([](FramboAppState &s) { detach(s.capture()); }),
      .onCaptureWindow = later([](FramboAppState &s) { detach(s.capture(CaptureIntent::capture, CaptureMode::window)); }),
      .onCaptureScreen = later([](FramboAppState &s) { detach(s.capture(CaptureIntent::capture, CaptureMode::screen)); }),
      .onOpenShelfItem = [self](const QString &id) {
        if (self) detach(self->openShelfItem(id));
      },
      .onClearShelf = [] { detach(ShelfStore::instance().clear()); },
      .onOpenSettings = later([](FramboAppState &s) { detach(s.openSettingsFromTray()); }),
      .onQuit = later([](FramboAppState &s) { detach(s.quitApp()); }),
  };
  // Stored before any wait, so a second call does nothing.
  trayService_ = std::make_unique<TrayService>(std::move(actions));
  TrayService *tray = trayService_.get();
  co_await tray->setAttention(_needsAttention(), _flashAttention());
  if (!self || trayService_.get() != tray) co_return;
  co_await tray->init(trayLabels());
}

TrayLabels FramboAppState::trayLabels() const {
  const AppLocalizations &l = *localizations_;
  const AppSettings &settings = AppSettings::instance();
  TrayLabels labels{
      .captureArea = {l.trayCaptureArea(), settings.hotkey()},
      .captureWindow = {l.trayCaptureWindow(), settings.windowHotkey()},
      .captureScreen = {l.trayCaptureScreen(), settings.screenHotkey()},
      .shelfTitle = l.trayShelf(),
      .shelfEmpty = l.trayShelfEmpty(),
      .shelfClear = l.trayShelfClear(),
      .shelfItems = {},
      .settingsLabel = l.trayOpenSettings(),
      .quitLabel = l.trayQuit(),
      .settingsNote = _settingsNote(),
      .toolTip = l.appTitle(),
  };
  for (const ShelfItem &item : ShelfStore::instance().items().value()) {
    labels.shelfItems.append({item.shelfId, _shelfLabel(item)});
  }
  return labels;
}

bool FramboAppState::_needsAttention() const {
  return PermissionStatus::granted().value() == false || UpdateCheck::available().value() != nullptr;
}

bool FramboAppState::_flashAttention() const { return UpdateCheck::available().value() != nullptr; }

std::optional<QString> FramboAppState::_settingsNote() const {
  if (localizations_ == nullptr) return std::nullopt;
  if (PermissionStatus::granted().value() == false) return localizations_->trayNoteNoPermission();
  if (UpdateCheck::available().value() != nullptr) return localizations_->trayNoteUpdate();
  return std::nullopt;
}

namespace {

QString fromIcu(const icu::UnicodeString &text) {
  return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// The two formatters of one language, made from its own patterns for the
// skeletons; they read the wall-clock time given to them as GMT.
struct ShelfFormatters {
  QString localeName;
  std::unique_ptr<icu::SimpleDateFormat> day;
  std::unique_ptr<icu::SimpleDateFormat> time;

  explicit ShelfFormatters(const QString &name) : localeName(name) {
    const icu::Locale locale(name.toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return;
    day = make(*generator, locale, "MMMd");
    time = make(*generator, locale, "Hm");
  }

  static std::unique_ptr<icu::SimpleDateFormat> make(icu::DateTimePatternGenerator &generator,
                                                      const icu::Locale &locale, const char *skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern = generator.getBestPattern(icu::UnicodeString(skeleton, -1, US_INV), status);
    if (U_FAILURE(status)) return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return nullptr;
    // Gregorian in every language, as every other date of the program: the
    // Persian default calendar would name another month and day.
    format->adoptCalendar(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(),
                                                        icu::Locale(locale.getLanguage(), nullptr, nullptr,
                                                                    "calendar=gregorian"),
                                                        status));
    if (U_FAILURE(status)) return nullptr;
    return format;
  }
};

}  // namespace

QString shelfTimeLabel(const QDateTime &time, const QString &localeName) {
  // Made once per language: building the pattern generator loads locale data.
  static std::unique_ptr<ShelfFormatters> cached;
  if (!cached || cached->localeName != localeName) cached = std::make_unique<ShelfFormatters>(localeName);
  const QDateTime local = time.toLocalTime();
  if (!cached->day || !cached->time) {
    const QLocale locale(localeName);
    return locale.toString(local, QStringLiteral("MMM d")) + QLatin1Char(' ') +
           locale.toString(local, QStringLiteral("HH:mm"));
  }
  // Qt's idea of local time decides the wall clock; ICU only writes it out.
  const UDate wall = UDate(QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch());
  icu::UnicodeString day;
  icu::UnicodeString clock;
  cached->day->format(wall, day);
  cached->time->format(wall, clock);
  return fromIcu(day) + QLatin1Char(' ') + fromIcu(clock);
}

QString FramboAppState::_shelfLabel(const ShelfItem &item) const {
  return shelfTimeLabel(item.created, localizations_ ? localizations_->localeName() : QStringLiteral("en")) +
         QStringLiteral(" · ") + QString::number(std::llround(item.size.width)) + QChar(0x00D7) +
         QString::number(std::llround(item.size.height));
}

void FramboAppState::_onAttentionChanged() {
  if (!trayService_) return;
  QPointer<FramboAppState> self(this);
  TrayService *tray = trayService_.get();
  detach([](QPointer<FramboAppState> self, TrayService *tray) -> QCoro::Task<> {
    co_await tray->setAttention(self->_needsAttention(), self->_flashAttention());
    if (!self || self->trayService_.get() != tray) co_return;
    co_await tray->updateMenu(self->trayLabels());
  }(self, tray));
}

}  // namespace frambo
