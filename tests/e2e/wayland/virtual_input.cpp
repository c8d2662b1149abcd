// Plugs a virtual keyboard and a virtual pointer into a wlroots compositor
// (a headless seat has no input devices at all), or injects input through
// KWin's fake input interface where that is what the compositor offers (it
// offers it to a program whose menu entry lists it in
// X-KDE-Wayland-Interfaces), and drives them from commands on stdin, one a line. Each command is answered on stdout with
// "ok" once the compositor has handled it (a round trip), or "error: ...".
//
//   extent X Y W H        the layout box in logical pixels, for absolute
//                         motion (the compositor maps 0..W onto it)
//   move X Y              pointer to layout position X,Y (logical pixels)
//   down|up|click [B]     button B: left (default), right, middle
//   drag X1 Y1 X2 Y2 [N]  move, press left, N motion steps (default 12)
//                         with the button held, release
//   key COMBO             press the keys of COMBO (ctrl+shift+4, esc,
//                         super+a) in order, release them in reverse; a key
//                         is its physical key, no shift is added
//   press KEY | release KEY   hold or let go of one key
//   type TEXT             the rest of the line, shift added where a
//                         character needs it
//
// The keymap is the standard evdev one (pc104, us) from libxkbcommon, so
// the key codes sent are the physical keys' evdev codes, as a real
// keyboard's are.
#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Globals {
  wl_seat *seat = nullptr;
  zwp_virtual_keyboard_manager_v1 *keyboards = nullptr;
  zwlr_virtual_pointer_manager_v1 *pointers = nullptr;
  org_kde_kwin_fake_input *fake = nullptr;
  // The wlroots devices, else KWin's injection.
  bool virtualDevices() const { return keyboards != nullptr && pointers != nullptr; }
};

void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version) {
  auto *g = static_cast<Globals *>(data);
  const std::string_view i(interface);
  if (i == wl_seat_interface.name && g->seat == nullptr) {
    g->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (i == zwp_virtual_keyboard_manager_v1_interface.name) {
    g->keyboards = static_cast<zwp_virtual_keyboard_manager_v1 *>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  } else if (i == zwlr_virtual_pointer_manager_v1_interface.name) {
    g->pointers = static_cast<zwlr_virtual_pointer_manager_v1 *>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, std::min(version, 2u)));
  } else if (i == org_kde_kwin_fake_input_interface.name && version >= 4) {
    g->fake = static_cast<org_kde_kwin_fake_input *>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
  }
}
void onGlobalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener kRegistry{onGlobal, onGlobalRemove};

uint32_t nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

struct KeyRef {
  xkb_keycode_t code;  // xkb code: evdev + 8
  xkb_level_index_t level;
};

