/*
 * Builds the About tab as one column whose rows are made anew by _build whenever a watched value
 * changes: the shortcut list, whether the session registers shortcuts, or the desktop's own
 * triggers. _appHint turns the same values into a sentence with a clickable pill, and a click on
 * it runs the edit handler given to the constructor. The page keeps no copy of the settings; each
 * build reads them afresh.
 */
#include "app/ui/about_screen.h"

#include "app/app_ui_kit/pill_hint_text.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/tiles.h"
#include "app/app_ui_kit/tokens.h"
#include "app/l10n/app_localizations.h"
#include "app/services/session_desktop.h"
#include "app/settings/app_settings.h"
#include "app/settings/hotkey_status.h"
#include "app/ui/hotkey_picker.h"
#include "app/ui/our_apps.h"
#include "app/ui/section_screen.h"
#include "app/ui/window_height_sync.h"
#include "toolkit/core/async.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace frambo {

namespace {

// The tray's template image (black on transparent) in the theme's
// secondary list colour.
class TintedTrayIcon : public QWidget {
 public:
  TintedTrayIcon() { setFixedSize(AboutScreen::kProductIconSize, AboutScreen::kProductIconSize); }

 protected:
  // The tint is made in a separate transparent image because SourceIn keeps only the alpha of what
  // is already there: painted straight onto the widget, the fill would also colour the background.
  // The image is sized in device pixels, so at a ratio of 2 the 22 x 22 icon is composed in 44 x
  // 44 pixels and stays sharp.
  void paintEvent(QPaintEvent *) override {
    static const QImage mask(QStringLiteral(":/assets/tray_icon_macos_36.png"));
    const qreal dpr = devicePixelRatioF();
    QImage tinted(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    tinted.setDevicePixelRatio(dpr);
    tinted.fill(Qt::transparent);
    QPainter p(&tinted);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(size())), mask);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(size())), ListColors::secondary(this));
    // Painting on the image has to end before the image is itself drawn onto the widget.
    p.end();
    QPainter(this).drawImage(QPointF(0, 0), tinted);
  }
};

QWidget *gap(int height) {
  auto *space = new QWidget;
  space->setFixedHeight(height);
  return space;
}

}  // namespace

// The missing tray is decided first, then command against key, which gives four catalogue texts.
// With trayMissing true and command false the result is aboutAppSubtitleNoTray.
QString aboutAppHintText(const AppLocalizations &l, bool trayMissing, bool command, const QString &pill) {
  if (trayMissing) return command ? l.aboutAppSubtitleNoTrayCommand(pill) : l.aboutAppSubtitleNoTray(pill);
  return command ? l.aboutAppSubtitleCommand(pill) : l.aboutAppSubtitle(pill);
}

AboutScreen::AboutScreen(EditHotkey onEditHotkey, QWidget *parent)
    : QWidget(parent), onEditHotkey_(std::move(onEditHotkey)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  column_ = new RebuildingColumn([this](QWidget *context) { return _build(context); });
  // _appHint reads these values while building, so a source it newly depends on must be watched
  // here too, or the hint keeps its old text.
  column_->watch(AppSettings::instance().hotkeys());
  column_->watch(HotkeyStatus::sessionRegisters());
  column_->watch(HotkeyStatus::desktopTriggers());
  layout->addWidget(new WindowHeightSyncScroll(column_, this));
}

QWidget *AboutScreen::_appHint(QWidget *context) {
  const AppLocalizations &l = AppLocalizations::of();
  // The null character marks the pill's place: it goes into the translated text as the argument,
  // and PillHintText finds the span for it under the same key. QString(slot) has length 1, so it
  // is not the same as the empty string passed when there is no pill.
  const QChar slot(QChar::Null);
  const Hotkeys &hotkeys = AppSettings::instance().hotkeys().value();
  // Where the session registers no shortcuts, the keys are the ones the
  // user binds to the command, so the pill names the command.
  const bool registers = HotkeyStatus::sessionRegisters().value();
  // Where the desktop assigns the keys, its own words for them.
  const QString label = !registers         ? compositorCommand(HotkeySlot::capture)
                        : hotkeys.isEmpty() ? QString()
                                            : hotkeyShownText(hotkeys.first());
  // The list always holds one shortcut; without one the hint has no pill.
  const QString text = aboutAppHintText(l, SessionDesktop::current().trayMissing, !registers,
                                        label.isEmpty() ? QString() : QString(slot));
  QMap<QChar, InlineSpan> spans;
  if (!label.isEmpty()) {
    // The click can come after the page is gone, hence the guarded pointer. The handler is copied
    // so that the closure doesn't need this object, and an empty handler makes the click do
    // nothing.
    QPointer<QWidget> page(context);
    EditHotkey edit = onEditHotkey_;
    spans.insert(slot, hotkeyPillSpan(label, [page, edit] {
      if (page && edit) detach(edit(page, HotkeySlot::capture));
    }));
  }
  return new PillHintText(text, spans, QMargins(52, 0, 16, 12));
}

QList<QWidget *> AboutScreen::_build(QWidget *context) {
  const AppLocalizations &l = AppLocalizations::of();
  auto *product = new SettingsListRow({.title = l.appTitle(), .subtitle = std::nullopt, .leading = new TintedTrayIcon});
  auto *how = new SettingsListRow(
      {.title = l.aboutHowTitle(), .subtitle = l.aboutHowSubtitle(), .subtitleMaxLines = 4, .icon = QStringLiteral("crop_free")});
  auto *privacy = new SettingsListRow({.title = l.aboutPrivacyTitle(), .subtitle = l.aboutPrivacySubtitle(),
                                       .subtitleMaxLines = 2, .icon = QStringLiteral("lock_outline")});
  return {gap(12),
          listSection({product, _appHint(context), settingsSectionDivider(true), how, settingsSectionDivider(true),
                       privacy}),
          gap(6), listSection({ourAppsRow()}), gap(12)};
}

}  // namespace frambo
