#pragma once

#include "toolkit/core/geometry.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace frambo {

class AppLogScreen;
struct AppLogTexts;

// The application's log page: the logging kit's viewer over appLogger, with
// the catalogue's texts and the labels of LogLabel. The about page pushes it.
class LogScreen : public QWidget {
  Q_OBJECT
 public:
  explicit LogScreen(QWidget *parent = nullptr);

  AppLogScreen *viewer() const { return viewer_; }

  static QStringList knownLabels();
  static AppLogTexts texts();
  // Hands a log file to the system's share chooser, pointed at context.
  static QCoro::Task<bool> _shareFile(QWidget *context, QString file);
  // The page's rectangle in window coordinates, or a 1 x 1 one at the
  // window's middle while the page has not been laid out.
  static Rect _origin(const QWidget *context);

 protected:
  void changeEvent(QEvent *event) override;

 private:
  void _build();
  AppLogScreen *viewer_ = nullptr;
};

}  // namespace frambo
