#include "host/main_window.h"

namespace frambo {

MainWindow::MainWindow(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frambo-main-window"));
  setWindowTitle(QStringLiteral("Frambo"));
  // Closing only hides; quitting is explicit.
  setAttribute(Qt::WA_QuitOnClose, false);
}

}  // namespace frambo
