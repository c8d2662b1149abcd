// Another X client for the shell journey: grabs one key with Control+Shift
// on the root window, as a desktop's own shortcut would.
//   key_grabber <keycode> once   exit 0 when the grab is granted, 1 when taken
//   key_grabber <keycode> hold   prints "held" and keeps it until killed
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: key_grabber <keycode> once|hold\n");
    return 2;
  }
  xcb_connection_t *c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 2;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const auto keycode = static_cast<xcb_keycode_t>(std::atoi(argv[1]));
  const uint16_t mask = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
  xcb_generic_error_t *error =
      xcb_request_check(c, xcb_grab_key_checked(c, 1, root, mask, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  if (error != nullptr) {
    std::printf("taken\n");
    std::free(error);
    return 1;
  }
  if (std::strcmp(argv[2], "hold") == 0) {
    std::printf("held\n");
    std::fflush(stdout);
    for (;;) pause();
  }
  std::printf("granted\n");
  xcb_disconnect(c);
  return 0;
}
