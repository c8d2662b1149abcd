#pragma once

#include <QApplication>

namespace frambo {

// The program's app id: the desktop entry, icons, metainfo and login item
// are named by it, and windows, notifications and portals carry it.
inline constexpr char kAppId[] = "app.frambo.Frambo";

// The application object. No exception may unwind through Qt's event
// dispatch: one that escapes a handler is reported to the toolkit error hook.
class Application : public QApplication {
  Q_OBJECT
 public:
  Application(int &argc, char **argv);

  bool notify(QObject *receiver, QEvent *event) override;

  // Names used for the standard directories ("Frambo" under XDG_DATA_HOME)
  // and the app id the desktop knows the program by.
  static void setIdentity();
};

}  // namespace frambo
