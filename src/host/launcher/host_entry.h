#pragma once

// The host (today's program: Qt, the single-copy rule, the tray) lives in a
// private library that the launcher loads only when it does not hand the
// launch over itself.

#ifdef __cplusplus
extern "C" {
#endif

#define FRAMBO_HOST_LIBRARY "libframbo_host.so"
#define FRAMBO_HOST_ENTRY "frambo_host_main"

// `command_offered`: whether the launcher has already offered the command
// line's command to the running copy's socket, and what came of it. Nothing
// took it either way; the host does not ask again before it takes the
// launch lock, and where a copy took the connection and did not answer it
// does not wait for that copy a second time.
enum {
  FRAMBO_NOT_OFFERED = 0,
  FRAMBO_OFFERED_NOBODY = 1,      // nothing serves the socket
  FRAMBO_OFFERED_UNANSWERED = 2,  // a copy took it and did not answer in time
};
typedef int (*frambo_host_main_function)(int argc, char **argv, int command_offered);
int frambo_host_main(int argc, char **argv, int command_offered);

#ifdef __cplusplus
}
#endif
