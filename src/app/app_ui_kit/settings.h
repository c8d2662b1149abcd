#pragma once

// The rows of every list: SettingsListRow with its plain, split and value
// layouts, the compact SettingsSwitch, section headers, dividers and a ready
// titled section.

#include "app/app_ui_kit/text_block.h"
#include "app/app_ui_kit/theme.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace frambo {

class InkWell;

struct SettingsListRowOptions {
  QString title;
  std::optional<QString> subtitle;
  std::optional<int> subtitleMaxLines = 2;  // none: no limit, no ellipsis
  std::optional<TextStyleOverride> titleStyle;
  QString icon;                 // a stock icon name; empty: none
  QWidget *leading = nullptr;   // used only without icon; the row takes it
  QWidget *trailing = nullptr;  // the row takes it
  bool splitTrailing = false;
  std::function<void()> onTrailingTap;
  std::optional<QString> valueText;
  std::optional<TextStyleOverride> valueStyle;
  bool showChevron = false;
  QString trailingIcon;  // used when showChevron is false
  bool danger = false;
  std::function<void()> onTap;  // none: the row takes no taps
};

class SettingsListRow : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { plain, split, value };

  explicit SettingsListRow(SettingsListRowOptions options, QWidget *parent = nullptr);

  void setOptions(SettingsListRowOptions options);
  const SettingsListRowOptions &options() const { return options_; }
  Kind kind() const;

  // Value layout: whether the value sits on the title's line.
  bool valueInline() const;
  // The value layout's rule, for a text part of the given available width.
  static bool valueFitsInline(double titleWidth, double valueWidth, double available, bool hasSubtitle);
  // Width left for the value layout's texts inside a row of the given width.
  static double valueTextWidth(double rowWidth, bool hasLeading, bool hasEndIcon);

  // Geometry of the parts after the last layout, in row coordinates.
  QRectF titleRect() const { return geometry_.titleRect; }
  QRectF valueRect() const { return geometry_.valueRect; }
  QRectF subtitleRect() const { return geometry_.subtitleRect; }
  QRectF leadingRect() const { return geometry_.leading; }
  QRectF endIconRect() const { return geometry_.endIcon; }
  int titleLines() const { return geometry_.title.lineCount(); }
  int subtitleLines() const { return geometry_.subtitle.lineCount(); }
  bool subtitleElided() const { return geometry_.subtitle.elided(); }
  InkWell *mainSurface() const { return main_; }
  InkWell *trailingSurface() const { return trailingInk_; }

  QColor titleColor() const;
  QColor secondaryColor() const;
  QColor subtitleColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent *) override;
  bool event(QEvent *event) override;

 private:
  struct Geometry {
    double height = 48;
    QRectF main, trailingPart, divider;        // row coordinates
    QRectF leading, titleRect, valueRect, subtitleRect, endIcon;  // row coordinates
    QRectF trailing;                           // row coordinates
    bool valueInline = false;
    TextBlock title, subtitle, value;          // laid out for this geometry
  };
  Geometry compute(double width) const;
  void apply();
  void paintContent(QPainter &p);
  KitTextStyle titleStyle() const;
  KitTextStyle valueStyle() const;
  KitTextStyle subtitleStyle() const;
  bool hasLeading() const { return !options_.icon.isEmpty() || options_.leading; }
  bool hasEndIcon() const { return options_.showChevron || !options_.trailingIcon.isEmpty(); }

  SettingsListRowOptions options_;
  InkWell *main_;
  InkWell *trailingInk_;
  QWidget *dividerLine_;
  Geometry geometry_;
};

// An on/off switch scaled to a 24-pixel height; with onChanged none it is
// disabled. The value changes only through setValue: a click reports the
// wanted value to onChanged.
class SettingsSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  SettingsSwitch(bool value, std::function<void(bool)> onChanged, QWidget *parent = nullptr);

  bool value() const { return value_; }
  void setValue(bool value);
  void setOnChanged(std::function<void(bool)> onChanged);

  QSize sizeHint() const override { return QSize(39, 24); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  bool value_;
  double position_;  // 0 off .. 1 on
  std::function<void(bool)> onChanged_;
  QVariantAnimation *slide_;
};

class SettingsSectionHeader : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsSectionHeader(const QString &title, QWidget *parent = nullptr);
  const QString &title() const { return title_; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  KitTextStyle style() const;
  QString title_;
};

// A 1-pixel line from 52 (with leading) or 16 pixels after the start edge to
// 16 pixels before the end edge.
class SettingsSectionDivider : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsSectionDivider(bool hasLeading = true, QWidget *parent = nullptr);
  double startInset() const { return hasLeading_ ? 52 : 16; }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  bool hasLeading_;
};

QWidget *settingsSectionDivider(bool hasLeading = true);
// The header, the rows in a list container with dividers between them, and a
// 6-pixel gap, as one column.
QWidget *settingsListSection(const QString &title, const QList<QWidget *> &rows);

}  // namespace frambo
