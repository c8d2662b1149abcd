#pragma once

class QWidget;

namespace frambo {

// The application logic's entry point. The host calls it once, on the UI
// thread, with its one main window, after registering its plug-ins and
// channel handlers; the logic then runs on the host's event loop.
void appMain(QWidget *mainWindow);

}  // namespace frambo
