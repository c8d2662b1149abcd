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

// The folder of the session's lock and socket, into `out`: XDG_RUNTIME_DIR
// where it is a folder of this user's that no one else can write to (a
// folder others can write lets them put a socket of theirs at the name
// first); else "frambo-<uid>" in TMPDIR (or /tmp), made for this user alone
// (mode 0700) and used only while it is a real folder of this user's with
// that mode. 0 when there is no such folder, or the name does not fit;
// never the working folder or "/".
enum { FRAMBO_LAUNCH_FOLDER_SIZE = 4096 };
int frambo_launch_folder(char out[FRAMBO_LAUNCH_FOLDER_SIZE]);

// Whether the other end of the connected Unix socket `fd` runs as this
// process's user (SO_PEERCRED); its uid into `peer_uid` where known.
int frambo_peer_is_own(int fd, unsigned *peer_uid);

// What one exchange came to.
enum frambo_exchange_result {
  FRAMBO_NOBODY = 0,    // nothing listens at the path
  FRAMBO_SILENT = 1,    // a copy took the connection and did not answer in time
  FRAMBO_FOREIGN = 2,   // the socket is served by another user: nothing was sent
  FRAMBO_ANSWERED = 3,  // the answer is in `answer`
};

// Sends `request` and a newline to the copy serving the socket at `path` and
// reads its one-line answer into `answer` (without the newline, trimmed,
// NUL-terminated, cut to `answer_size` - 1 bytes) within `timeout_ms`.
// Blocks.
enum frambo_exchange_result frambo_exchange_line(const char *path, const char *request, size_t request_size,
                                                 int timeout_ms, char *answer, size_t answer_size);

#ifdef __cplusplus
}
#endif