class Keyboard {
 public:
  // Without a virtual keyboard manager the keys go to KWin's fake input,
  // which reads them with the compositor's own keymap.
  Keyboard(zwp_virtual_keyboard_manager_v1 *manager, wl_seat *seat, org_kde_kwin_fake_input *fake)
      : ctx_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)), fake_(fake) {
    const xkb_rule_names names{"evdev", "pc104", "us", "", ""};
    keymap_ = xkb_keymap_new_from_names(ctx_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap_ == nullptr) throw std::runtime_error("no evdev keymap (xkb-data)");
    state_ = xkb_state_new(keymap_);
    _index();
    if (manager == nullptr) return;
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    char *text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
    const size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != ssize_t(size)) throw std::runtime_error("keymap memfd");
    std::free(text);
    zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
    close(fd);
  }
  ~Keyboard() {
    if (keyboard_ != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard_);
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(ctx_);
  }
  Keyboard(const Keyboard &) = delete;
  Keyboard &operator=(const Keyboard &) = delete;

  // The physical key for a name: a modifier's or key's short name, a keysym
  // name (F5, Prior, dollar) or one character.
  KeyRef find(const std::string &name) const {
    static const std::map<std::string, std::string> aliases{
        {"ctrl", "Control_L"}, {"control", "Control_L"}, {"shift", "Shift_L"},  {"alt", "Alt_L"},
        {"super", "Super_L"},  {"meta", "Super_L"},      {"logo", "Super_L"},   {"altgr", "ISO_Level3_Shift"},
        {"esc", "Escape"},     {"enter", "Return"},      {"backspace", "BackSpace"}, {"del", "Delete"},
        {"pageup", "Prior"},   {"pagedown", "Next"},
    };
    xkb_keysym_t sym = XKB_KEY_NoSymbol;
    if (const auto a = aliases.find(name); a != aliases.end()) {
      sym = xkb_keysym_from_name(a->second.c_str(), XKB_KEYSYM_NO_FLAGS);
    } else if (name.size() == 1) {
      sym = xkb_utf32_to_keysym(uint32_t(static_cast<unsigned char>(name[0])));
    } else {
      sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    }
    const auto it = keys_.find(sym);
    if (it == keys_.end()) throw std::runtime_error("no key for '" + name + "'");
    return it->second;
  }

  void set(xkb_keycode_t code, bool down) {
    if (keyboard_ == nullptr) {
      org_kde_kwin_fake_input_keyboard_key(fake_, code - 8,
                                           down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
      return;
    }
    zwp_virtual_keyboard_v1_key(keyboard_, nowMs(), code - 8,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    xkb_state_update_key(state_, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    zwp_virtual_keyboard_v1_modifiers(keyboard_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                                      xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                                      xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                                      xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
  }

  xkb_keycode_t shiftKey() const { return find("shift").code; }

 private:
  // Keysym -> the key that gives it at the lowest shift level (a lower key
  // code on a tie), over the first layout's first two levels.
  void _index() {
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_); code <= xkb_keymap_max_keycode(keymap_); ++code) {
      for (xkb_level_index_t level = 0; level < 2; ++level) {
        const xkb_keysym_t *syms = nullptr;
        const int n = xkb_keymap_key_get_syms_by_level(keymap_, code, 0, level, &syms);
        for (int i = 0; i < n; ++i) {
          auto [it, fresh] = keys_.try_emplace(syms[i], KeyRef{code, level});
          if (!fresh && level < it->second.level) it->second = KeyRef{code, level};
        }
      }
    }
  }

  xkb_context *ctx_;
  xkb_keymap *keymap_ = nullptr;
  xkb_state *state_ = nullptr;
  zwp_virtual_keyboard_v1 *keyboard_ = nullptr;
  org_kde_kwin_fake_input *fake_ = nullptr;
  std::map<xkb_keysym_t, KeyRef> keys_;
};

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

class Driver {
 public:
  Driver(wl_display *display, const Globals &g)
      : display_(display), keyboard_(g.virtualDevices() ? g.keyboards : nullptr, g.seat, g.fake),
        pointer_(g.virtualDevices() ? zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, g.seat)
                                    : nullptr),
        fake_(g.fake) {}
  ~Driver() {
    if (pointer_ != nullptr) zwlr_virtual_pointer_v1_destroy(pointer_);
  }
  Driver(const Driver &) = delete;
  Driver &operator=(const Driver &) = delete;

  void run(const std::string &line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "extent") {
      Box b;
      if (!(in >> b.x >> b.y >> b.w >> b.h) || b.w <= 0 || b.h <= 0) throw std::runtime_error("extent X Y W H");
      extent_ = b;
    } else if (verb == "move") {
      double x, y;
      if (!(in >> x >> y)) throw std::runtime_error("move X Y");
      _move(x, y);
    } else if (verb == "down" || verb == "up" || verb == "click") {
      const uint32_t b = _button(in);
      if (verb != "up") _button(b, true);
      if (verb != "down") _button(b, false);
    } else if (verb == "drag") {
      double x1, y1, x2, y2;
      int steps = 12;
      if (!(in >> x1 >> y1 >> x2 >> y2)) throw std::runtime_error("drag X1 Y1 X2 Y2 [STEPS]");
      in >> steps;
      _drag(x1, y1, x2, y2, std::max(1, steps));
    } else if (verb == "key") {
      std::string combo;
      in >> combo;
      std::vector<xkb_keycode_t> codes;
      for (size_t from = 0; from <= combo.size();) {
        const size_t plus = combo.find('+', from);
        const std::string part = combo.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        if (part.empty()) throw std::runtime_error("key COMBO (plus is 'plus')");
        codes.push_back(keyboard_.find(part).code);
        if (plus == std::string::npos) break;
        from = plus + 1;
      }
      for (const auto c : codes) _key(c, true);
      for (auto c = codes.rbegin(); c != codes.rend(); ++c) _key(*c, false);
    } else if (verb == "press" || verb == "release") {
      std::string name;
      in >> name;
      _key(keyboard_.find(name).code, verb == "press");
    } else if (verb == "type") {
      std::string text;
      std::getline(in >> std::ws, text);
      for (const char ch : text) {
        const KeyRef k = keyboard_.find(std::string(1, ch));
        if (k.level == 1) _key(keyboard_.shiftKey(), true);
        _key(k.code, true);
        _key(k.code, false);
        if (k.level == 1) _key(keyboard_.shiftKey(), false);
      }
    } else if (!verb.empty()) {
      throw std::runtime_error("unknown command '" + verb + "'");
    }
    _sync();
  }

 private:
  void _sync() {
    if (wl_display_roundtrip(display_) < 0) throw std::runtime_error("the compositor connection is gone");
  }
  static void _pause() { std::this_thread::sleep_for(std::chrono::milliseconds(16)); }

  void _move(double x, double y) {
    if (!extent_) throw std::runtime_error("no extent yet");
    const Box b = *extent_;
    // The compositor maps x / extent onto the layout box; an extent in
    // hundredths of a logical pixel keeps fractional positions.
    const double fx = std::clamp(x - b.x, 0.0, double(b.w)), fy = std::clamp(y - b.y, 0.0, double(b.h));
    if (pointer_ == nullptr) {  // KWin's: a position in the layout
      org_kde_kwin_fake_input_pointer_motion_absolute(fake_, wl_fixed_from_double(b.x + fx),
                                                      wl_fixed_from_double(b.y + fy));
      return;
    }
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, nowMs(), uint32_t(fx * 100 + 0.5), uint32_t(fy * 100 + 0.5),
                                            uint32_t(b.w * 100), uint32_t(b.h * 100));
    zwlr_virtual_pointer_v1_frame(pointer_);
  }

  static uint32_t _button(std::istream &in) {
    std::string name = "left";
    in >> name;
    if (name == "left") return BTN_LEFT;
    if (name == "right") return BTN_RIGHT;
    if (name == "middle") return BTN_MIDDLE;
    throw std::runtime_error("no button '" + name + "'");
  }
  void _button(uint32_t button, bool down) {
    if (pointer_ == nullptr) {
      org_kde_kwin_fake_input_button(fake_, button,
                                     down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
      return;
    }
    zwlr_virtual_pointer_v1_button(pointer_, nowMs(), button,
                                   down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer_);
  }

  // Every step is handled by the compositor before the next, a frame
  // apart, so a client sees motion with the button held as from a hand.
  void _drag(double x1, double y1, double x2, double y2, int steps) {
    _move(x1, y1);
    _sync();
    _pause();
    _button(BTN_LEFT, true);
    _sync();
    _pause();
    for (int i = 1; i <= steps; ++i) {
      _move(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
      _sync();
      _pause();
    }
    _button(BTN_LEFT, false);
  }

  void _key(xkb_keycode_t code, bool down) {
    keyboard_.set(code, down);
    _sync();
  }

  wl_display *display_;
  Keyboard keyboard_;
  zwlr_virtual_pointer_v1 *pointer_;
  org_kde_kwin_fake_input *fake_;
  std::optional<Box> extent_;
};

}  // namespace

