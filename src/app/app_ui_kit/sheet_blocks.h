#pragma once

// The views sheets are assembled from.

#include <QAbstractButton>
#include <QFrame>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QVBoxLayout;
class QLabel;

namespace frambo {

// The child inside its padding, with at least effectiveBottomPadding free
// below it.
class AppBottomSheetBody : public QWidget {
  Q_OBJECT
 public:
  AppBottomSheetBody(QWidget *child, QMargins padding, QWidget *parent = nullptr);
};

// Header and footer stay, the body between them scrolls, the whole at most
// 0.85 of the height offered: what its sheet leaves for it (of the window
// outside every sheet).
class AppBottomSheetScrollBody : public QWidget {
  Q_OBJECT
 public:
  AppBottomSheetScrollBody(std::vector<QWidget *> header, QWidget *body, std::vector<QWidget *> footer,
                           QWidget *parent = nullptr);
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 private:
  int _limit(int width) const;
  QWidget *column_;
};

// The grab bar (32 x 4, 14 from the top) over 22 of space above the child.
// Dragging it moves the enclosing sheet.
class AppBottomSheetHandle : public QWidget {
  Q_OBJECT
 public:
  AppBottomSheetHandle(QWidget *child, bool dragDismissible, QWidget *parent = nullptr);
  bool dragDismissible() const { return dragDismissible_; }
  // A card has no handle: the bar and its space go.
  void setShown(bool shown);
  bool isShown() const { return shown_; }
  QRect barRect() const;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  bool dragDismissible_;
  bool shown_ = true;
  std::optional<double> dragY_;
  double lastY_ = 0;
  qint64 lastMs_ = 0;
  double velocity_ = 0;
};

// Title (and subtitle) centred between a close button and an optional
// confirm button, 44 high.
class SheetTitleBar : public QWidget {
  Q_OBJECT
 public:
  SheetTitleBar(QString title, std::optional<QString> subtitle = std::nullopt, QString confirmIcon = {},
                std::function<void()> onConfirm = {}, QWidget *parent = nullptr);
  QAbstractButton *closeButton() const { return close_; }
  QAbstractButton *confirmButton() const { return confirm_; }
  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent *event) override;
  bool event(QEvent *event) override;

 private:
  void _arrange();
  QString title_;
  std::optional<QString> subtitle_;
  QAbstractButton *close_;
  QAbstractButton *confirm_ = nullptr;
  QLabel *titleLabel_;
  QLabel *subtitleLabel_ = nullptr;
};

struct AppBottomSheetMenuItem {
  QString icon;
  QString label;
  // Runs on a tap; `from` lies in the menu, so it can close it with a value.
  std::function<void(QWidget *from)> onTap;
  bool danger = false;
};
struct AppBottomSheetMenuDivider {};
// A plain divider (an HLine QFrame) may stand in the entries as well.
using AppBottomSheetMenuEntry = std::variant<AppBottomSheetMenuItem, AppBottomSheetMenuDivider, QFrame *>;

// Plain dividers become the kit's; a danger item after a plain item gets a
// divider before it.
std::vector<std::variant<AppBottomSheetMenuItem, AppBottomSheetMenuDivider>> _withDangerDividers(
    std::vector<AppBottomSheetMenuEntry> entries);

// A menu: shown as a popup next to its control by showAppBottomSheet, or as
// a list of rows where it is placed in a sheet.
class AppBottomSheetMenu : public QWidget {
  Q_OBJECT
 public:
  explicit AppBottomSheetMenu(std::vector<AppBottomSheetMenuEntry> entries, QWidget *parent = nullptr);
  // Lays the entries out as a popup's column or as a sheet's rows.
  void setInPopup(bool inPopup);
  bool inPopup() const { return inPopup_; }
  const std::vector<std::variant<AppBottomSheetMenuItem, AppBottomSheetMenuDivider>> &entries() const {
    return entries_;
  }

 private:
  void _build();
  std::vector<std::variant<AppBottomSheetMenuItem, AppBottomSheetMenuDivider>> entries_;
  bool inPopup_ = false;
  QWidget *built_ = nullptr;
};

// A 1-high line in the separator colour.
class AppBottomSheetMenuDividerView : public QWidget {
  Q_OBJECT
 public:
  explicit AppBottomSheetMenuDividerView(QWidget *parent = nullptr);
  QSize sizeHint() const override { return {0, 1}; }

 protected:
  void paintEvent(QPaintEvent *event) override;
};

// A menu entry as a list row of a sheet: icon 24 in a leading box of 28.
class SheetMenuRow : public QAbstractButton {
  Q_OBJECT
 public:
  SheetMenuRow(AppBottomSheetMenuItem item, QWidget *parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

 private:
  AppBottomSheetMenuItem item_;
  bool hovered_ = false;
};

// The large icon (40) above a sheet's text.
class AppBottomSheetInfoIcon : public QWidget {
  Q_OBJECT
 public:
  explicit AppBottomSheetInfoIcon(QString icon, std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);
  QSize sizeHint() const override { return {40, 40}; }
  QColor color() const;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QString icon_;
  std::optional<QColor> color_;
};

// Error detail: sanitised, selectable, monospace 13 in the secondary colour.
class SheetDetailText : public QWidget {
  Q_OBJECT
 public:
  explicit SheetDetailText(const QString &text, QWidget *parent = nullptr);
  QLabel *label() const { return label_; }

 private:
  QLabel *label_;
};

// A step of a multi-step sheet: its title bar over its views.
class WizardSheetStep : public QWidget {
  Q_OBJECT
 public:
  WizardSheetStep(SheetTitleBar *titleBar, std::vector<QWidget *> children, QWidget *parent = nullptr);
};

// A label in a kit text style that follows theme changes.
QLabel *sheetText(const QString &text, std::function<QFont(const QWidget *)> font,
                  std::function<QColor(const QWidget *)> color, Qt::Alignment alignment = Qt::AlignLeft,
                  bool wrap = true);

// A fixed vertical gap between a sheet's blocks.
QWidget *sheetGap(int height);

}  // namespace frambo
