#pragma once

#include <QList>
#include <QRgb>
#include <QString>
#include <optional>

namespace frambo {

// Linux trays do not tint a template image, so the program picks the glyph
// that stands out from the panel it sits on.
enum class TrayGlyph { light, dark, outlined };

// `trayInk` is the foreground colour the tray asks icons to be drawn in
// (_NET_SYSTEM_TRAY_COLORS), when it says one; `panelSamples` are pixels of
// the panel seen around the icon. The ink wins; samples that disagree (a
// gradient, a wallpaper behind a see-through panel) or none at all give the
// outlined glyph, which reads on light and dark panels alike.
TrayGlyph trayGlyphFor(std::optional<QRgb> trayInk, const QList<QRgb> &panelSamples);

// The asset of a glyph ("assets/…png"); dark is the template image itself.
QString trayGlyphAsset(TrayGlyph glyph, const QString &templateAsset);

}  // namespace frambo
