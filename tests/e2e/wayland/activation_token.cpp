// Asks the compositor for an xdg-activation token and prints it, as a
// desktop's shortcut service or a launcher does for the program it hands
// the user's key press to. The compositor keeps a committed token after
// this client is gone, until a surface uses it or it times out.
#include "xdg-activation-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

xdg_activation_v1 *activation = nullptr;

void onGlobal(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
  if (std::string_view(interface) == xdg_activation_v1_interface.name) {
    activation = static_cast<xdg_activation_v1 *>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
  }
}
void onGlobalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener kRegistry{onGlobal, onGlobalRemove};

void onDone(void *data, xdg_activation_token_v1 *, const char *token) { *static_cast<std::string *>(data) = token; }
const xdg_activation_token_v1_listener kToken{onDone};

}  // namespace

int main() {
  wl_display *display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no Wayland display\n");
    return 1;
  }
  wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, nullptr);
  wl_display_roundtrip(display);
  if (activation == nullptr) {
    std::fprintf(stderr, "the compositor has no xdg_activation_v1\n");
    return 1;
  }
  std::string token;
  xdg_activation_token_v1 *request = xdg_activation_v1_get_activation_token(activation);
  xdg_activation_token_v1_add_listener(request, &kToken, &token);
  xdg_activation_token_v1_commit(request);
  while (token.empty() && wl_display_dispatch(display) != -1) {
  }
  if (token.empty()) {
    std::fprintf(stderr, "the compositor gave no token\n");
    return 1;
  }
  std::printf("%s\n", token.c_str());
  xdg_activation_token_v1_destroy(request);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
