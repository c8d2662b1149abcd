// Imports a window handle another client exported through xdg-foreign, as
// the desktop's dialog does with its parent's, and says whether the
// compositor knows it: "live", or "gone" (exit 1) when it answers the
// import with `destroyed` at once, as it does for a handle no export holds.
#include "xdg-foreign-unstable-v1-client-protocol.h"
#include "xdg-foreign-unstable-v2-client-protocol.h"

#include <wayland-client.h>

#include <cstdio>
#include <string_view>

namespace {

zxdg_importer_v2 *importerV2 = nullptr;
zxdg_importer_v1 *importerV1 = nullptr;

void onGlobal(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
  if (std::string_view(interface) == zxdg_importer_v2_interface.name) {
    importerV2 = static_cast<zxdg_importer_v2 *>(wl_registry_bind(registry, name, &zxdg_importer_v2_interface, 1));
  } else if (std::string_view(interface) == zxdg_importer_v1_interface.name) {
    importerV1 = static_cast<zxdg_importer_v1 *>(wl_registry_bind(registry, name, &zxdg_importer_v1_interface, 1));
  }
}
void onGlobalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener kRegistry{onGlobal, onGlobalRemove};

void onDestroyedV2(void *data, zxdg_imported_v2 *) { *static_cast<bool *>(data) = true; }
void onDestroyedV1(void *data, zxdg_imported_v1 *) { *static_cast<bool *>(data) = true; }
const zxdg_imported_v2_listener kImportedV2{onDestroyedV2};
const zxdg_imported_v1_listener kImportedV1{onDestroyedV1};

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s HANDLE\n", argv[0]);
    return 2;
  }
  wl_display *display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no Wayland display\n");
    return 2;
  }
  wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, nullptr);
  wl_display_roundtrip(display);
  bool destroyed = false;
  if (importerV2 != nullptr) {
    zxdg_imported_v2 *imported = zxdg_importer_v2_import_toplevel(importerV2, argv[1]);
    zxdg_imported_v2_add_listener(imported, &kImportedV2, &destroyed);
  } else if (importerV1 != nullptr) {
    zxdg_imported_v1 *imported = zxdg_importer_v1_import(importerV1, argv[1]);
    zxdg_imported_v1_add_listener(imported, &kImportedV1, &destroyed);
  } else {
    std::fprintf(stderr, "the compositor has no zxdg_importer_v2 or v1\n");
    return 2;
  }
  // The compositor answers an unknown handle within the import's round trip.
  if (wl_display_roundtrip(display) < 0) {
    std::fprintf(stderr, "the compositor closed the connection\n");
    return 2;
  }
  std::printf("%s\n", destroyed ? "gone" : "live");
  wl_display_disconnect(display);
  return destroyed ? 1 : 0;
}
