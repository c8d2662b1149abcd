// frambo_gallery [--verify] [--temp] [folder]: renders every registered
// page into folder (default build/gallery/), one PNG per page, brightness,
// language and scale, plus all-views-light.png and all-views-dark.png that
// show every page in English at scale 1. --verify reads the files back and
// fails when one is missing or blank; --temp writes into a temporary folder.
#include "tests/gallery/gallery.h"

#include "app/app_ui_kit/tokens.h"
#include "toolkit/core/application.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/nav/route.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <map>

namespace frambo::gallery {

namespace {

// Collects the pages, renders each in its variants and writes the pictures and the two overview
// sheets. Registrars in other source files add pages while static objects are still being
// constructed, in no fixed order between files, so the list lives inside a function and exists
// from its first use. From main, run takes each page through renderPage, saves the image under its
// fileName, stacks some of the images with overview, and on request reads the files back.
std::vector<GalleryPage> &registry() {
  static std::vector<GalleryPage> pages;
  return pages;
}

// The window behind a page: the list background of the theme in force.
class PageWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), ListColors::background(this));
  }
};

// The window is on the stack and owns the content once it is in the layout, so nothing of a page's
// widgets outlives its picture. Theme and direction are set before the content is built and
// measured.
QImage renderPage(const GalleryPage &page, const GalleryContext &context) {
  PageWindow window;
  ThemeScope::install(&window, buildAppTheme(context.brightness));
  window.setLayoutDirection(context.rtl() ? Qt::RightToLeft : Qt::LeftToRight);
  auto *layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  QWidget *content = page.build(context);
  layout->addWidget(content);
  int height = page.height;
  if (height <= 0) {
    // A page with wrapping text has a height that depends on its width, so the plain size hint
    // serves only layouts without that dependency.
    height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(page.width) : layout->totalSizeHint().height();
  }
  window.resize(page.width, std::max(height, 16));
  window.show();
  // Lets the show and layout events run first, since prepare may rely on final geometry.
  QCoreApplication::processEvents();
  if (page.prepare) {
    page.prepare(content);
    QCoreApplication::processEvents();
  }
  // The image has real pixels and the ratio tells the painter so: a page 420 wide at scale 2 gets
  // 840 pixels across, while the window still paints in its own 420 units.
  QImage image(QSize(page.width, window.height()) * context.scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(context.scale);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  window.render(&painter);
  painter.end();
  return image;
}

QString fileName(const GalleryPage &page, const GalleryContext &c) {
  // The dark Arabic picture of buttons at scale 2 is buttons-dark-ar-2x.png. The scale is cut to a
  // whole number, so 1 and 1.5 would share a name.
  return QStringLiteral("%1-%2-%3-%4x.png")
      .arg(page.name, c.brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"), c.language)
      .arg(static_cast<int>(c.scale));
}

// A picture is blank when every pixel has one colour.
bool blank(const QImage &image) {
  // The fixed 32-bit format lets each scan line be read as QRgb values. The image must not be
  // null, because pixel (0, 0) is read next.
  const QImage img = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb first = img.pixel(0, 0);
  for (int y = 0; y < img.height(); ++y) {
    const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if (line[x] != first) return false;
  }
  return true;
}

// Every page of one brightness stacked with its name above it.
QImage overview(const std::vector<std::pair<QString, QImage>> &shots, Brightness b) {
  const int pad = 16, label = 22;
  int width = 0, height = pad;
  for (const auto &[name, img] : shots) {
    width = std::max<int>(width, img.width() / img.devicePixelRatio());
    // One picture 560 high gives a sheet of 16 + 22 + 560 + 16 = 614. The drawing loop below must
    // advance by the same amounts.
    height += label + img.height() / img.devicePixelRatio() + pad;
  }
  QImage sheet(QSize(width + 2 * pad, height), QImage::Format_ARGB32_Premultiplied);
  sheet.fill(b == Brightness::dark ? QColor(0x30, 0x30, 0x34) : QColor(0xD8, 0xD8, 0xDC));
  QPainter p(&sheet);
  p.setPen(b == Brightness::dark ? Qt::white : Qt::black);
  int y = pad;
  for (const auto &[name, img] : shots) {
    p.drawText(QPointF(pad, y + 15), name);
    y += label;
    p.drawImage(QPointF(pad, y), img);
    y += img.height() / img.devicePixelRatio() + pad;
  }
  return sheet;
}

}  // namespace

QWidget *galleryColumn(const QList<QWidget *> &children, int margin, int spacing) {
  auto *column = new QWidget;
  auto *layout = new QVBoxLayout(column);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(spacing);
  for (QWidget *c : children) layout->addWidget(c);
  return column;
}

namespace {

// The host of a pushed page: it is as tall as the page wants, and its own
// navigator holds the page's route.
class PushedPageHost : public QWidget {
 public:
  // The page becomes a child of the route through the layout, so page_ is a plain pointer for size
  // questions and is not deleted here.
  explicit PushedPageHost(QWidget *page) : page_(page) {
    auto *route = new Route(RouteSettings{});
    auto *layout = new QVBoxLayout(route);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    (new Navigator(this))->push(route);
  }
  // The navigator is not in a layout of this host, so the host passes on the page's sizes itself;
  // renderPage measures through them.
  QSize sizeHint() const override { return page_->sizeHint(); }
  bool hasHeightForWidth() const override { return page_->hasHeightForWidth(); }
  int heightForWidth(int width) const override { return page_->heightForWidth(width); }

 private:
  QWidget *page_;
};

}  // namespace

QWidget *pushedPage(QWidget *page) { return new PushedPageHost(page); }

void addGalleryPage(GalleryPage page) { registry().push_back(std::move(page)); }
const std::vector<GalleryPage> &galleryPages() { return registry(); }

// Returns 0 on success and 1 on failure. The last argument that is not a flag names the folder,
// but --temp wins over it wherever it stands.
int run(const QStringList &args) {
  bool verify = false, temp = false;
  QString folder = QStringLiteral("build/gallery");
  for (const QString &a : args) {
    if (a == QLatin1String("--verify")) verify = true;
    else if (a == QLatin1String("--temp")) temp = true;
    else folder = a;
  }
  // Lives until run returns, so the files are still there when --verify reads them; the folder is
  // removed afterwards.
  QTemporaryDir tempDir;
  if (temp) folder = tempDir.path();
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
    return 1;
  }
  QStringList written;
  std::map<Brightness, std::vector<std::pair<QString, QImage>>> sheets;
  for (const GalleryPage &page : galleryPages()) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      for (const char *language : {"en", "ar"}) {
        // Two brightnesses, two languages and two scales make eight pictures a page, so three
        // pages give 24 files and two sheets.
        for (double scale : {1.0, 2.0}) {
          const GalleryContext context{b, QString::fromLatin1(language), scale};
          const QImage image = renderPage(page, context);
          const QString path = folder + QLatin1Char('/') + fileName(page, context);
          if (!image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
          }
          written << path;
          if (scale == 1 && context.language == QLatin1String("en")) sheets[b].emplace_back(page.name, image);
        }
      }
    }
  }
  for (auto &[b, shots] : sheets) {
    const QString path = folder + (b == Brightness::dark ? QStringLiteral("/all-views-dark.png")
                                                         : QStringLiteral("/all-views-light.png"));
    if (!overview(shots, b).save(path)) return 1;
    written << path;
  }
  std::printf("%lld pictures in %s\n", static_cast<long long>(written.size()), qPrintable(folder));
  if (!verify) return 0;
  int bad = 0;
  for (const QString &path : written) {
    const QImage back(path);
    // The null test comes first because blank needs a pixel to read.
    if (back.isNull() || blank(back)) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(path), back.isNull() ? "missing" : "blank");
      ++bad;
    }
  }
  // Without pages nothing was written and the loop above finds nothing bad, so an empty registry
  // has to be counted separately.
  if (galleryPages().empty()) {
    std::fprintf(stderr, "no pages registered\n");
    ++bad;
  }
  return bad == 0 ? 0 : 1;
}

}  // namespace frambo::gallery

int main(int argc, char **argv) {
  // The platform is read when the application object is constructed, so this has to come first. A
  // value already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  frambo::Application app(argc, argv);
  return frambo::gallery::run(QCoreApplication::arguments().mid(1));
}
