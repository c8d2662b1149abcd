#pragma once

#include <QWidget>

namespace frambo {

// The program's one window. The host never shows it itself: the application
// logic shows it as the settings window or turns it into the overlay.
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget *parent = nullptr);
};

}  // namespace frambo
