#pragma once

#include <QColor>
#include <QRgb>
#include <QString>

class QWidget;

namespace frambo {

// Colours of the overlay's floating panels. Exactly two instances exist, so
// callers may compare themes by address.
class PanelTheme {
 public:
  static const PanelTheme &dark();
  static const PanelTheme &light();
  // The variant of the application's colour scheme in force at context (the
  // theme installed on it or its nearest ancestor, the window last): dark
  // when that scheme is dark, light where none is installed. Not the
  // palette: the app's theme mode never touches it.
  static const PanelTheme &of(const QWidget *context = nullptr);

  QColor background() const { return QColor::fromRgba(background_); }
  QColor foreground() const { return QColor::fromRgba(foreground_); }
  bool isDark() const { return dark_; }

  QColor fg70() const { return withOpacity(0.7); }
  QColor fg38() const { return withOpacity(0.38); }
  QColor fg24() const { return withOpacity(0.24); }
  QColor hover() const { return withOpacity(dark_ ? 0.12 : 0.09); }
  QColor selection() const { return withOpacity(dark_ ? 0.18 : 0.12); }

  // Tooltips: a box in `background` with radius 6, text in `foreground`.
  static constexpr double tooltipRadius = 6;
  static constexpr double tooltipFontSize = 12;

  PanelTheme(const PanelTheme &) = delete;
  PanelTheme &operator=(const PanelTheme &) = delete;

 private:
  PanelTheme(QRgb background, QRgb foreground, bool dark)
      : background_(background), foreground_(foreground), dark_(dark) {}
  QColor withOpacity(double opacity) const;

  QRgb background_;
  QRgb foreground_;
  bool dark_;
};

// A colour with its alpha replaced by `opacity` (0..1).
QColor colorWithOpacity(const QColor &color, double opacity);

// A tooltip naming a shortcut: the label, one en space, the key glyphs.
QString withShortcut(const QString &label, const QString &keys);

}  // namespace frambo
