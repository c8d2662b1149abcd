# The global-shortcut walk of sway_portal_shortcuts_test.sh with a portal
# that binds what CreateSession carries and whose BindShortcuts binds
# nothing, answers no shortcuts and opens the desktop's shortcut settings
# (Plasma 5.27's).
PORTAL_SHORTCUTS_MODE=create exec bash "$(dirname "$0")/sway_portal_shortcuts_test.sh" "$@"
