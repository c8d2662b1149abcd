/*
 * Finds where a user's running copy listens and trades one line of text with it over a Unix stream
 * socket. The socket's path comes from two independent parts: a folder that must belong to the
 * user, and a name hashed from the session's display variables, so that launches of one session
 * agree on it without talking. A request line is then built and handed to the exchange, which
 * connects, checks who serves the other end, sends, and reads up to the first newline. The code
 * keeps no state between calls. One monotonic deadline bounds the whole exchange.
 */
#define _GNU_SOURCE
#include "launch_socket.h"

#include "sha256.h"

#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

// Length of `display` up to its screen number. In ":1.0" the last dot follows the last colon, so 2
// is returned, leaving ":1"; in "host.example:1" the dot belongs to the host name and the whole
// length stays.
static size_t display_without_screen(const char *display, size_t size) {
  const char *colon = memrchr(display, ':', size);
  const char *dot = memrchr(display, '.', size);
  return colon != NULL && dot != NULL && dot > colon ? (size_t)(dot - display) : size;
}

static void add_string(frambo_sha256 *hash, const char *s, size_t size) { frambo_sha256_add(hash, s, size); }

// The accepted set has no space or newline, so a token can neither end the request line early nor
// add another field to it.
int frambo_token_ok(const char *token, size_t size) {
  if (token == NULL || size == 0 || size > FRAMBO_MAX_TOKEN) return 0;
  for (size_t i = 0; i < size; ++i) {
    const char c = token[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.' || c == ':' || c == '+' || c == '/' || c == '=')) {
      return 0;
    }
  }
  return 1;
}

size_t frambo_run_request(char *out, size_t size, const char *word, const char *token) {
  const int n = token != NULL && frambo_token_ok(token, strlen(token)) ? snprintf(out, size, "run %s activation=%s", word, token)
                                                                       : snprintf(out, size, "run %s", word);
  // snprintf returns the length the full text would have had. A cut line therefore reports what is
  // really in `out`: with `size` 8, "run settings" (12 characters) gives 7.
  return n < 0 ? 0 : (size_t)n < size ? (size_t)n : size - 1;
}

// The longest name is 7 + 10 + 1 + 16 = 34 characters for a ten-digit uid, which fits `out` with
// its NUL.
void frambo_launch_name(char out[FRAMBO_LAUNCH_NAME_SIZE], unsigned uid, const char *wayland_display,
                        const char *display, const char *session_id) {
  if (wayland_display == NULL) wayland_display = "";
  if (display == NULL) display = "";
  if (session_id == NULL) session_id = "";
  frambo_sha256 hash;
  frambo_sha256_init(&hash);
  // Each value ends in a NUL, so "a" + "bc" and "ab" + "c" differ.
  add_string(&hash, "wayland=", 8);
  add_string(&hash, wayland_display, strlen(wayland_display) + 1);
  add_string(&hash, "display=", 8);
  // The length may stop before the screen number, where no NUL follows, so the terminator is added
  // separately.
  add_string(&hash, display, display_without_screen(display, strlen(display)));
  add_string(&hash, "", 1);
  // The login session only where no display names the session: what the
  // user's service manager starts (an autostarted copy, a key binding) often
  // lacks XDG_SESSION_ID that a terminal of the same session has.
  if (*wayland_display == '\0' && *display == '\0') {
    add_string(&hash, "session=", 8);
    add_string(&hash, session_id, strlen(session_id));
  }
  unsigned char digest[FRAMBO_SHA256_BYTES];
  frambo_sha256_finish(&hash, digest);
  // WAYLAND_DISPLAY may be a whole path: a digest keeps the socket's path
  // within the 108 bytes a Unix socket address holds.
  snprintf(out, FRAMBO_LAUNCH_NAME_SIZE, "frambo-%u-%02x%02x%02x%02x%02x%02x%02x%02x", uid, digest[0], digest[1],
           digest[2], digest[3], digest[4], digest[5], digest[6], digest[7]);
}

// Monotonic, so setting the system clock neither stretches nor cuts a wait.
static int64_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Waits for `events` on `fd`; 0 once `deadline` has passed.
static int wait_for(int fd, short events, int64_t deadline) {
  for (;;) {
    struct pollfd p = {.fd = fd, .events = events};
    // Worked out anew on each pass, so repeated signals cannot extend the wait. A passed deadline
    // still polls once, with a timeout of 0.
    int64_t left = deadline - now_ms();
    const int n = poll(&p, 1, left > 0 ? (int)left : 0);
    // A hang-up or socket error also counts as ready; the send or recv that follows reports it.
    if (n > 0) return 1;
    if (n == 0 || errno != EINTR) return 0;
  }
}

static int is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

static int absolute_folder(const char *path) { return path != NULL && path[0] == '/' && path[1] != '\0'; }

