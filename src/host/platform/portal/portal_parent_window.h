#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

class QWindow;

namespace frambo {

// The window a portal dialog belongs to, as the portal names it:
// "x11:<hex id>" on X11, "wayland:<handle>" on Wayland, "" for none. A
// Wayland handle is the window exported for the desktop's dialog, which
// finds the window by it only while the export lasts: hold this for as long
// as the dialog is up.
class PortalParentWindow {
 public:
  PortalParentWindow() = default;
  explicit PortalParentWindow(QString name, std::shared_ptr<void> exported = {})
      : name_(std::move(name)), exported_(std::move(exported)) {}

  const QString &name() const { return name_; }

 private:
  QString name_;
  std::shared_ptr<void> exported_;
};

// The portal's name for the X11 window `id`.
QString x11PortalParent(quint64 id);

// Exports a Wayland window for another program (the desktop's dialog),
// through the compositor's xdg-foreign protocol on Qt's own connection.
class WaylandWindowExporter {
 public:
  virtual ~WaylandWindowExporter() = default;
  // `window` as "wayland:<handle>", or none where it cannot be exported
  // (the log says why, once for each reason). Called on the UI thread.
  virtual PortalParentWindow exportWindow(QWindow *window) = 0;
};

}  // namespace frambo
