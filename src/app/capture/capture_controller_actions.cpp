// The final actions: copy, save, share, set aside, remove from the shelf.
#include "app/capture/capture_controller.h"

#include "app/app_ui_kit/files/app_temp.h"
#include "app/capture/save_target.h"
#include "app/l10n/app_localizations.h"
#include "app/services/app_notifications.h"
#include "app/services/screen_capture.h"
#include "app/settings/app_settings.h"
#include "plugins/clipboard/text_clipboard.h"
#include "plugins/file_selector/file_selector.h"
#include "plugins/share/share_sheet.h"
#include "toolkit/channel/method_channel.h"
#include "toolkit/core/async.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/errors.h"
#include "toolkit/core/plugin_registry.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace frambo {

namespace {

QString _error() { return ToolkitErrors::describe(std::current_exception()); }

// A failure's cause as a user reads it: the system's reason for a write,
// the host's message for a folder it could not open.
QString _reasonOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const FileWriteError &e) {
    return e.reason();
  } catch (const PlatformException &e) {
    return e.message.isEmpty() ? e.code : e.message;
  } catch (const StateError &e) {
    return e.message();
  } catch (...) {
    return ToolkitErrors::describe(error);
  }
}

template <typename Plugin>
std::shared_ptr<Plugin> _plugin(const char *what) {
  auto plugin = PluginRegistry::get<Plugin>();
  if (!plugin) throw StateError(QStringLiteral("no ") + QString::fromLatin1(what) + QStringLiteral(" plug-in"));
  return plugin;
}

}  // namespace

// Held for the length of a final action: a second press while one runs
// does nothing, so one press writes one file and sets aside one item.
class CaptureController::_FinalAction {
 public:
  explicit _FinalAction(CaptureController &controller) : controller_(controller), owns_(!controller.finishing_) {
    controller_.finishing_ = true;
  }
  ~_FinalAction() {
    if (owns_) controller_.finishing_ = false;
  }
  bool repeated() const { return !owns_; }
  _FinalAction(const _FinalAction &) = delete;
  _FinalAction &operator=(const _FinalAction &) = delete;

 private:
  CaptureController &controller_;
  bool owns_;
};

QCoro::Task<bool> CaptureController::_untilMosaics() {
  const quint64 capture = capture_;
  // The build ends in a change of the session: its mosaics in place, or the
  // capture reset after a failure or Esc.
  while (capture == capture_ && session_.screen() && session_.mosaics().empty()) {
    co_await qCoro(&session_, &ChangeNotifier::changed);
  }
  co_return capture == capture_;
}

QCoro::Task<> CaptureController::copy() {
  _FinalAction action(*this);
  if (action.repeated() || !session_.hasSelection() || !co_await _untilMosaics()) co_return;
  const QByteArray png = co_await session_.renderPng();
  co_await ScreenCapture::copyPng(png);
  co_await _consumeShelfItem();
  co_await cancel();
}

QCoro::Task<CaptureController::ShareEnd> CaptureController::finish(QString fileName, Rect anchor) {
  if (session_.intent() == CaptureIntent::share) co_return co_await share(fileName, anchor);
  co_await copy();
  co_return ShareEnd::ended;
}

QCoro::Task<> CaptureController::save(QString title, QString fileName) {
  _FinalAction action(*this);
  if (action.repeated() || !session_.hasSelection() || !co_await _untilMosaics()) co_return;
  const QByteArray png = co_await session_.renderPng();
  const std::optional<QString> shelfId = session_.shelfId();
  co_await cancel();

  const QString name = fileName + QStringLiteral(".png");
  bool intoFolder = true;
  std::optional<QString> path = co_await _saveToFolder(png, name);
  if (!path) {
    intoFolder = false;
    path = co_await _saveWithDialog(png, name);
  }
  if (!path) co_return;

  if (AppSettings::instance().copyPathAfterSave().value()) {
    co_await _plugin<TextClipboard>("text clipboard")->setText(*path);
  }
  if (shelfId) co_await ShelfStore::instance().remove(*shelfId);
  if (intoFolder) {
    NotificationOptions options;
    options.id = QStringLiteral("saved");
    options.payload = *path;
    options.sound = false;
    options.action = AppLocalizations::of().savedNotificationAction();
    detach(AppNotifications::show(*path, title, options));
  }
}

QCoro::Task<std::optional<QString>> CaptureController::_saveToFolder(QByteArray png, QString name) {
  AppSettings &settings = AppSettings::instance();
  if (settings.saveMode().value() != SaveMode::folder || !settings.saveFolder().value()) co_return std::nullopt;
  QString folder = *settings.saveFolder().value();
  const std::optional<QString> bookmark = settings.saveFolderBookmark();
  bool accessing = false;
  std::optional<QString> path;
  // Why the folder took nothing, in the system's words; none: it is gone.
  std::optional<QString> reason;
  try {
    if (bookmark) {
      const SaveFolderAccess access = co_await ScreenCapture::beginSaveFolderAccess(*bookmark);
      accessing = true;
      folder = access.path;
      if (access.freshBookmark) co_await settings.setSaveFolder(folder, access.freshBookmark);
    }
    if (QFileInfo(folder).isDir()) {
      const QString target = uniquePath(folder, name);
      writeFileWhole(target, png);
      path = target;
    } else if (QFileInfo::exists(folder)) {
      reason = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    }
  } catch (...) {
    debugPrint(QStringLiteral("[save] folder ") + folder + QStringLiteral(" unavailable: ") + _error());
    if (QFileInfo::exists(folder)) reason = _reasonOf(std::current_exception());
  }
  if (accessing) {
    try {
      co_await ScreenCapture::endSaveFolderAccess();
    } catch (...) {
      debugPrint(QStringLiteral("[save] folder ") + folder + QStringLiteral(" unavailable: ") + _error());
    }
  }
  // The save dialog opens next; without this it would not say why.
  if (!path) {
    _tellSaveFailed(folder + QStringLiteral(": ") + reason.value_or(AppLocalizations::of().saveFolderGone()));
  }
  co_return path;
}

