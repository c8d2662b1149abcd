#pragma once

class QWidget;

namespace frambo {

// The application logic's entry point. The host calls it once, on the UI
// thread, with its one main window, after registering its plug-ins and
// channel handlers; the logic then runs on the host's event loop.
void appMain(QWidget *mainWindow);

// The global shortcuts wait while held: an older copy of the program that
// the host is still ending grabs the same keys, and X gives a key to one
// client only. Hold before appMain; release on the UI thread.
void appHoldShortcuts();
void appReleaseShortcuts();

}  // namespace frambo
