#pragma once

#include "host/platform/portal/portal_parent_window.h"

#include <QSet>
#include <QString>
#include <memory>

namespace frambo {

// Our windows exported for the desktop's dialogs through the compositor's
// xdg-foreign protocol (zxdg_exporter_v2, else v1), on Qt's own Wayland
// connection, since the window's surface lives there, but with an event
// queue of its own: Qt's queue is never dispatched here. The first export
// binds the exporter; each export lasts as long as the PortalParentWindow
// it made. UI thread only.
class XdgForeignExporter : public WaylandWindowExporter {
 public:
  XdgForeignExporter();
  ~XdgForeignExporter() override;
  XdgForeignExporter(const XdgForeignExporter &) = delete;
  XdgForeignExporter &operator=(const XdgForeignExporter &) = delete;

  PortalParentWindow exportWindow(QWindow *window) override;

  struct Link;

 private:
  // The exporter, bound on the first call; none where the session has no
  // Wayland connection of Qt's or the compositor no xdg-foreign.
  std::shared_ptr<Link> _link();
  PortalParentWindow _none(const QString &why);

  std::shared_ptr<Link> link_;
  bool bound_ = false;
  QSet<QString> told_;
};

}  // namespace frambo
