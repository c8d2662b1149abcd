#pragma once

#include "toolkit/core/geometry.h"

#include <QCoro/QCoroTask>
#include <QIcon>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace frambo {

// An application the chooser offers.
struct ShareTarget {
  QString id;
  QString name;
  QIcon icon;  // the application's own; null when it has none
};

// Shows the targets pointing at `anchor` and answers the index chosen, or
// none when the user closed it without a choice.
using ShareChooser = std::function<QCoro::Task<std::optional<int>>(QList<ShareTarget> targets, Rect anchor)>;

// Offers a file to the applications that open its type.
class ShareSheet {
 public:
  virtual ~ShareSheet() = default;
  // anchor: the area the chooser points at, in the active window's logical
  // coordinates. True when an application was started with the file, false
  // when the user dismissed the chooser; throws StateError when nothing can
  // open the file or the launch failed.
  virtual QCoro::Task<bool> shareFile(QString path, QString mimeType, Rect anchor) = 0;

  // The window that shares draws the chooser itself (the overlay, in its
  // own look) while it is set; `owner` takes it back when it goes, unless
  // another has set one since, and the sheet's own menu is used again.
  void setChooser(const void *owner, ShareChooser chooser) {
    chooserOwner_ = owner;
    chooser_ = std::move(chooser);
  }
  void clearChooser(const void *owner) {
    if (owner != chooserOwner_) return;
    chooserOwner_ = nullptr;
    chooser_ = nullptr;
  }

 protected:
  const ShareChooser &chooser() const { return chooser_; }

 private:
  const void *chooserOwner_ = nullptr;
  ShareChooser chooser_;
};

}  // namespace frambo
