#pragma once

// The running copy's socket as a second launch reaches it: its name, and one
// request line answered by one line. C and libc only, shared by the launcher
// (the installed `frambo`, which hands a command over without loading Qt)
// and by the host, so both sides name the socket the same way.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// A copy busy starting up may take a while to reach its event loop.
enum { FRAMBO_FORWARD_WAIT_MS = 5000 };
// The longest request or answer line a side reads.
enum { FRAMBO_LAUNCH_MAX_LINE = 256 };

#define FRAMBO_REFUSED_MESSAGE "frambo: the running copy of Frambo does not take commands; quit it and try again\n"

// "frambo-<uid>-<16 hex digits>": the session's lock and socket name, without
// folder and suffix, short and safe as a file name whatever the variables
// hold: the first 8 bytes of the SHA-256 of WAYLAND_DISPLAY and DISPLAY
// without its screen number (":1.0" is ":1"), and XDG_SESSION_ID where both
// are empty. Null variables count as empty.
enum { FRAMBO_LAUNCH_NAME_SIZE = 40 };
void frambo_launch_name(char out[FRAMBO_LAUNCH_NAME_SIZE], unsigned uid, const char *wayland_display,
                        const char *display, const char *session_id);

// The request line that hands `word` ("capture area", "settings") over:
// "run <word>", and " activation=<token>" where the launch carries an
// xdg-activation token (XDG_ACTIVATION_TOKEN) the running copy can give its
// window the focus with. A token of other than the characters tokens are
// made of, or too long, is left out. Returns the line's length.
enum { FRAMBO_MAX_TOKEN = 128 };
size_t frambo_run_request(char *out, size_t size, const char *word, const char *token);
// Whether `token` (`size` bytes) can be handed on as an activation token.
int frambo_token_ok(const char *token, size_t size);

// Sends `request` and a newline to the copy serving the socket at `path` and
// reads its one-line answer into `answer` (without the newline, trimmed,
// NUL-terminated, cut to `answer_size` - 1 bytes). 0 when nothing listens or
// no answer comes within `timeout_ms`; 1 with an answer. Blocks.
int frambo_exchange_line(const char *path, const char *request, size_t request_size, int timeout_ms, char *answer,
                         size_t answer_size);

#ifdef __cplusplus
}
#endif
