# The capture buffers kept between captures and given back under (simulated)
# memory pressure, measured as resident memory on a 4K Xvfb, where each
# frame-sized buffer is 33 MB.
source "$(dirname "$0")/lib.sh"
host_tests=${2:?usage: capture_memory_test.sh frambo test_host}
e2e_start_display 3840x2160x24
e2e_start_dbus

FRAMBO_TEST_XVFB=1 QT_QPA_PLATFORM=xcb \
  "$host_tests" --gtest_filter='LiveMemory.*:MemoryPressureWatch.*' --gtest_brief=1 ||
  e2e_fail "capture memory on Xvfb"
echo "capture memory passed"