int main() {
  wl_display *display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "virtual_input: no Wayland display (WAYLAND_DISPLAY)\n");
    return 2;
  }
  Globals g;
  wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &g);
  wl_display_roundtrip(display);
  if (g.seat == nullptr || (!g.virtualDevices() && g.fake == nullptr)) {
    std::fprintf(stderr,
                 "virtual_input: the compositor offers no seat, or neither a virtual keyboard and pointer nor "
                 "fake input (KWin offers that to an entry listing it in X-KDE-Wayland-Interfaces)\n");
    return 2;
  }
  // KWin takes injected events only after this.
  if (!g.virtualDevices()) org_kde_kwin_fake_input_authenticate(g.fake, "Frambo tests", "end-to-end input");
  int status = 0;
  try {
    Driver driver(display, g);
    wl_display_roundtrip(display);
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
      try {
        driver.run(line);
        std::cout << "ok" << std::endl;
      } catch (const std::exception &e) {
        std::cout << "error: " << e.what() << std::endl;
      }
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "virtual_input: %s\n", e.what());
    status = 2;
  }
  if (g.pointers != nullptr) zwlr_virtual_pointer_manager_v1_destroy(g.pointers);
  if (g.keyboards != nullptr) zwp_virtual_keyboard_manager_v1_destroy(g.keyboards);
  if (g.fake != nullptr) wl_proxy_destroy(reinterpret_cast<wl_proxy *>(g.fake));
  wl_seat_destroy(g.seat);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return status;
}
