# The capture under a compositing manager: the host test that depends on it,
# with xcompmgr drawing an Xvfb display at scale 2 filled with #336699.
# capture_test.sh runs the same test without one.
source "$(dirname "$0")/lib.sh"
host_tests=${2:?usage: compositor_test.sh frambo test_host}
e2e_start_display 1200x800x24
e2e_start_dbus
xsetroot -solid '#336699'
xcompmgr 2>"$E2E_ROOT/xcompmgr.log" &
E2E_PIDS+=($!)

FRAMBO_TEST_XVFB=1 FRAMBO_TEST_COMPOSITOR=1 QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 \
  "$host_tests" --gtest_filter='LiveXvfb.FrozenImageIsTheScreenWhenTheOverlayCame' --gtest_brief=1 ||
  { cat "$E2E_ROOT/xcompmgr.log" >&2; e2e_fail "frozen image under a compositor"; }
