# The frontmost-window lookup, the shortcut probe and the login item on a
# real X server: the host test program ($2) serves the channels there with
# the real services, another X client holds keys and publishes windows.
source "$(dirname "$0")/lib.sh"
host_tests=${2:?usage: native_test.sh frambo test_host}
e2e_start_display 1200x800x24
e2e_start_dbus

FRAMBO_TEST_NATIVE_XVFB=1 QT_QPA_PLATFORM=xcb \
  "$host_tests" --gtest_filter='LiveNative.*' --gtest_brief=1 ||
  e2e_fail "native host services on Xvfb"
