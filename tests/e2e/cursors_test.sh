# The diagonal resize cursors as the X server shows them: the host test
# program ($2) sets one on a window under Xvfb and reads it back through
# XFixes.
source "$(dirname "$0")/lib.sh"
host_tests=${2:?usage: cursors_test.sh frambo test_host}
e2e_start_display 800x600x24

FRAMBO_TEST_XVFB=1 QT_QPA_PLATFORM=xcb "$host_tests" --gtest_filter='LiveCursors.*' --gtest_brief=1 ||
  e2e_fail "cursors under Xvfb"
FRAMBO_TEST_XVFB=1 QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 "$host_tests" --gtest_filter='LiveCursors.*' \
  --gtest_brief=1 || e2e_fail "cursors under Xvfb at scale 2"
