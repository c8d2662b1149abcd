#pragma once

// The gallery: every view of the interface rendered offscreen to PNG files,
// light and dark, English and Arabic, at scale 1 and 2. A view family adds
// its pages with one .cpp file in this folder that registers them:
//
//   FRAMBO_GALLERY_PAGES(buttons) {
//     addGalleryPage({"buttons", 420, [](const GalleryContext &c) { return ...; }});
//   }

#include "app/app_ui_kit/theme.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace frambo::gallery {

struct GalleryContext {
  Brightness brightness = Brightness::light;
  QString language = QStringLiteral("en");  // "en" or "ar"
  double scale = 1;
  bool rtl() const { return language == QLatin1String("ar"); }
  // Sample text in the page's language.
  QString text(const char *english, const char *arabic) const {
    return QString::fromUtf8(rtl() ? arabic : english);
  }
};

struct GalleryPage {
  QString name;  // file name stem: letters, digits and '_'
  int width = 420;
  // Builds the page's content; the gallery puts it in a themed window of
  // `width` and its own height for that width (or `height` when set).
  std::function<QWidget *(const GalleryContext &)> build;
  int height = 0;
  // Runs once the page is shown and laid out, before the picture is taken
  // (to press a button, open a toast, scroll).
  std::function<void(QWidget *content)> prepare;
};

void addGalleryPage(GalleryPage page);

// Children one below the other with a margin around and spacing between.
QWidget *galleryColumn(const QList<QWidget *> &children, int margin = 16, int spacing = 12);
const std::vector<GalleryPage> &galleryPages();
// `page` pushed on a real navigator, as the settings window shows pages that
// can go back (their bars show the back button).
QWidget *pushedPage(QWidget *page);

struct GalleryRegistrar {
  explicit GalleryRegistrar(void (*add)()) { add(); }
};

}  // namespace frambo::gallery

#define FRAMBO_GALLERY_PAGES(family)                                                       \
  static void galleryPages_##family();                                                     \
  static const ::frambo::gallery::GalleryRegistrar galleryRegistrar_##family(&galleryPages_##family); \
  static void galleryPages_##family()
