#pragma once

#include "host/platform/portal/portal_parent_window.h"
#include "host/platform/portal/portal_request.h"
#include "plugins/file_selector/file_selector.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <memory>

class QWindow;

namespace frambo {

// Where the file dialogs come from: the desktop portal's FileChooser where
// the session offers it, else Qt's own. FRAMBO_DIALOG_BACKEND ("portal",
// "qt") forces one, for tests; an unknown name is automatic.
enum class DialogBackend { automatic, portal, qt };
DialogBackend dialogBackendFrom(const QByteArray &forced);

// The desktop portal's file dialogs (org.freedesktop.portal.FileChooser):
// the save dialog and folder chooser the desktop shows every program.
// Whether the session offers them is asked once, when the object is made,
// without waiting for the answer; every dialog runs on the caller's event
// loop, which keeps turning while it is up.
class PortalFileChooser : public QObject {
  Q_OBJECT
 public:
  static const QString kInterface;

  // `automatic` asks the portal for the interface's version; `portal`
  // takes it as offered, `qt` as not.
  PortalFileChooser(QDBusConnection bus, DialogBackend backend, QObject *parent = nullptr);

  // Whether dialogs go through the portal, once the question asked at
  // construction has its answer.
  QCoro::Task<bool> offered();

  // On Wayland, where the host gives it, what names a window for the
  // dialogs; without it they have no parent there.
  void setWaylandExporter(std::shared_ptr<WaylandWindowExporter> exporter) { wayland_ = std::move(exporter); }

  // The name of `window` for a dialog that belongs to it: its X11 id on
  // X11, its export on Wayland; none for no window or a hidden one.
  PortalParentWindow parentFor(QWindow *window);

  // SaveFile, modal to `parentWindow` (see parentFor), with the
  // suggested name, the folder it opens in and one filter per group (the
  // first selected).
  QCoro::Task<PortalResponse> saveFile(QString parentWindow, QString title, QString suggestedName, QString folder,
                                       QList<FileTypeGroup> types);
  // OpenFile for one folder, not modal, opening in `folder`.
  QCoro::Task<PortalResponse> chooseFolder(QString parentWindow, QString title, QString folder);

  // The local path of a successful answer's first "uris" entry; none for
  // another answer, or a URI that is no local file.
  static std::optional<QString> chosenPath(const PortalResponse &response);

 Q_SIGNALS:
  void answered();

 private:
  void _probe();

  QDBusConnection bus_;
  PortalRequest requests_;
  std::optional<bool> offered_;
  std::shared_ptr<WaylandWindowExporter> wayland_;
  bool toldNoWindow_ = false;
};

// The save dialog through the portal where it is offered; Qt's (or
// `fallback`) elsewhere, and where the portal fails to show one, so a
// failing desktop never costs the user the picture. The desktop's dialog
// gives the name as typed, without adding the extension.
class PortalFileSelector : public FileSelector {
 public:
  PortalFileSelector(std::shared_ptr<PortalFileChooser> portal, std::shared_ptr<FileSelector> fallback);
  QCoro::Task<std::optional<QString>> getSaveLocation(QString suggestedName, std::optional<QString> initialDirectory,
                                                      QList<FileTypeGroup> acceptedTypes) override;

 private:
  std::shared_ptr<PortalFileChooser> portal_;
  std::shared_ptr<FileSelector> fallback_;
};

}  // namespace frambo
