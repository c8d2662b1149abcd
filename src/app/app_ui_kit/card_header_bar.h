#pragma once

// Bars: the sheet header with its round close button (CardHeaderBar), the
// compact title bar of pages (AppScreenBar), and the small icon button both
// use.
//
// Both bars reach the navigator of the route they sit in: its back and close
// controls pop that navigator's top route when the route allows it.

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace frambo {

class Navigator;

// The navigator of the route around context, else the window's; null when
// the window has none.
Navigator *nearestNavigator(const QWidget *context);
// context lies in an open route that its navigator can pop.
bool navigatorCanPop(const QWidget *context);
// Asks the nearest navigator to pop its top route; false when there is none
// or the route stays.
bool maybePopNearestRoute(const QWidget *context);

// An icon button with 4 pixels of padding and no minimum size.
class KitIconButton : public QAbstractButton {
  Q_OBJECT
 public:
  KitIconButton(const QString &icon, std::function<void()> onPressed, QWidget *parent = nullptr);

  // A filled circle behind the icon (the card header's close button).
  void setCircleColor(std::optional<QColor> color);
  // The icon colour; by default the app bar's icon colour of the theme.
  void setIconColor(std::optional<QColor> color);
  void setIconSize(int size);
  void setMirrored(bool mirrored);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *) override;
  void enterEvent(QEnterEvent *) override;
  void leaveEvent(QEvent *) override;

 private:
  QString icon_;
  std::function<void()> onPressed_;
  std::optional<QColor> circle_;
  std::optional<QColor> iconColor_;
  int iconSize_ = 24;
  bool mirrored_ = false;
  bool hovered_ = false;
};

class CardHeaderBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 44;

  explicit CardHeaderBar(const QString &title, QWidget *parent = nullptr);

  // The round close button: pops the nearest route when pressed.
  static KitIconButton *roundButton(QWidget *context, std::function<void()> onPressed);
  KitIconButton *closeButton() const { return close_; }
  const QString &title() const { return title_; }
  QRectF titleRect() const;
  QSize sizeHint() const override { return QSize(320, kHeight); }

 protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  bool event(QEvent *) override;

 private:
  QString title_;
  KitIconButton *close_;
};

struct AppScreenBarOptions {
  QString title;
  QList<QWidget *> actions;            // the bar takes them
  QWidget *bottom = nullptr;           // under the bar; the bar takes it
  std::optional<bool> centerTitle;
  QWidget *leading = nullptr;          // the bar takes it
  std::optional<double> titleSpacing;
  QWidget *titleWidget = nullptr;      // shown instead of the title text
};

// A compact top app bar on the list background: a 40-pixel leading slot (the
// given leading view, or a back button when the route can go back), the
// title, the actions, and the bottom view.
class AppScreenBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kToolbarHeight = 56;
  static constexpr int kLeadingWidth = 40;

  explicit AppScreenBar(AppScreenBarOptions options, QWidget *parent = nullptr);

  bool hasLeading() const;
  bool titleCentered() const;
  double titleSpacing() const;
  // toolbar height plus the height of the bottom view
  int preferredHeight() const;
  QRectF titleRect() const { return titleRect_; }
  QWidget *leadingView() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void showEvent(QShowEvent *) override;
  bool event(QEvent *) override;

 private:
  void relayout();

  AppScreenBarOptions options_;
  QPointer<KitIconButton> back_;
  QRectF titleRect_;
};

AppScreenBar *appScreenBar(AppScreenBarOptions options);

}  // namespace frambo
