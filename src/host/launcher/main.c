// The installed `frambo`: hands `capture …` and `settings` to the running
// copy over its socket and ends, linking nothing but libc, so that a key
// binding costs an exec and one exchange. Anything else, or no copy
// answering, goes to the host library with the command line as it came.
#include "host_entry.h"
#include "launch_socket.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// The command word a running copy takes for this exact command line, or
// null: every other form (options, mistakes) is the host's parser's.
static const char *command_word(int argc, char **argv, char *word, size_t size) {
  static const char *const captures[] = {"area", "window", "screen", "share"};
  if (argc == 2 && strcmp(argv[1], "settings") == 0) return "settings";
  if (argc != 3 || strcmp(argv[1], "capture") != 0) return NULL;
  for (size_t i = 0; i < sizeof captures / sizeof *captures; ++i) {
    if (strcmp(argv[2], captures[i]) == 0) {
      snprintf(word, size, "capture %s", captures[i]);
      return word;
    }
  }
  return NULL;
}

// FRAMBO_TAKEN: the copy took the command; FRAMBO_REFUSED: it refused;
// else what the host is told (host_entry.h).
enum { FRAMBO_TAKEN = -1, FRAMBO_REFUSED = -2 };
static int offer(const char *word) {
  char dir[FRAMBO_LAUNCH_FOLDER_SIZE];
  // No folder of the user's own: the host, which finds none either, starts
  // without a socket.
  if (!frambo_launch_folder(dir)) return FRAMBO_OFFERED_NOBODY;
  char name[FRAMBO_LAUNCH_NAME_SIZE];
  frambo_launch_name(name, (unsigned)getuid(), getenv("WAYLAND_DISPLAY"), getenv("DISPLAY"), getenv("XDG_SESSION_ID"));
  char path[FRAMBO_LAUNCH_FOLDER_SIZE + FRAMBO_LAUNCH_NAME_SIZE + 8];
  if ((size_t)snprintf(path, sizeof path, "%s/%s.socket", dir, name) >= sizeof path) return FRAMBO_OFFERED_NOBODY;
  char request[FRAMBO_LAUNCH_MAX_LINE];
  const size_t size = frambo_run_request(request, sizeof request, word, getenv("XDG_ACTIVATION_TOKEN"));
  char answer[FRAMBO_LAUNCH_MAX_LINE];
  switch (frambo_exchange_line(path, request, size, FRAMBO_FORWARD_WAIT_MS, answer, sizeof answer)) {
    case FRAMBO_ANSWERED: return strcmp(answer, "done") == 0 ? FRAMBO_TAKEN : FRAMBO_REFUSED;
    case FRAMBO_SILENT: return FRAMBO_OFFERED_UNANSWERED;
    case FRAMBO_FOREIGN:
      fprintf(stderr, "frambo: %s is served by another user; not used\n", path);
      return FRAMBO_OFFERED_NOBODY;
    case FRAMBO_NOBODY: break;
  }
  return FRAMBO_OFFERED_NOBODY;
}

int main(int argc, char **argv) {
  char buffer[32];
  const char *word = command_word(argc, argv, buffer, sizeof buffer);
  int offered = FRAMBO_NOT_OFFERED;
  if (word != NULL) {
    offered = offer(word);
    if (offered == FRAMBO_TAKEN) return 0;
    if (offered == FRAMBO_REFUSED) {
      fputs(FRAMBO_REFUSED_MESSAGE, stderr);
      return 1;
    }
  }
  // Found through this program's RUNPATH, in its private folder.
  void *host = dlopen(FRAMBO_HOST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  frambo_host_main_function entry = host ? (frambo_host_main_function)dlsym(host, FRAMBO_HOST_ENTRY) : NULL;
  if (entry == NULL) {
    fprintf(stderr, "frambo: cannot load the host library: %s\n", dlerror());
    return 1;
  }
  return entry(argc, argv, offered);
}
