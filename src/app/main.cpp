#include "app/main.h"

#include <QWidget>

namespace frambo {

void appMain(QWidget *mainWindow) {
  // The start-up sequence is not built yet: the window stays hidden.
  Q_UNUSED(mainWindow);
}

}  // namespace frambo
