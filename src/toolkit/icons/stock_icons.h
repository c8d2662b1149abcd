#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QStringView>

class QPainter;

namespace frambo {

// The toolkit's standard icon set: glyphs of the Material Icons font from the
// system's fonts-material-design-icons-iconfont package, named by the set's
// identifiers ("content_copy", "save_alt", ...). Names of variants that the
// font lacks ("bookmark_add_outlined", ...) resolve to the nearest glyph it has.
class StockIcons {
 public:
  // The icon font at the given pixel size (rounded to whole pixels). Loads
  // the font on first use; when it is missing a log line says so and the
  // glyphs draw as nothing useful, but nothing fails.
  static QFont font(double pixelSize);

  // The codepoint of a named icon, or 0 when the name is unknown.
  static char32_t glyph(QStringView name);

  // Draws the named icon centred in rect, sized to its shorter side. An
  // unknown name draws nothing.
  static void paint(QPainter &painter, const QRectF &rect, QStringView name, const QColor &color);

  // Whether the icon font could be loaded.
  static bool fontAvailable();

  // Every name glyph() knows, fallbacks included.
  static QStringList names();

  // Loads a font file as the application's icon font and returns its family,
  // or an empty string (with a log line) when the file cannot be used. Used
  // once with the packaged font; public so the failure path can be tested.
  static QString loadFontFile(const QString &path);
};

}  // namespace frambo
