// Our windows exported for the desktop's dialogs, against the xdg-foreign
// of a real headless sway (in_sway.sh), judged by a client of its own that
// imports the handles as the desktop's dialog does.
#include "host/platform/xdg_foreign/xdg_foreign_exporter.h"
#include "tests/host_wayland/sway_fixture.h"
#include "toolkit/core/debug_print.h"
#include "xdg-foreign-unstable-v2-client-protocol.h"

#include <QGuiApplication>
#include <QStringList>
#include <QWidget>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <cstring>

namespace frambo::testing {
namespace {

// Another client of the compositor, importing handles.
class Importer {
 public:
  Importer() {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) return;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistry, this);
    wl_display_roundtrip(display_);
  }
  ~Importer() {
    if (importer_ != nullptr) zxdg_importer_v2_destroy(importer_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    if (display_ != nullptr) wl_display_disconnect(display_);
  }
  bool ready() const { return importer_ != nullptr; }

  // Whether the compositor knows `handle`: it answers an unknown one with
  // `destroyed` within the import's round trip.
  bool knows(const QString &handle) {
    bool destroyed = false;
    zxdg_imported_v2 *imported = zxdg_importer_v2_import_toplevel(importer_, handle.toUtf8().constData());
    zxdg_imported_v2_add_listener(imported, &kImported, &destroyed);
    const bool answered = wl_display_roundtrip(display_) >= 0;
    zxdg_imported_v2_destroy(imported);
    return answered && !destroyed;
  }

 private:
  static void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
    if (std::strcmp(interface, zxdg_importer_v2_interface.name) == 0) {
      static_cast<Importer *>(data)->importer_ =
          static_cast<zxdg_importer_v2 *>(wl_registry_bind(registry, name, &zxdg_importer_v2_interface, 1));
    }
  }
  static void onGlobalRemove(void *, wl_registry *, uint32_t) {}
  static void onDestroyed(void *data, zxdg_imported_v2 *) { *static_cast<bool *>(data) = true; }
  static constexpr wl_registry_listener kRegistry{onGlobal, onGlobalRemove};
  static constexpr zxdg_imported_v2_listener kImported{onDestroyed};

  wl_display *display_ = nullptr;
  wl_registry *registry_ = nullptr;
  zxdg_importer_v2 *importer_ = nullptr;
};

class XdgForeignExport : public SwaySession {
 protected:
  void SetUp() override {
    SwaySession::SetUp();
    previous_ = setDebugPrintHook([this](const QString &line) { lines_.append(line); });
  }
  void TearDown() override {
    if (previous_) setDebugPrintHook(previous_);
  }
  static wl_display *qtDisplay() {
    return static_cast<wl_display *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("wl_display"));
  }
  QStringList lines_;
  DebugPrintHook previous_;
};

// A shown toplevel is exported for as long as its name is held. A window
// that is no toplevel (a tooltip is an xdg_popup) is refused and said so,
// since the compositor would end Qt's connection for its export; the
// connection stays sound and the window is exported once shown.
TEST_F(XdgForeignExport, ShownToplevelIsExportedWhileHeldAndAPopupOrHiddenWindowIsNot) {
  Importer importer;
  ASSERT_TRUE(importer.ready()) << "sway offers no zxdg_importer_v2";
  XdgForeignExporter exporter;

  QWidget window;
  window.resize(200, 120);
  EXPECT_EQ(exporter.exportWindow(window.windowHandle()).name(), QString()) << "a window never shown";
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QWidget tip(nullptr, Qt::ToolTip);
  tip.resize(60, 20);
  tip.winId();
  tip.windowHandle()->setTransientParent(window.windowHandle());
  tip.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tip));

  EXPECT_EQ(exporter.exportWindow(tip.windowHandle()).name(), QString());
  EXPECT_EQ(lines_.filter(QStringLiteral("cannot be exported (the window is no shown toplevel)")).size(), 1)
      << lines_.join(QLatin1Char('\n')).toStdString();

  QString handle;
  {
    const PortalParentWindow parent = exporter.exportWindow(window.windowHandle());
    ASSERT_TRUE(parent.name().startsWith(QStringLiteral("wayland:"))) << parent.name().toStdString();
    handle = parent.name().mid(int(std::strlen("wayland:")));
    ASSERT_FALSE(handle.isEmpty());
    EXPECT_TRUE(importer.knows(handle)) << "the export is not live while held";
    const PortalParentWindow again = exporter.exportWindow(window.windowHandle());
    EXPECT_NE(again.name(), parent.name()) << "each dialog gets an export of its own";
  }
  EXPECT_FALSE(importer.knows(handle)) << "the export outlived its name";
  EXPECT_EQ(wl_display_get_error(qtDisplay()), 0) << "Qt's connection failed";
  EXPECT_EQ(lines_.filter(QStringLiteral("through the compositor's zxdg_exporter_v2")).size(), 1)
      << lines_.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace frambo::testing
