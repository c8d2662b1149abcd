#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

struct xcb_connection_t;

namespace frambo {

// xcb hands out replies and errors allocated with malloc.
struct XcbFree {
  void operator()(void *p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// Qt's own connection when the program runs on the xcb platform, else null.
// It lives as long as the application object.
xcb_connection_t *qtXcbConnection();

// The atom of `name`, or XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t *c, const char *name, bool onlyIfExists);

}  // namespace frambo
