# Xfce on Xorg: xfwm4 with its compositor on, xfce4-panel, xfce4-notifyd
# and Thunar, on Xvfb with Composite, as the session's unprivileged user on
# a private bus: the overlay walk of x11_desktop_lib.sh; then a save into
# the folder, whose notification's Show in folder button opens Thunar on
# it; with the folder gone, the desktop's own save dialog (GTK's, through
# the portal), titled.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/x11_desktop_lib.sh"
x11_desktop_start xfce
x11_desktop_walk
x11_desktop_walk_notification
x11_desktop_walk_save_dialog
echo "Xfce (X11): the overlay drawn and frozen, captures as the screen was at the key, share, settings opaque"
