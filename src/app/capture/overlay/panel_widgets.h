#pragma once

#include "app/capture/overlay/panel_theme.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace frambo {

// The overlay's own tooltip: a themed box inside the window. Qt's tooltip
// popups are separate windows, which the overlay must not open.
class PanelTooltip : public QWidget {
 public:
  PanelTooltip(QWidget *window, const QString &text, const PanelTheme &theme);
  const QString &text() const { return text_; }
  // Shows it below `anchor` (window coordinates), or above when it would
  // leave the window.
  void showNear(const QRect &anchor);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QString text_;
  const PanelTheme &theme_;
};

// The rounded panel body at elevation 6. The widget is larger than the body
// by shadowMargin() on every side, so the shadow has room to fall.
class PanelSurface : public QWidget {
 public:
  explicit PanelSurface(QWidget *parent = nullptr, const PanelTheme *theme = nullptr);
  static int shadowMargin();
  const PanelTheme &theme() const { return *theme_; }
  // The body in widget coordinates.
  QRect bodyRect() const;
  // Sizes the widget so that the body is `body`.
  void setBodySize(QSize body);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  const PanelTheme *theme_;
};

// The capture overlay that holds `widget` (popovers and drag feedback go
// there), or its window when it stands in none.
QWidget *overlayOf(QWidget *widget);

// The downward chevron after a dropdown button's content.
void paintDropdownChevron(QPainter &painter, const QRectF &rect, const QColor &color);

// Thin separator: horizontal ones sit in vertical panels.
class PanelDivider : public QWidget {
 public:
  PanelDivider(bool horizontal, const PanelTheme &theme, QWidget *parent = nullptr);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  bool horizontal_;
  const PanelTheme &theme_;
};

// The square panel button: a glyph (or a custom sample), a hover and press
// highlight, and a tooltip after the pointer rests on it for 600 ms.
class IconButton : public QWidget {
  Q_OBJECT

 public:
  using ContentBuilder = std::function<void(QPainter &, const QRectF &, const QColor &)>;
  static constexpr int tooltipDelayMs = 600;

  struct Options {
    QString icon;
    double iconWidth = 20;
    ContentBuilder iconBuilder;
    QString tooltip;
    std::function<void()> onTap;  // none: disabled
    bool selected = false;
    bool dropdown = false;
  };

  IconButton(Options options, const PanelTheme &theme, QWidget *parent = nullptr);
  ~IconButton() override;

  const QString &tooltip() const { return options_.tooltip; }
  bool isSelected() const { return options_.selected; }
  bool hasAction() const { return bool(options_.onTap); }
  const QString &icon() const { return options_.icon; }
  // The colour the content is drawn in.
  QColor contentColor() const;
  // The tooltip on screen, if any.
  PanelTooltip *visibleTooltip() const { return tooltipWidget_; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  bool event(QEvent *event) override;

 private:
  void _showTooltip();
  void _hideTooltip();

  Options options_;
  const PanelTheme &theme_;
  bool hovered_ = false;
  bool pressed_ = false;
  QTimer tooltipTimer_;
  QPointer<PanelTooltip> tooltipWidget_;
};

}  // namespace frambo
