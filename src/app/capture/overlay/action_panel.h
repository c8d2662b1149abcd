#pragma once

#include "app/capture/overlay/panel_widgets.h"

#include <QPointer>
#include <functional>
#include <vector>

namespace frambo {

class AppLocalizations;

// The narrow vertical panel that ends a capture: copy, save, share, set
// aside (or, for a reopened item, remove from the shelf), close. It only
// forwards clicks.
class ActionPanel : public PanelSurface {
 public:
  static constexpr int bodyWidth = 48;
  static constexpr int bodyHeight = 4 + 5 * 40 + 5 + 4;
  static constexpr QRgb unshelveColor = 0xFFDE3B3B;

  struct Actions {
    std::function<void()> onCopy, onSave, onShare, onShelve, onUnshelve, onClose;
    // Runs on a press anywhere on the panel before the button sees it, so
    // an open in-place text edit is committed first.
    std::function<void()> onPointerDown;
    // Enter shares (a capture made for sharing): the share button says so.
    bool shareOnEnter = false;
  };

  ActionPanel(const AppLocalizations &localizations, Actions actions, bool shelfMode, const PanelTheme &theme,
              QWidget *parent = nullptr);

  // Top to bottom.
  const std::vector<IconButton *> &buttons() const { return buttons_; }
  // The overlay anchors the share sheet and the close confirmations here.
  IconButton *shareButton() const { return shareButton_; }
  IconButton *closeButton() const { return closeButton_; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

 private:
  IconButton *_add(IconButton::Options options, int &y);

  Actions actions_;
  std::vector<IconButton *> buttons_;
  IconButton *shareButton_ = nullptr;
  IconButton *closeButton_ = nullptr;
};

}  // namespace frambo
