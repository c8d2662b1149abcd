#include "host/platform/portal/portal_file_chooser.h"
#include "host/platform/portal/portal_parent_window.h"

#include <QDBusConnection>
#include <QWindow>
#include <gtest/gtest.h>

namespace frambo {
namespace {

TEST(PortalParentWindow, X11WindowIsItsIdInHexadecimal) {
  const struct {
    quint64 id;
    const char *name;
  } cases[] = {{0x1, "x11:1"}, {0x3a00007, "x11:3a00007"}, {0xffffffffULL, "x11:ffffffff"}};
  for (const auto &c : cases) EXPECT_EQ(x11PortalParent(c.id), QLatin1String(c.name)) << c.id;
}

// What the exporter was asked, and how long its export was held.
class RecordingExporter : public WaylandWindowExporter {
 public:
  PortalParentWindow exportWindow(QWindow *window) override {
    asked.append(window);
    return PortalParentWindow(QStringLiteral("wayland:handle-%1").arg(asked.size()), exported);
  }
  QList<QWindow *> asked;
  std::shared_ptr<int> exported = std::make_shared<int>();
};

// A dialog belongs to a window that is up, exported for as long as the
// dialog holds the name; a hidden window (the overlay just closed, which
// Qt still reports as focused) and no window give none, and nothing is
// exported for them.
TEST(PortalParentWindow, ShownWindowIsExportedWhileTheNameIsHeld) {
  PortalFileChooser chooser(QDBusConnection(QStringLiteral("unconnected")), DialogBackend::qt);
  QWindow window;
  EXPECT_EQ(chooser.parentFor(&window).name(), QString()) << "without an exporter";
  auto exporter = std::make_shared<RecordingExporter>();
  chooser.setWaylandExporter(exporter);
  EXPECT_EQ(chooser.parentFor(nullptr).name(), QString());
  EXPECT_EQ(chooser.parentFor(&window).name(), QString()) << "a hidden window";
  EXPECT_TRUE(exporter->asked.isEmpty());

  window.show();
  {
    const PortalParentWindow parent = chooser.parentFor(&window);
    EXPECT_EQ(parent.name(), QStringLiteral("wayland:handle-1"));
    EXPECT_EQ(exporter->asked, QList<QWindow *>{&window});
    EXPECT_EQ(exporter->exported.use_count(), 2) << "the export is held with the name";
  }
  EXPECT_EQ(exporter->exported.use_count(), 1) << "the export outlived the name";
}

}  // namespace
}  // namespace frambo
