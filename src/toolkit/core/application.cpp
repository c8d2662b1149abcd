/*
 * Sets the program's names on Qt's application object and wraps event delivery, so that an
 * exception from an event handler becomes an error report and the event loop carries on.
 */
#include "toolkit/core/application.h"

#include "toolkit/core/errors.h"

namespace frambo {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {
  setIdentity();
}

// Static, as the setters it calls are, so it needs no Application object.
void Application::setIdentity() {
  QCoreApplication::setOrganizationName(QString());
  QCoreApplication::setApplicationName(QStringLiteral("Frambo"));
  QCoreApplication::setApplicationVersion(QStringLiteral(FRAMBO_VERSION));
  QGuiApplication::setDesktopFileName(QLatin1String(kAppId));
}

bool Application::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ToolkitErrors::reportError({ToolkitErrors::describe(std::current_exception()),
                                QStringLiteral("widgets"),
                                QStringLiteral("while dispatching an event")});
    // Tells Qt that the event was not handled.
    return false;
  }
}

}  // namespace frambo
