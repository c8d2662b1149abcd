// encodePng against Qt's own PNG writer on a 5120x2880 screen-like image.
// Budget: at least 5x faster with 8 threads, output no larger than 1.1x.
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

const QImage &testImage() {
  static const QImage image = screenLikeImage();
  return image;
}

QByteArray qtPng(const QImage &image) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image)) std::fprintf(stderr, "Qt's writer failed: %s\n", qPrintable(writer.errorString()));
  return buffer.data();
}

void BM_EncodePng(benchmark::State &state) {
  const QImage &image = testImage();
  qsizetype bytes = 0;
  for (auto _ : state) {
    const QByteArray file = frambo::encodePng(image, frambo::PngEncodeOptions{int(state.range(0))});
    bytes = file.size();
    benchmark::DoNotOptimize(file.constData());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EncodePng)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QtPngWriter(benchmark::State &state) {
  const QImage &image = testImage();
  qsizetype bytes = 0;
  for (auto _ : state) {
    const QByteArray file = qtPng(image);
    bytes = file.size();
    benchmark::DoNotOptimize(file.constData());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_QtPngWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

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

  const QImage &image = testImage();
  const qsizetype ours = frambo::encodePng(image, frambo::PngEncodeOptions{8}).size();
  const qsizetype qts = qtPng(image).size();
  std::printf("png size: encodePng %lld bytes, Qt %lld bytes, ratio %.3f (budget <= 1.1)\n",
              static_cast<long long>(ours), static_cast<long long>(qts), double(ours) / double(qts));

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  double qtMs = 0;
  for (const auto &[name, ms] : reporter.realTimeMs)
    if (name.rfind("BM_QtPngWriter", 0) == 0) qtMs = ms;
  if (qtMs > 0)
    for (const auto &[name, ms] : reporter.realTimeMs)
      if (name.rfind("BM_EncodePng", 0) == 0)
        std::printf("png speed: %s is %.1fx Qt's writer%s\n", name.c_str(), qtMs / ms,
                    name.find("threads:8/") != std::string::npos ? " (budget >= 5x)" : "");
  return 0;
}
