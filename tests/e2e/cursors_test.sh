# The diagonal resize cursors as the X server shows them, and the pointer as
# the host reads it, at scale 1 and 2: the host test program ($2) sets a
# cursor on a window under Xvfb and reads it back through XFixes, and moves
# the pointer to known pixels.
source "$(dirname "$0")/lib.sh"
host_tests=${2:?usage: cursors_test.sh frambo test_host}
e2e_start_display 800x600x24

FRAMBO_TEST_XVFB=1 QT_QPA_PLATFORM=xcb "$host_tests" --gtest_filter='LiveCursors.*:LiveScaledPointer.*' --gtest_brief=1 ||
  e2e_fail "cursors under Xvfb"
FRAMBO_TEST_XVFB=1 QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 "$host_tests" --gtest_filter='LiveCursors.*:LiveScaledPointer.*' \
  --gtest_brief=1 || e2e_fail "cursors under Xvfb at scale 2"
