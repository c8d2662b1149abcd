/*
 * Shows the warnings about copies that did not end, each blocking its caller until closed. The
 * debugger warning also polls a condition from the caller, so it can close without the user.
 */
#include "host/single_instance_alerts.h"

#include <QMessageBox>
#include <QTimer>

namespace frambo {

namespace {

void runAlert(QMessageBox &box) {
  box.setIcon(QMessageBox::Warning);
  box.setStandardButtons(QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.show();
  box.raise();
  box.activateWindow();
  // exec runs a nested event loop, which is what lets the polling timer fire while the caller is
  // blocked.
  box.exec();
}

}  // namespace

void MessageBoxAlerts::showDebuggerAlert(const QString &paths, std::function<bool()> shouldClose) {
  // Declared before its child timer: locals are destroyed in reverse order, so the timer leaves
  // its parent before the box deletes its children.
  QMessageBox box;
  box.setText(QStringLiteral("Another copy of Frambo is running under a debugger"));
  box.setInformativeText(
      QStringLiteral("Our quit signal paused it in the debugger (\"signal SIGKILL\"); a process under the debugger "
                     "cannot be closed from outside. Continue or stop it in the debugger: this dialog closes by "
                     "itself once that copy exits, and the hotkeys start working here.\n") +
      paths);
  // The timer belongs to the box, so it fires only while the alert is up.
  QTimer watch(&box);
  QObject::connect(&watch, &QTimer::timeout, &box, [&] {
    if (!shouldClose()) return;
    watch.stop();
    box.done(QMessageBox::Ok);
  });
  watch.start(500);
  runAlert(box);
}

void MessageBoxAlerts::showSurvivorAlert(const QString &paths) {
  QMessageBox box;
  box.setText(QStringLiteral("Another copy of Frambo is running"));
  box.setInformativeText(
      QStringLiteral("It could not be closed automatically. Two copies fight over the hotkeys. Quit it manually:\n") +
      paths);
  runAlert(box);
}

}  // namespace frambo
