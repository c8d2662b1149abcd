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
#include <sys/stat.h>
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

// 1: the copy took the command; 0: none answered; -1: it refused.
static int offer(const char *word) {
  // Without XDG_RUNTIME_DIR the host finds the folder Qt's way.
  const char *dir = getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (dir == NULL || *dir == '\0' || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  char name[FRAMBO_LAUNCH_NAME_SIZE];
  frambo_launch_name(name, (unsigned)getuid(), getenv("WAYLAND_DISPLAY"), getenv("DISPLAY"), getenv("XDG_SESSION_ID"));
  char path[4096];
  if ((size_t)snprintf(path, sizeof path, "%s/%s.socket", dir, name) >= sizeof path) return 0;
  char request[FRAMBO_LAUNCH_MAX_LINE];
  const size_t size = frambo_run_request(request, sizeof request, word, getenv("XDG_ACTIVATION_TOKEN"));
  char answer[FRAMBO_LAUNCH_MAX_LINE];
  if (!frambo_exchange_line(path, request, size, FRAMBO_FORWARD_WAIT_MS, answer, sizeof answer)) return 0;
  return strcmp(answer, "done") == 0 ? 1 : -1;
}

int main(int argc, char **argv) {
  char buffer[32];
  const char *word = command_word(argc, argv, buffer, sizeof buffer);
  if (word != NULL) {
    switch (offer(word)) {
      case 1: return 0;
      case -1: fputs(FRAMBO_REFUSED_MESSAGE, stderr); return 1;
      default: break;
    }
  }
  // Found through this program's RUNPATH, in its private folder.
  void *host = dlopen(FRAMBO_HOST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  frambo_host_main_function entry = host ? (frambo_host_main_function)dlsym(host, FRAMBO_HOST_ENTRY) : NULL;
  if (entry == NULL) {
    fprintf(stderr, "frambo: cannot load the host library: %s\n", dlerror());
    return 1;
  }
  return entry(argc, argv, word != NULL);
}
