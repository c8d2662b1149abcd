# Notifications over a private session bus, served by a notification service
# and a file manager of the host test program's own ($2): Notify with the
# sound hints and the default action, signals only from the service that
# owns our notifications, and a click on "saved" revealing the file through
# ShowItems with a percent-encoded file URL.
source "$(dirname "$0")/lib.sh"
host_tests=${2:?usage: notifications_test.sh frambo test_host}
e2e_start_dbus

FRAMBO_TEST_DBUS=1 APP_SANDBOX_CONTAINER_ID=e2e \
  "$host_tests" --gtest_filter='LiveDBus.*' --gtest_brief=1 ||
  e2e_fail "notifications over D-Bus"
