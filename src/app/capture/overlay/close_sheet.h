#pragma once

#include "app/settings/app_settings.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace frambo {

class Route;

// What the close sheet was closed with: the picked action (shelve or
// discard) and whether to store it as the choice for next time.
struct CloseSheetResult {
  EscAction action = EscAction::shelve;
  bool remember = false;
  bool operator==(const CloseSheetResult &) const = default;
};

// The close sheet's keys. It sees key presses before focus handling does,
// but only while the route it stands in is the top-most one; `onKey` gets
// the key and whether Command (Super or Ctrl) and Shift are held, and
// answers whether it took the key. It keeps the focus inside `child`.
class CloseSheetKeys : public QWidget {
  Q_OBJECT

 public:
  using OnKey = std::function<bool(int key, bool meta, bool shift)>;

  CloseSheetKeys(OnKey onKey, QWidget *child);
  ~CloseSheetKeys() override;

 protected:
  bool event(QEvent *event) override;

 private:
  bool _handle(QKeyEvent *event);

  OnKey onKey_;
  quint64 handler_ = 0;
  QPointer<Route> route_;
};

// The close sheet's content, for a reopened set-aside capture (`shelfMode`)
// or a new one: a header with a close button and the title, the set-aside
// and discard rows and the remember switch. A pick closes the sheet with a
// CloseSheetResult; the close button and Esc dismiss it.
QWidget *buildCloseSheet(bool shelfMode);

}  // namespace frambo
