// Reads the clipboard of a wlroots compositor as a reader with a
// non-blocking pipe does (a compositor's own transfers, XWayland's bridge):
// the pipe's both ends are O_NONBLOCK, and the bytes are read as poll says
// they come. Through the compositor's clipboard manager interface, which
// needs no window and no focus.
//
//   e2e_clip_reader MIME        the selection's content of MIME on stdout
//   e2e_clip_reader --types     the selection's types, a line each
//
// Exits 1 when there is no selection or it does not offer MIME, 2 when the
// source stops sending for 10 s without closing its end.
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct State {
  wl_seat *seat = nullptr;
  zwlr_data_control_manager_v1 *manager = nullptr;
  // The offer being announced, and the one that is the selection.
  zwlr_data_control_offer_v1 *pending = nullptr;
  std::vector<std::string> pendingTypes;
  zwlr_data_control_offer_v1 *selection = nullptr;
  std::vector<std::string> types;
  bool told = false;
};

void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
  auto *state = static_cast<State *>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && state->seat == nullptr) {
    state->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
    state->manager = static_cast<zwlr_data_control_manager_v1 *>(
        wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
  }
}
void onGlobalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

void onOfferType(void *data, zwlr_data_control_offer_v1 *offer, const char *type) {
  auto *state = static_cast<State *>(data);
  if (offer == state->pending) state->pendingTypes.emplace_back(type);
}
const zwlr_data_control_offer_v1_listener offerListener{onOfferType};

void onDataOffer(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer) {
  auto *state = static_cast<State *>(data);
  state->pending = offer;
  state->pendingTypes.clear();
  zwlr_data_control_offer_v1_add_listener(offer, &offerListener, state);
}
void onSelection(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer) {
  auto *state = static_cast<State *>(data);
  state->selection = offer;
  state->types = offer != nullptr && offer == state->pending ? state->pendingTypes : std::vector<std::string>{};
  state->told = true;
}
void onFinished(void *, zwlr_data_control_device_v1 *) {}
const zwlr_data_control_device_v1_listener deviceListener{onDataOffer, onSelection, onFinished};

// Everything the source writes, until it closes its end.
int readAll(int fd, FILE *out) {
  std::vector<char> chunk(65536);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, 10000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      std::fprintf(stderr, "the source sent nothing for 10 s\n");
      return 2;
    }
    const ssize_t n = read(fd, chunk.data(), chunk.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) {
      std::fprintf(stderr, "read: %s\n", std::strerror(errno));
      return 2;
    }
    if (n == 0) return 0;
    std::fwrite(chunk.data(), 1, static_cast<size_t>(n), out);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MIME | --types\n", argv[0]);
    return 64;
  }
  wl_display *display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no Wayland display\n");
    return 1;
  }
  State state;
  wl_registry_add_listener(wl_display_get_registry(display), &registryListener, &state);
  wl_display_roundtrip(display);
  if (state.seat == nullptr || state.manager == nullptr) {
    std::fprintf(stderr, "the compositor has no seat or no clipboard manager interface\n");
    return 1;
  }
  auto *device = zwlr_data_control_manager_v1_get_data_device(state.manager, state.seat);
  zwlr_data_control_device_v1_add_listener(device, &deviceListener, &state);
  // The device tells the current selection at once.
  while (!state.told && wl_display_roundtrip(display) >= 0) {
  }
  const std::string wanted = argv[1];
  if (wanted == "--types") {
    for (const auto &type : state.types) std::printf("%s\n", type.c_str());
    return state.selection != nullptr ? 0 : 1;
  }
  bool offered = false;
  for (const auto &type : state.types) offered = offered || type == wanted;
  if (state.selection == nullptr || !offered) {
    std::fprintf(stderr, "the selection offers no %s\n", wanted.c_str());
    return 1;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("pipe2");
    return 1;
  }
  zwlr_data_control_offer_v1_receive(state.selection, wanted.c_str(), pipeFds[1]);
  wl_display_flush(display);
  close(pipeFds[1]);
  const int result = readAll(pipeFds[0], stdout);
  std::fflush(stdout);
  close(pipeFds[0]);
  wl_display_disconnect(display);
  return result;
}
