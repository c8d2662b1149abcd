#pragma once

#include "app/capture/capture_session.h"
#include "app/services/shelf_store.h"
#include "toolkit/core/geometry.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <optional>

namespace frambo {

enum class CaptureStart { started, noPermission, busy, failed };

// Drives one capture from its start to one final action, over the host's
// capture channel and the platform plug-ins.
class CaptureController {
 public:
  explicit CaptureController(CaptureSession &session) : session_(session) {}

  CaptureSession &session() { return session_; }
  bool busy() const { return busy_; }
  const std::optional<QString> &lastDialogDirectory() const { return lastDialogDirectory_; }

  QCoro::Task<CaptureStart> begin(CaptureIntent intent, CaptureMode mode);
  QCoro::Task<> freeze();
  QCoro::Task<> cancel();

  QCoro::Task<> copy();
  QCoro::Task<> save(QString title, QString fileName);
  // How a share ended. Unless it `ended`, the capture stays open, marks and
  // area as they were, for another ending: the chooser was closed without
  // a choice (`kept`), or the share step failed (`failed`).
  enum class ShareEnd { ended, kept, failed };
  QCoro::Task<ShareEnd> share(QString fileName, Rect anchor);
  // share for a capture started for sharing (its answer), else copy (ended).
  QCoro::Task<ShareEnd> finish(QString fileName, Rect anchor);
  QCoro::Task<> shelve();
  QCoro::Task<> unshelve();

  QCoro::Task<CaptureStart> reopen(ShelfItem item);

 private:
  class _FinalAction;

  QCoro::Task<> _hideSettingsWindow();
  // False when the freeze failed (already logged and cancelled).
  QCoro::Task<bool> _freeze();
  // The overlay takes keys once the frozen screen is attached, before its
  // mosaics are built: a final action asked for meanwhile waits for them.
  // False when the capture ended meanwhile.
  QCoro::Task<bool> _untilMosaics();
  // None when the save mode asks or the folder took nothing; in the latter
  // case the user is told the folder and why, as the dialog opens.
  QCoro::Task<std::optional<QString>> _saveToFolder(QByteArray png, QString name);
  QCoro::Task<std::optional<QString>> _saveWithDialog(QByteArray png, QString name);
  // A notification that the chosen file could not be written, and why.
  void _tellSaveFailed(const QString &reason);
  // A capture whose screen could not be taken: the notification says why.
  void _tellCaptureFailed(const QString &reason);
  QCoro::Task<> _consumeShelfItem();
  QCoro::Task<> _leaveAfterFailure();
  static QImage _composeShelfScreen(const ShelfItem &item, const ScreenTarget &target, Offset offset);
  static QImage _decodePng(const QByteArray &bytes);

  CaptureSession &session_;
  bool busy_ = false;
  // Counts captures: cancel() starts a new count, so the late reply of an
  // abandoned step (a host that answered after Esc) neither clears the busy
  // flag of the next capture nor touches its session.
  quint64 capture_ = 0;
  std::optional<QString> lastDialogDirectory_;
  // A freeze asked for while begin was still waiting for the overlay.
  bool freezePending_ = false;
  // A final action is running; a repeated press does nothing.
  bool finishing_ = false;
};

}  // namespace frambo
