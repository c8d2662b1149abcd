# Cinnamon on Xorg: muffin, the Cinnamon window manager and compositor, on Xvfb with
# Composite, as the session's unprivileged user on a private bus: the
# overlay walk of x11_desktop_lib.sh.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/x11_desktop_lib.sh"
x11_desktop_start cinnamon
x11_desktop_walk
echo "Cinnamon (X11): the overlay drawn and frozen, captures as the screen was at the key, share, settings opaque"
