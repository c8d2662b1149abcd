#pragma once

#include "app/capture/overlay/anchored_layout.h"
#include "app/capture/overlay/panel_theme.h"
#include "app/capture/overlay/panel_widgets.h"
#include "toolkit/nav/completion.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <any>
#include <functional>
#include <memory>
#include <optional>

class QPropertyAnimation;

namespace frambo {

class PanelSurface;
class PopoverItemBase;


// A popover as a layer inside the overlay window: a transparent barrier
// over the whole window (a click on it closes with no value, nothing is
// dimmed) and the panel body hanging 4 below the anchor rectangle, flipped
// 4 above it when it would reach into the bottom margin. While it is up it
// holds the keyboard focus and takes every key: Esc closes it, nothing
// reaches the editor behind it. It goes with its `owner` (the button that
// opened it), closing with no value when the owner is destroyed.
class PanelPopoverRoute : public QWidget {
  Q_OBJECT

 public:
  static constexpr int fadeMs = 100;

  PanelPopoverRoute(QWidget *overlay, const Rect &anchor, QWidget *content, const PanelTheme &theme,
                    QWidget *owner = nullptr);
  ~PanelPopoverRoute() override;

  // Closes once: later calls do nothing. The layer fades out and goes.
  void close(std::optional<std::any> value);
  bool isClosed() const { return completion_->isDone(); }
  const std::optional<std::any> &result() const { return completion_->value(); }
  // Completed with the value on close, with none when the route goes away.
  const std::shared_ptr<Completion> &completion() const { return completion_; }
  PanelSurface *body() const { return body_; }
  // The widget whose opacity fades in and out, and that opacity.
  QWidget *fadingLayer() const;
  double opacity() const;
  const AnchoredLayout &layout() const { return layout_; }
  // Places the body beside `pane` (overlay coordinates) instead of under
  // the anchor: left of it, or right of it where the left has no room,
  // top edges aligned, never over it while the overlay has room.
  void placeBeside(QRect pane);
  // The item the arrow keys have reached, if any.
  PopoverItemBase *keyItem() const { return keyItem_; }
  // The nearest route above `widget`, if any.
  static PanelPopoverRoute *of(QWidget *widget);

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _place();
  void _fade(double to);
  void _returnFocus();
  void _moveKeyItem(int step);

  AnchoredLayout layout_;
  std::optional<QRect> beside_;
  QPointer<PopoverItemBase> keyItem_;
  PanelSurface *body_ = nullptr;
  QWidget *content_ = nullptr;
  std::shared_ptr<Completion> completion_ = std::make_shared<Completion>();
  QPointer<QPropertyAnimation> fade_;
  // Where the keys went before the popover took them.
  QPointer<QWidget> previousFocus_;
};

// Opens a popover and completes with the value chosen, or none when it was
// dismissed (or the overlay or the owner went away). `content` becomes the
// popover's.
template <typename T>
QCoro::Task<std::optional<T>> showPanelPopover(QWidget *overlay, Rect anchor, QWidget *content,
                                               const PanelTheme &theme, QWidget *owner = nullptr) {
  auto *route = new PanelPopoverRoute(overlay, anchor, content, theme, owner);
  co_return co_await awaitCompletion<T>(route->completion());
}

// The only way a popover returns a value: a click closes the nearest route
// with `value`. Rounded, highlighted when selected or under the pointer.
class PopoverItemBase : public QWidget {
 public:
  PopoverItemBase(std::any value, bool selected, const PanelTheme &theme, QWidget *parent = nullptr);
  ~PopoverItemBase() override;
  bool isSelected() const { return selected_; }
  const std::any &value() const { return value_; }
  // Highlighted as under the pointer, by the arrow keys.
  void setKeyHighlight(bool on);
  bool keyHighlighted() const { return keyHighlight_; }
  // A tooltip drawn in the window after the pointer rests on the item for
  // 600 ms, like the panel buttons' (no popup window).
  void setPanelTooltip(const QString &text) { tooltip_ = text; }
  const QString &panelTooltip() const { return tooltip_; }
  PanelTooltip *visibleTooltip() const { return tooltipWidget_; }

 protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  const PanelTheme &theme_;

 private:
  void _hideTooltip();

  std::any value_;
  bool selected_;
  bool hovered_ = false;
  bool keyHighlight_ = false;
  QString tooltip_;
  QTimer tooltipTimer_;
  QPointer<PanelTooltip> tooltipWidget_;
};

template <typename T>
class PopoverItem : public PopoverItemBase {
 public:
  PopoverItem(T value, bool selected, QWidget *child, const PanelTheme &theme, QWidget *parent = nullptr);
};

// A row: optional leading sample, label (13 px), trailing shortcut (12 px).
struct PopoverRowParts {
  QWidget *leading = nullptr;
  QString label;
  QString trailing;
  int height = 36;
};
QWidget *makePopoverRow(std::any value, bool selected, PopoverRowParts parts, const PanelTheme &theme);

template <typename T>
QWidget *popoverRow(T value, bool selected, PopoverRowParts parts, const PanelTheme &theme) {
  return makePopoverRow(std::any(std::move(value)), selected, std::move(parts), theme);
}

// A 32 x 32 cell with the child centred (grid popovers).
template <typename T>
QWidget *popoverCell(T value, bool selected, QWidget *child, const PanelTheme &theme) {
  auto *item = new PopoverItem<T>(std::move(value), selected, child, theme);
  item->setFixedSize(32, 32);
  return item;
}

// A column at its smallest height, every child as wide as the widest.
QWidget *popoverList(const std::vector<QWidget *> &children);

void placeInPopoverItem(PopoverItemBase *item, QWidget *child);

template <typename T>
PopoverItem<T>::PopoverItem(T value, bool selected, QWidget *child, const PanelTheme &theme, QWidget *parent)
    : PopoverItemBase(std::any(std::move(value)), selected, theme, parent) {
  placeInPopoverItem(this, child);
}

}  // namespace frambo
