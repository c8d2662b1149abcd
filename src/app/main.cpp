#include "app/main.h"

#include "app/main_app.h"
#include "app/main_startup.h"
#include "toolkit/core/async.h"

#include <QCoreApplication>
#include <QWidget>

namespace frambo {

void appMain(QWidget *mainWindow) {
  QStringList arguments = QCoreApplication::arguments();
  if (!arguments.isEmpty()) arguments.removeFirst();
  detach(startApplication(arguments, mainWindow));
}

void appHoldShortcuts() { FramboAppState::shortcutsHeld().setValue(true); }

void appReleaseShortcuts() { FramboAppState::shortcutsHeld().setValue(false); }

}  // namespace frambo
