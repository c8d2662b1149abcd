// The message font of the log rows across scripts.
#include "app/app_log_kit/ui/log_list_model.h"
#include "app/app_ui_kit/theme.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace frambo {
namespace {

// The text has to be laid out before glyph runs exist. Qt makes a separate run for each font it
// really used, so the runs reveal fallback fonts that the requested font does not show.
QList<QGlyphRun> runsOf(const QString &text, const QFont &font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  return layout.glyphRuns();
}

// The rows' message style: body text at the light weight.
QFont lightFont() { return KitTextStyle{.size = 14, .weight = 300}.font(); }

// Covers Arabic, Arabic mixed with Latin, Hebrew and Cyrillic. The check looks at the fonts that
// drew the glyphs, not at the one that was asked for.
TEST(LogRowFont, OtherScriptsAreNotSpreadByAFixedPitchFallback) {
  const char *const texts[] = {"تم حفظ الإعدادات", "تم تسجيل الاختصار Ctrl+Shift+4", "ההגדרות נשמרו",
                               "Настройки сохранены"};
  for (const char *text : texts) {
    // Adds the text to each failure below, as the font names alone would not tell which message
    // was being drawn.
    SCOPED_TRACE(text);
    const QString message = QString::fromUtf8(text);
    const QFont font = LogRowDelegate::messageFont(lightFont(), message);
    for (const QGlyphRun &run : runsOf(message, font)) {
      EXPECT_FALSE(QFontDatabase::isFixedPitch(run.rawFont().familyName(), run.rawFont().styleName()))
          << run.rawFont().familyName().toStdString() << " " << run.rawFont().styleName().toStdString();
    }
  }
}

// The signs · and × lie outside ASCII but must not make the font change its weight, and neither
// must an empty message.
TEST(LogRowFont, LatinTextKeepsTheLightFace) {
  const QFont light = lightFont();
  EXPECT_EQ(LogRowDelegate::messageFont(light, QStringLiteral("Captured the screen in 42 ms · 3 × 2")).weight(),
            light.weight());
  EXPECT_EQ(LogRowDelegate::messageFont(light, QString()).weight(), light.weight());
}

}  // namespace
}  // namespace frambo
