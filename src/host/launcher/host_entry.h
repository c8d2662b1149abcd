#pragma once

// The host (today's program: Qt, the single-copy rule, the tray) lives in a
// private library that the launcher loads only when it does not hand the
// launch over itself.

#ifdef __cplusplus
extern "C" {
#endif

#define FRAMBO_HOST_LIBRARY "libframbo_host.so"
#define FRAMBO_HOST_ENTRY "frambo_host_main"

// `command_offered`: the launcher has already offered the command line's
// command to the running copy's socket and nothing answered, so the host
// does not ask again before it takes the launch lock.
typedef int (*frambo_host_main_function)(int argc, char **argv, int command_offered);
int frambo_host_main(int argc, char **argv, int command_offered);

#ifdef __cplusplus
}
#endif