void CaptureController::_tellCaptureFailed(const QString &reason) {
  NotificationOptions options;
  options.id = QStringLiteral("capture_failed");
  detach(AppNotifications::show(reason, AppLocalizations::of().captureFailedNotificationTitle(), options));
}

void CaptureController::_tellSaveFailed(const QString &reason) {
  NotificationOptions options;
  options.id = QStringLiteral("save_failed");
  detach(AppNotifications::show(reason, AppLocalizations::of().saveFailedNotificationTitle(), options));
}

QCoro::Task<std::optional<QString>> CaptureController::_saveWithDialog(QByteArray png, QString name) {
  const auto dialog = _plugin<FileSelector>("save dialog");
  const QList<FileTypeGroup> types{{QStringLiteral("PNG"), {QStringLiteral("png")}}};
  std::optional<QString> initial = lastDialogDirectory_;
  // A failed write asks again, so the image is lost only when the user
  // cancels the dialog.
  while (true) {
    const std::optional<QString> chosen = co_await dialog->getSaveLocation(name, initial, types);
    if (!chosen) co_return std::nullopt;
    QString path = *chosen;
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
      path += QStringLiteral(".png");
      // The dialog confirmed the name as typed, not this one: never replace
      // an existing file the user was not asked about.
      if (QFileInfo(path).exists()) {
        const QFileInfo info(path);
        path = uniquePath(info.path(), info.fileName());
      }
    }
    try {
      writeFileWhole(path, png);
    } catch (const StateError &e) {
      debugPrint(QStringLiteral("[save] failed: ") + _error());
      // The dialog opens again at once; without this the user would not
      // know why. The reason is the file system's, as the write gave it.
      _tellSaveFailed(e.message());
      initial = QFileInfo(path).path();
      continue;
    }
    lastDialogDirectory_ = QFileInfo(path).path();
    co_return path;
  }
}

QCoro::Task<CaptureController::ShareEnd> CaptureController::share(QString fileName, Rect anchor) {
  _FinalAction action(*this);
  if (action.repeated() || !session_.hasSelection() || !co_await _untilMosaics()) co_return ShareEnd::ended;
  const quint64 capture = capture_;
  const QByteArray png = co_await session_.renderPng();
  // Gone with this call unless an application took the file.
  AppTempFolder folder(co_await createAppTempDir());
  const QString path = folder.path() + QLatin1Char('/') + fileName + QStringLiteral(".png");
  writeFileWhole(path, png, /*private_=*/true);
  co_await ScreenCapture::setOverlayBelowMenus(true);
  bool shared = false;
  bool failed = false;
  try {
    const QString mimeType = QStringLiteral("image/png");
    shared = co_await _plugin<ShareSheet>("share sheet")->shareFile(path, mimeType, anchor);
  } catch (...) {
    debugPrint(QStringLiteral("[share] failed: ") + _error());
    failed = true;
  }
  // Nothing took the image (the chooser closed without a choice, or the
  // share failed): the capture keeps its marks and area for another ending,
  // with the overlay back above everything. One closed meanwhile stays
  // closed.
  if (failed || !shared) {
    folder.remove();
    if (capture != capture_) co_return ShareEnd::ended;
    co_await ScreenCapture::setOverlayBelowMenus(false);
    co_return failed ? ShareEnd::failed : ShareEnd::kept;
  }
  // The application reads it when it likes; the next start's sweep takes
  // it once it is old.
  folder.release();
  co_await _consumeShelfItem();
  co_await cancel();
  co_return ShareEnd::ended;
}

QCoro::Task<> CaptureController::_consumeShelfItem() {
  if (const auto id = session_.shelfId()) co_await ShelfStore::instance().remove(*id);
}

QCoro::Task<> CaptureController::shelve() {
  _FinalAction action(*this);
  if (action.repeated() || !session_.selection() || !session_.screen() || !co_await _untilMosaics()) co_return;
  const QByteArray png = co_await session_.renderCropPng();
  const Rect area = *session_.selection();
  const Offset offset{-std::min(area.left, area.right), -std::min(area.top, area.bottom)};
  std::vector<AnnotationPtr> moved;
  for (const auto &annotation : session_.annotations()) moved.push_back(annotation->moved(offset));
  const Size size{std::abs(area.right - area.left), std::abs(area.bottom - area.top)};
  const double scale = session_.target() ? session_.target()->scale : 1.0;
  co_await ShelfStore::instance().add(std::move(moved), session_.shelfId(), png, size, scale);
  co_await cancel();
}

QCoro::Task<> CaptureController::unshelve() {
  _FinalAction action(*this);
  if (action.repeated()) co_return;
  const std::optional<QString> id = session_.shelfId();
  if (!id) co_return;
  co_await ShelfStore::instance().remove(*id);
  co_await cancel();
}

}  // namespace frambo
