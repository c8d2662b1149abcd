/*
 * Embeds the logging kit's viewer in a page of the application and supplies what the kit needs:
 * translated texts, label tags and a way to share a file. _build makes the viewer, at construction
 * and again on a language change. When the viewer shares, it calls _shareFile, which finds the
 * enclosing page, lets _origin compute its rectangle and passes both file and rectangle to the
 * share plug-in.
 */
#include "app/ui/app_log_screen.h"

#include "app/app_log_kit/ui/app_log_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/app_log_kit/core/log_label.h"
#include "app/utils/app_logger.h"
#include "plugins/share/share_sheet.h"
#include "toolkit/core/errors.h"
#include "toolkit/core/plugin_registry.h"

#include <QEvent>
#include <QVBoxLayout>

namespace frambo {

LogScreen::LogScreen(QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _build();
}

// Taken from LogLabel::values() in its order, so a label added there needs no change here.
QStringList LogScreen::knownLabels() {
  QStringList tags;
  for (const LogLabel label : LogLabel::values()) tags.append(label.tag());
  return tags;
}

// The strings are fetched at the moment of the call, so a viewer keeps the language it was built
// with until _build replaces it. Labels and levels share one text for "all".
AppLogTexts LogScreen::texts() {
  const AppLocalizations &l = AppLocalizations::of();
  AppLogTexts t;
  t.title = l.appLog();
  t.searchHint = l.appLogSearchHint();
  t.allLabels = l.appLogAll();
  t.allLevels = l.appLogAll();
  t.levelDebug = l.appLogLevelDebug();
  t.levelInfo = l.appLogLevelInfo();
  t.levelWarnings = l.appLogLevelWarnings();
  t.levelErrors = l.appLogLevelErrors();
  t.shareToApp = l.appLogShareToApp();
  t.extraShare = QString();
  t.saveToFile = l.appLogSaveToFile();
  t.saved = l.appLogSaved();
  t.copied = l.appLogCopied();
  t.clear = l.appLogClear();
  t.cleared = l.appLogCleared();
  t.empty = l.appLogEmpty();
  t.newestFirst = l.appLogNewestFirst();
  t.oldestFirst = l.appLogOldestFirst();
  t.nothingToShare = l.appLogNothingToShare();
  t.levelsTitle = l.appLogLevelsTitle();
  t.labelsTitle = l.appLogLabelsTitle();
  t.entriesTitle = l.appLogEntriesTitle();
  t.loggingOff = l.appLogLoggingOff();
  t.share = l.appLogShare();
  t.copy = l.appLogCopy();
  t.clearFailed = l.appLogClearFailed();
  t.shareFailed = l.appLogShareFailed();
  return t;
}

// mapTo is used only once the widget has been created, is visible and has a width. Otherwise the
// middle of the window serves: for 800 x 600 that is a 1 x 1 rectangle at (399.5, 299.5).
Rect LogScreen::_origin(const QWidget *context) {
  const QWidget *window = context ? context->window() : nullptr;
  if (context && context->testAttribute(Qt::WA_WState_Created) && context->isVisible() && context->width() > 0) {
    const QPoint topLeft = context->mapTo(window, QPoint(0, 0));
    return Rect::fromLTWH(topLeft.x(), topLeft.y(), context->width(), context->height());
  }
  const QSize size = window ? window->size() : QSize();
  return Rect::fromLTWH(size.width() / 2.0 - 0.5, size.height() / 2.0 - 0.5, 1, 1);
}

// The context pointer is used only before the co_await, so the page may go away while the chooser
// is open. Without a plug-in the task fails with StateError instead of returning false. If no
// LogScreen is among the parents, the context itself stays the anchor.
QCoro::Task<bool> LogScreen::_shareFile(QWidget *context, QString file) {
  const auto sheet = PluginRegistry::get<ShareSheet>();
  if (!sheet) throw StateError(QStringLiteral("no share sheet plug-in"));
  // Anchored at the log page itself, not at the button inside it.
  QWidget *page = context;
  for (QWidget *w = context; w; w = w->parentWidget()) {
    if (qobject_cast<LogScreen *>(w)) {
      page = w;
      break;
    }
  }
  co_return co_await sheet->shareFile(file, QStringLiteral("text/plain"), _origin(page));
}

void LogScreen::_build() {
  // Deletion waits for the event loop, as the old viewer may still be handling an event when a
  // rebuild starts.
  if (viewer_) viewer_->deleteLater();
  viewer_ = new AppLogScreen(appLogger(),
                             AppLogScreenDelegate{.shareFile = &LogScreen::_shareFile, .fileStem = "frambo-log"},
                             texts(), knownLabels(), AppLogScreenServices::standard(), this);
  layout()->addWidget(viewer_);
}

void LogScreen::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // A new language rebuilds the page; the viewer's state starts again from
  // the stored filter.
  if (event->type() == QEvent::LanguageChange) _build();
}

}  // namespace frambo
