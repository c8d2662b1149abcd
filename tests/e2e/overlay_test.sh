# A region capture through the overlay on the real host: the test program
# ($3) drives the pointer with xdotool and reads the clipboard with xclip,
# at scale 1 and at scale 2, over a root filled with #336699.
source "$(dirname "$0")/lib.sh"
overlay_tests=${3:?usage: overlay_test.sh frambo test_host test_e2e_overlay}
e2e_start_display 1200x800x24
e2e_start_dbus
xsetroot -solid '#336699'

for scale in 1 2; do
  FRAMBO_TEST_XVFB=1 QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$overlay_tests" --gtest_brief=1 ||
    e2e_fail "overlay capture at scale $scale"
done
