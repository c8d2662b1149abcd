# The host's displays, capture, overlay and clipboard against real
# platforms: an Xvfb display at scale 2 filled with #336699, then Qt's
# offscreen platform with two displays of different scales. The host test
# program ($2) serves the capture channel there with the real services.
source "$(dirname "$0")/lib.sh"
host_tests=${2:?usage: capture_test.sh frambo test_host}
e2e_start_display 1200x800x24
e2e_start_dbus
xsetroot -solid '#336699'

FRAMBO_TEST_XVFB=1 QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 \
  "$host_tests" --gtest_filter='LiveXvfb.*:X11Grab.*' --gtest_brief=1 ||
  e2e_fail "host on Xvfb"

cat >"$E2E_ROOT/screens.json" <<'JSON'
{ "screens": [
  { "name": "left", "x": 0, "y": 0, "width": 1000, "height": 700, "logicalDpi": 96, "dpr": 1 },
  { "name": "right", "x": 1000, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "dpr": 2 }
] }
JSON
FRAMBO_TEST_SCREENS=1 QT_QPA_PLATFORM="offscreen:configfile=$E2E_ROOT/screens.json" \
  "$host_tests" --gtest_filter='LiveScreens.*' --gtest_brief=1 ||
  e2e_fail "host on two offscreen displays"
