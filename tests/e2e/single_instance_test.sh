# The single-copy rule against real copies of the host test program ($2):
# one that obeys SIGTERM, one that ignores it, one that is stopped, and one
# held through ptrace. Runs alone so the only copies are the test's own.
source "$(dirname "$0")/lib.sh"
host_tests=${2:?usage: single_instance_test.sh frambo test_host}

WAYLAND_DISPLAY= DISPLAY=:42 XDG_SESSION_ID=7 FRAMBO_TEST_SINGLE=1 "$host_tests" --gtest_filter='LiveSingleCopy.*' --gtest_brief=1 ||
  e2e_fail "single running copy"
