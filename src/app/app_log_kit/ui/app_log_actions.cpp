#include "app/app_log_kit/ui/app_log_screen.h"
#include "app/app_log_kit/ui/log_export.h"
#include "app/app_ui_kit/fab.h"
#include "app/app_ui_kit/files/app_temp.h"
#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/sheets.h"
#include "app/app_ui_kit/toast.h"
#include "plugins/clipboard/text_clipboard.h"
#include "plugins/file_selector/file_selector.h"
#include "toolkit/core/errors.h"

#include <QFileInfo>

namespace frambo {

namespace {

AppBottomSheetMenuItem menuItem(QString icon, QString label, AppLogScreen::MenuAction action, bool danger = false) {
  return {.icon = std::move(icon),
          .label = std::move(label),
          .onTap = [action](QWidget *from) { closeSheet(from, action); },
          .danger = danger};
}

}  // namespace

QCoro::Task<> AppLogScreen::openShareMenu() {
  // One export prepares at a time.
  if (busy_) co_return;
  QPointer<AppLogScreen> self(this);
  std::vector<AppBottomSheetMenuEntry> entries = {menuItem(QStringLiteral("ios_share"), texts_.shareToApp,
                                                           MenuAction::shareToApp)};
  if (delegate_.extraShare) {
    entries.push_back(menuItem(QStringLiteral("ios_share"), texts_.extraShare, MenuAction::extraShare));
  }
  entries.push_back(menuItem(QStringLiteral("save_alt_outlined"), texts_.saveToFile, MenuAction::saveToFile));
  entries.push_back(menuItem(QStringLiteral("content_copy_outlined"), texts_.copy, MenuAction::copy));
  const auto action = co_await showAppBottomSheet<MenuAction>(
      fab_, [entries](QWidget *) -> QWidget * { return new AppBottomSheetMenu(entries); });
  if (!self || !action) co_return;
  co_await runAction(*action);
}

QCoro::Task<> AppLogScreen::openMenu() {
  QPointer<AppLogScreen> self(this);
  std::vector<AppBottomSheetMenuEntry> entries = {
      menuItem(QStringLiteral("delete_outline"), texts_.clear, MenuAction::clear, true)};
  // Opened by the bar's ⋮ button, it opens at that button.
  QWidget *from = menuButton_ ? menuButton_.data() : static_cast<QWidget *>(this);
  const auto action = co_await showAppBottomSheet<MenuAction>(
      from, [entries](QWidget *) -> QWidget * { return new AppBottomSheetMenu(entries); });
  if (!self || !action) co_return;
  co_await runAction(*action);
}

QCoro::Task<> AppLogScreen::runAction(MenuAction action) {
  const bool filtered = log_view::isFiltered(filter_);
  QPointer<AppLogScreen> self(this);
  switch (action) {
    case MenuAction::shareToApp:
      co_await _shareTo(
          [this, target = delegate_.shareFile](QWidget *context, QString file) {
            return _shareSayingFailures(target, context, std::move(file));
          },
          filtered);
      break;
    case MenuAction::extraShare:
      if (delegate_.extraShare) {
        co_await _shareTo(
            [this, target = delegate_.extraShare](QWidget *context, QString file) {
              return _shareSayingFailures(target, context, std::move(file));
            },
            filtered);
      }
      break;
    case MenuAction::saveToFile:
      co_await _shareTo([this](QWidget *context, QString file) { return _saveToFile(context, std::move(file)); },
                        filtered);
      break;
    case MenuAction::copy:
      co_await _copySelection();
      break;
    case MenuAction::clear: {
      const bool removed = co_await logger_.clear();
      if (!self) co_return;
      _recompute();
      // A log file that stayed on disk is said, not hidden behind "cleared".
      showAppToast(this, removed ? texts_.cleared : texts_.clearFailed);
      break;
    }
  }
}

void AppLogScreen::_setBusy(bool busy) {
  busy_ = busy;
  fab_->setBusy(busy);
  fab_->setEnabled(!busy);
  // Drawn now, so the progress state shows before the work starts.
  if (fab_->isVisible()) fab_->repaint();
}

QStringList AppLogScreen::_selectionLines() const {
  return log_export::selectionLines(logger_.store().entries(), filter_);
}

QCoro::Task<std::optional<QString>> AppLogScreen::_prepareSelection() {
  const QStringList lines = _selectionLines();
  if (lines.isEmpty()) co_return std::nullopt;
  co_return co_await log_export::writeSelection(delegate_.fileStem, log_export::stamp(services_.now()), lines);
}

QCoro::Task<std::optional<QString>> AppLogScreen::_prepareWholeFile() {
  // The logger outlives the screen, which may close while this waits.
  AppLogger &logger = logger_;
  co_await logger.flush();
  const std::optional<QString> path = co_await logger.filePath();
  if (!path || !QFileInfo::exists(*path)) co_return std::nullopt;
  co_return path;
}

QCoro::Task<> AppLogScreen::_shareTo(ShareFileCallback target, bool filtered) {
  QPointer<AppLogScreen> self(this);
  _setBusy(true);
  std::optional<QString> file;
  try {
    file = filtered ? co_await _prepareSelection() : co_await _prepareWholeFile();
  } catch (...) {
    if (self) _setBusy(false);
    throw;
  }
  // The selection's own folder goes once the file has been copied, nothing
  // took it, or the page closed first; the whole log is the logger's file.
  AppTempFolder selection(filtered && file ? QFileInfo(*file).absolutePath() : QString());
  if (!self) co_return;
  _setBusy(false);
  if (!file) {
    showAppToast(this, texts_.nothingToShare);
    co_return;
  }
  if (co_await target(this, *file)) selection.release();
}

QCoro::Task<bool> AppLogScreen::_shareSayingFailures(ShareFileCallback target, QWidget *context, QString file) {
  QPointer<AppLogScreen> self(this);
  QPointer<QWidget> guard(context);
  std::exception_ptr failure;
  try {
    co_return co_await target(context, std::move(file));
  } catch (...) {
    failure = std::current_exception();
  }
  // Nothing else on screen tells the user the file went nowhere; the
  // failure still goes on to be recorded.
  if (self && guard) showAppToast(guard, texts_.shareFailed);
  std::rethrow_exception(failure);
}

QCoro::Task<bool> AppLogScreen::_saveToFile(QWidget *context, QString file) {
  QPointer<QWidget> guard(context);
  const QString extension = log_export::extensionOf(file);
  const auto selector = services_.fileSelector();
  if (!selector) throw StateError(QStringLiteral("no save dialog plug-in"));
  // The group's extension is the dialog's default suffix, so the dialog adds
  // it before it asks whether to replace an existing file.
  QString name = log_export::suggestedName(delegate_.fileStem, log_export::stamp(services_.now()), file);
  std::optional<QString> directory;
  QList<FileTypeGroup> types;
  types.append(FileTypeGroup{QStringLiteral("Log"), QStringList(extension.mid(1))});
  QString target;
  for (;;) {
    const std::optional<QString> chosen = co_await selector->getSaveLocation(name, directory, types);
    if (!chosen) co_return false;
    target = log_export::withExtension(*chosen, extension);
    // A dialog that gave the name without its suffix never asked about the
    // file with it: an existing one goes back to the dialog, not under.
    if (target == *chosen || !QFileInfo::exists(target)) break;
    name = QFileInfo(target).fileName();
    directory = QFileInfo(target).absolutePath();
  }
  log_export::copyReplacing(file, target);
  if (guard) showAppToast(guard, texts_.saved);
  co_return false;
}

QCoro::Task<> AppLogScreen::_copySelection() {
  QPointer<AppLogScreen> self(this);
  const QStringList lines = _selectionLines();
  if (lines.isEmpty()) {
    showAppToast(this, texts_.nothingToShare);
    co_return;
  }
  const auto clipboard = services_.clipboard();
  if (!clipboard) throw StateError(QStringLiteral("no text clipboard plug-in"));
  co_await clipboard->setText(log_export::joinLines(lines));
  if (self) showAppToast(self, texts_.copied);
}

}  // namespace frambo
