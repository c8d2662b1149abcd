// encodePng against Qt's own PNG writer on two 5120x2880 images: a synthetic
// screen (flat panels, text, a gradient) and a realistic desktop (photographic
// wallpaper with grain, windows with a photo, code, a terminal and a chart).
// Budgets: synthetic at least 5x faster than Qt with 8 threads; realistic in
// at most 120 ms on 8 threads and 700 ms on one; both no larger than 1.1x Qt.
#include "realistic_desktop.h"
#include "toolkit/png/encode_png.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Window-like panels on a desktop, lines of text, a gradient and a photo-ish
// noisy patch, drawn the way a screen capture looks.
QImage screenLikeImage() {
  const int w = 5120, h = 2880;
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  QLinearGradient desktop(0, 0, w, h);
  desktop.setColorAt(0, QColor(32, 64, 128));
  desktop.setColorAt(1, QColor(180, 90, 60));
  p.fillRect(image.rect(), desktop);

  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(26);
  p.setFont(font);
  const QRect windows[] = {{200, 160, 2600, 1900}, {2500, 700, 2400, 1900}, {400, 2000, 1800, 780}};
  int n = 0;
  for (const QRect &r : windows) {
    p.fillRect(r, QColor(0xfa, 0xfa, 0xfa));
    p.fillRect(QRect(r.left(), r.top(), r.width(), 64), QColor(0x2d, 0x2d, 0x33));
    p.fillRect(QRect(r.left(), r.top() + 64, 360, r.height() - 64), QColor(0xee, 0xee, 0xf2));
    p.setPen(QColor(0x20, 0x20, 0x20));
    for (int y = r.top() + 110; y < r.bottom() - 30; y += 40) {
      p.drawText(QPoint(r.left() + 390, y),
                 QStringLiteral("%1  The quick brown fox jumps over the lazy dog; 0123456789 (%2)")
                     .arg(++n)
                     .arg(y));
    }
    p.setPen(QColor(0x55, 0x55, 0x66));
    for (int y = r.top() + 110; y < r.bottom() - 30; y += 48)
      p.drawText(QPoint(r.left() + 30, y), QStringLiteral("Folder %1").arg(y % 97));
  }
  QImage patch(600, 400, QImage::Format_ARGB32_Premultiplied);
  quint32 seed = 12345;
  for (int y = 0; y < patch.height(); ++y)
    for (int x = 0; x < patch.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int base = (x + y) / 5;
      patch.setPixel(x, y, qRgb((base + (seed >> 24) % 24) & 0xff, (base / 2 + (seed >> 16) % 24) & 0xff,
                                (200 - base / 3 + (seed >> 8) % 24) & 0xff));
    }
  p.drawImage(QPoint(3000, 1000), patch);
  p.end();
  return image;
}

struct NamedImage {
  const char *name;
  QImage image;
};

const std::vector<NamedImage> &testImages() {
  static const std::vector<NamedImage> images = {
      {"Synthetic", screenLikeImage()},
      {"Realistic", frambo::bench::makeRealisticDesktop(5120, 2880)},
  };
  return images;
}

QByteArray qtPng(const QImage &image) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image)) std::fprintf(stderr, "Qt's writer failed: %s\n", qPrintable(writer.errorString()));
  return buffer.data();
}

void encodePngBench(benchmark::State &state, const QImage &image) {
  qsizetype bytes = 0;
  for (auto _ : state) {
    const QByteArray file = frambo::encodePng(image, frambo::PngEncodeOptions{int(state.range(0))});
    bytes = file.size();
    benchmark::DoNotOptimize(file.constData());
  }
  state.counters["bytes"] = double(bytes);
}

void qtPngWriterBench(benchmark::State &state, const QImage &image) {
  qsizetype bytes = 0;
  for (auto _ : state) {
    const QByteArray file = qtPng(image);
    bytes = file.size();
    benchmark::DoNotOptimize(file.constData());
  }
  state.counters["bytes"] = double(bytes);
}

void registerBenchmarks() {
  for (const NamedImage &named : testImages()) {
    const QImage *image = &named.image;
    benchmark::RegisterBenchmark((std::string("BM_EncodePng") + named.name).c_str(),
                                 [image](benchmark::State &state) { encodePngBench(state, *image); })
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(2)
        ->Arg(4)
        ->Arg(8)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("BM_QtPngWriter") + named.name).c_str(),
                                 [image](benchmark::State &state) { qtPngWriterBench(state, *image); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

// Keeps each benchmark's time (the median when repeated) so that the budget
// ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> realTimeMs;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_.insert(name);
      else if (run.run_type != Run::RT_Iteration || medians_.count(name))
        continue;
      realTimeMs[name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char **argv) {
  // Text drawing needs a GUI application; no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  for (const NamedImage &named : testImages()) {
    const qsizetype ours = frambo::encodePng(named.image, frambo::PngEncodeOptions{8}).size();
    // Given a premultiplied image Qt writes RGBA even when every pixel is
    // opaque; the budget holds against its RGB file too (both images are
    // opaque, as encodePng's output is).
    const qsizetype qtAsGiven = qtPng(named.image).size();
    const qsizetype qtRgb = qtPng(named.image.convertToFormat(QImage::Format_RGB32)).size();
    std::printf("png size (%s): encodePng %lld bytes; Qt %lld bytes as given (ratio %.3f), %lld bytes as RGB "
                "(ratio %.3f, budget <= 1.1)\n",
                named.name, static_cast<long long>(ours), static_cast<long long>(qtAsGiven),
                double(ours) / double(qtAsGiven), static_cast<long long>(qtRgb), double(ours) / double(qtRgb));
  }
  registerBenchmarks();

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  for (const NamedImage &named : testImages()) {
    const std::string encode = std::string("BM_EncodePng") + named.name + "/";
    const auto qt = reporter.realTimeMs.find(std::string("BM_QtPngWriter") + named.name + "/real_time");
    for (const auto &[name, ms] : reporter.realTimeMs) {
      if (name.rfind(encode, 0) != 0) continue;
      const bool eight = name.find("/threads:8/") != std::string::npos;
      const bool one = name.find("/threads:1/") != std::string::npos;
      const char *budget = "";
      if (named.name == std::string("Synthetic") && eight) budget = " (budget >= 5x Qt)";
      if (named.name == std::string("Realistic") && eight) budget = " (budget <= 120 ms)";
      if (named.name == std::string("Realistic") && one) budget = " (budget <= 700 ms)";
      if (qt != reporter.realTimeMs.end())
        std::printf("png speed: %s %.1f ms, %.1fx Qt's writer%s\n", name.c_str(), ms, qt->second / ms, budget);
      else
        std::printf("png speed: %s %.1f ms%s\n", name.c_str(), ms, budget);
    }
  }
  return 0;
}