int frambo_launch_folder(char out[FRAMBO_LAUNCH_FOLDER_SIZE]) {
  const uid_t uid = getuid();
  struct stat st;
  const char *runtime = getenv("XDG_RUNTIME_DIR");
  if (absolute_folder(runtime) && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
      (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && strlen(runtime) < FRAMBO_LAUNCH_FOLDER_SIZE) {
    strcpy(out, runtime);
    return 1;
  }
  const char *tmp = getenv("TMPDIR");
  if (!absolute_folder(tmp)) tmp = "/tmp";
  char folder[FRAMBO_LAUNCH_FOLDER_SIZE];
  const int n = snprintf(folder, sizeof folder, "%s/frambo-%u", tmp, (unsigned)uid);
  if (n < 0 || (size_t)n >= sizeof folder) return 0;
  // An existing folder is accepted here because the lstat check below decides whether it may be
  // used.
  if (mkdir(folder, 0700) != 0 && errno != EEXIST) return 0;
  // Whoever made it: a link, another user's folder or one others may enter
  // is not used.
  if (lstat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 07777) != 0700) return 0;
  memcpy(out, folder, (size_t)n + 1);
  return 1;
}

int frambo_peer_is_own(int fd, unsigned *peer_uid) {
  struct ucred peer;
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return 0;
  // Filled in for a foreign peer too; left untouched when the credentials cannot be read.
  if (peer_uid != NULL) *peer_uid = (unsigned)peer.uid;
  return peer.uid == getuid();
}

// Leaves `fd` open on every path; the caller closes it.
static enum frambo_exchange_result exchange(int fd, const char *path, const char *request, size_t request_size,
                                            int64_t deadline, char *answer, size_t answer_size) {
  struct sockaddr_un address;
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const size_t path_size = strlen(path);
  // A path as long as the array is refused, which keeps a zero byte from the memset behind the
  // copied path.
  if (path_size >= sizeof address.sun_path) return FRAMBO_NOBODY;
  memcpy(address.sun_path, path, path_size);
  // A server whose queue is full makes a non-blocking connect answer EAGAIN.
  while (connect(fd, (const struct sockaddr *)&address, sizeof address) != 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return FRAMBO_NOBODY;
    // A full queue means a server exists, so running out of time here is silence, not absence.
    if (now_ms() >= deadline) return FRAMBO_SILENT;
    usleep(5000);
  }
  // The command and the activation token go to this user's copy only.
  if (!frambo_peer_is_own(fd, NULL)) return FRAMBO_FOREIGN;
  char out[FRAMBO_LAUNCH_MAX_LINE + 2];
  if (request_size > FRAMBO_LAUNCH_MAX_LINE) return FRAMBO_NOBODY;
  memcpy(out, request, request_size);
  out[request_size] = '\n';
  for (size_t sent = 0; sent < request_size + 1;) {
    // Without MSG_NOSIGNAL, a peer that has closed would end this process with SIGPIPE instead of
    // failing the call.
    const ssize_t n = send(fd, out + sent, request_size + 1 - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += (size_t)n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!wait_for(fd, POLLOUT, deadline)) return FRAMBO_SILENT;
    } else {
      return FRAMBO_NOBODY;
    }
  }
  char in[FRAMBO_LAUNCH_MAX_LINE + 128];
  size_t got = 0;
  const char *end;
  while ((end = memchr(in, '\n', got)) == NULL) {
    // At most 256 bytes are held when recv is reached, and it adds up to 128, which exactly fills
    // the 384-byte buffer.
    if (got > FRAMBO_LAUNCH_MAX_LINE) return FRAMBO_NOBODY;
    if (!wait_for(fd, POLLIN, deadline)) return FRAMBO_SILENT;
    const ssize_t n = recv(fd, in + got, sizeof in - got < 128 ? sizeof in - got : 128, 0);
    // The peer closed before finishing a line, so a partial answer is dropped.
    if (n == 0) return FRAMBO_NOBODY;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return FRAMBO_NOBODY;
    }
    got += (size_t)n;
  }
  const char *begin = in;
  while (begin < end && is_space(*begin)) ++begin;
  while (end > begin && is_space(end[-1])) --end;
  size_t size = (size_t)(end - begin);
  // Returning here also keeps `answer_size - 1` from wrapping round below.
  if (answer_size == 0) return FRAMBO_ANSWERED;
  if (size > answer_size - 1) size = answer_size - 1;
  memcpy(answer, begin, size);
  answer[size] = '\0';
  return FRAMBO_ANSWERED;
}

enum frambo_exchange_result frambo_exchange_line(const char *path, const char *request, size_t request_size,
                                                 int timeout_ms, char *answer, size_t answer_size) {
  const int64_t deadline = now_ms() + timeout_ms;
  // Non-blocking, so connect, send and recv return at once and waiting happens only where the
  // deadline is checked.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return FRAMBO_NOBODY;
  const enum frambo_exchange_result answered = exchange(fd, path, request, request_size, deadline, answer, answer_size);
  close(fd);
  return answered;
}
