#pragma once

#include "app/capture/overlay/panel_widgets.h"
#include "app/annotations/tool.h"
#include "app/annotations/tool_style.h"

#include <QRgb>
#include <optional>
#include <vector>

namespace frambo {

class AppLocalizations;
class CaptureSession;

// The palette of the colour button, in its order.
inline constexpr QRgb paletteColors[] = {0xFFE53935, 0xFFFB8C00, 0xFFFDD835, 0xFF43A047,
                                         0xFF1E88E5, 0xFF212121, 0xFFFFFFFF};

// A choice of the palette popover: a colour, or the custom cell.
struct PaletteChoice {
  std::optional<QRgb> color;
};
// A choice of the caption popover: a caption or an ink.
struct CaptionChoice {
  std::optional<MaskCaption> caption;
  std::optional<StampInk> ink;
};
struct BubbleChoice {
  TextFrame frame;
  BubbleTail tail;
};

// Relative luminance as WCAG 2.0 defines it.
double relativeLuminance(QRgb color);

// The panel above the selected marks with the controls of the session's
// style target. Built from the style read at construction; every change goes
// through the session, which rebuilds the panel.
class StylePanel : public PanelSurface {
  Q_OBJECT

 public:
  StylePanel(CaptureSession &session, Tool tool, const AppLocalizations &l10n, const PanelTheme &theme,
             QWidget *parent = nullptr);

  // The controls, left to right; null entries are dividers.
  const std::vector<QWidget *> &controls() const { return controls_; }
  // The text size label: device pixels at the capture's scale.
  static QString pxLabel(double points, double scale);

 private:
  void _add(QWidget *control);
  void _layOutControls();
  void _restyle(const ToolStyle::Changes &changes);
  // The scale the text size label counts device pixels at.
  double _rowScale() const;
  // The colour of the samples in the popovers' rows.
  QRgb _rowColor() const;

  // The option rows, one builder each: a button showing the style's value,
  // whose popover (or tap) changes it through _restyle.
  IconButton *_toggle(const QString &glyph, const QString &label, bool on, const ToolStyle::Changes &flipped);
  IconButton *_colorButton(const AppLocalizations &l10n);
  IconButton *_widthButton(const AppLocalizations &l10n, std::vector<double> widths, double sampleScale);
  IconButton *_opacityButton(const AppLocalizations &l10n);
  IconButton *_lineButton(const AppLocalizations &l10n);
  IconButton *_arrowHeadsButton(const AppLocalizations &l10n);
  IconButton *_fontSizeButton(const AppLocalizations &l10n);
  IconButton *_maskLookButton(const AppLocalizations &l10n);
  IconButton *_pixelBlockButton(const AppLocalizations &l10n);
  IconButton *_captionButton(const AppLocalizations &l10n);
  IconButton *_bubbleButton(const AppLocalizations &l10n);

  CaptureSession &session_;
  Tool tool_;
  ToolStyle style_;
  std::vector<QWidget *> controls_;
};

}  // namespace frambo
