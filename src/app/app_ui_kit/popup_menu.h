#pragma once

// A menu as a compact desktop popup card next to the control that opened it.

#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/sheet_layout.h"
#include "app/app_ui_kit/sheets.h"
#include "toolkit/nav/route.h"

#include <QAbstractButton>

class QScrollArea;

namespace frambo {

class ScaleFadeEffect;

class DesktopPopupMenuScope {
 public:
  // Whether `context` lies inside a popup menu.
  static bool isIn(const QWidget *context);
};

// The window rectangle of the control marked as a button under `point`
// (window coordinates), or none.
std::optional<Rect> buttonRectForPoint(const QWidget *context, Offset point);
// The window rectangle of the button `context` is or lies in, or none.
std::optional<Rect> buttonRectOf(const QWidget *context);

// The popup's card: at most `maxWidth` wide, otherwise as wide as its widest
// entry, rounded 14 with two shadows, scrolling when taller than its room.
class DesktopPopupMenuCard : public QWidget {
  Q_OBJECT
 public:
  DesktopPopupMenuCard(QWidget *menu, int maxWidth = 400, QWidget *parent = nullptr);
  // The card's size when it may take at most `limit`.
  QSize sizeFor(QSize limit) const;
  QRect cardRect() const;
  static int shadowMargin();
  QScrollArea *scrollArea() const { return scroll_; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

 private:
  QWidget *menu_;
  QScrollArea *scroll_;
  int maxWidth_;
};

// One line of a popup menu: icon, 14 gap, label.
class DesktopPopupMenuItem : public QAbstractButton {
  Q_OBJECT
 public:
  DesktopPopupMenuItem(QString icon, QString label, std::optional<QColor> color, std::function<void(QWidget *)> onTap,
                       QWidget *parent = nullptr);
  QSize sizeHint() const override;
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool on);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

 private:
  QString icon_;
  std::optional<QColor> color_;
  bool highlighted_ = false;
};

// The popup's route: a transparent barrier that dismisses, 180 ms fade and
// grow about the anchor; Up/Down move the highlight, Enter picks.
class PopupMenuRoute : public Route {
  Q_OBJECT
 public:
  PopupMenuRoute(DesktopPopupMenuCard *card, Rect anchor);
  DesktopPopupMenuCard *card() const { return card_; }
  QRect contentRect() const;
  Rect anchor() const { return anchor_; }

 protected:
  void applyProgress(double progress) override;
  void keyPressEvent(QKeyEvent *event) override;
  QWidget *initialFocus() override { return this; }

 private:
  QList<DesktopPopupMenuItem *> _items() const;
  DesktopPopupMenuCard *card_;
  Rect anchor_;
  ScaleFadeEffect *effect_;
};

// Opens the builder's content as a popup menu. Its anchor is the invoking
// control (`context` or the button it lies in); else `fallback`; else the
// button at the window's centre; else the window's centre.
QCoro::Task<std::optional<std::any>> showDesktopPopupMenuAny(QWidget *context, SheetContentBuilder builder,
                                                             std::optional<Rect> fallback = std::nullopt);

template <typename T>
QCoro::Task<std::optional<T>> showDesktopPopupMenu(QWidget *context, SheetContentBuilder builder) {
  const std::optional<std::any> value = co_await showDesktopPopupMenuAny(context, std::move(builder));
  if (!value || value->type() != typeid(T)) co_return std::nullopt;
  co_return std::any_cast<T>(*value);
}

// The popup's anchor rectangle for a window of `window` size.
Rect popupAnchorFor(const QWidget *context, std::optional<Rect> fallback);

}  // namespace frambo
