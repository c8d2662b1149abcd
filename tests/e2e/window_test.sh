# The main window on a real X server: opacity after hides, the desktop it is
# raised to, the overlay's states and level. The host test program ($2)
# plays a minimal window manager itself.
source "$(dirname "$0")/lib.sh"
host_tests=${2:?usage: window_test.sh frambo test_host}
e2e_start_display 1200x800x24

FRAMBO_TEST_XVFB=1 QT_QPA_PLATFORM=xcb "$host_tests" --gtest_filter='LiveWindow.*' --gtest_brief=1 ||
  e2e_fail "main window under Xvfb"
