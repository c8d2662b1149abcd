// Freezing and rendering a 5120x2880 capture. Budgets: attach with its four
// mosaics under 40 ms; renderPng of the full crop with 50 annotations under
// 150 ms on 8 threads, no larger than 1.1x Qt's PNG writer.
#include "app/annotations/annotations.h"
#include "app/capture/capture_session.h"
#include "bench_main.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

using namespace frambo;

// Times two steps of a capture session on a synthetic desktop and compares the PNG size with Qt's.
// The desktop is painted once and shared by both benchmarks and the size report in main. Each
// builds its own session, starts it, attaches the image as the captured screen and, for rendering,
// then sets a full selection and fifty marks before asking for the PNG. The session's coroutines
// are run to their end with QCoro::waitFor, so each step is finished before the next begins.
constexpr int kWidth = 5120, kHeight = 2880;
// Image pixels per logical unit. The screen size, the selection and the marks are in logical
// units, so 5120x2880 becomes 2560x1440.
constexpr double kScale = 2.0;

// A desktop gradient with text-filled windows and a noisy photo patch.
QImage desktopImage() {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  QLinearGradient sky(0, 0, kWidth, kHeight);
  sky.setColorAt(0, QColor(40, 70, 120));
  sky.setColorAt(1, QColor(170, 100, 70));
  p.fillRect(image.rect(), sky);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(24);
  p.setFont(font);
  int line = 0;
  for (const QRect &r : {QRect(180, 140, 2700, 1800), QRect(2400, 800, 2500, 1900), QRect(300, 2050, 1900, 760)}) {
    p.fillRect(r, QColor(0xf8, 0xf8, 0xf6));
    p.fillRect(QRect(r.left(), r.top(), r.width(), 60), QColor(0x30, 0x30, 0x38));
    p.setPen(QColor(0x22, 0x22, 0x22));
    // QRect::bottom() is top + height - 1, so the first window has bottom 1939 and gets 45 lines,
    // at y = 240 up to 1912.
    for (int y = r.top() + 100; y < r.bottom() - 20; y += 38)
      p.drawText(QPoint(r.left() + 40, y), QStringLiteral("Line %1 of a document window, with numbers %2 and words")
                                               .arg(++line)
                                               .arg(y * 7 % 1000));
  }
  // A fixed seed gives the same noise on every run, which keeps times and PNG sizes comparable.
  // Unsigned overflow simply wraps.
  quint32 seed = 99;
  for (int y = 1100; y < 1500; ++y) {
    auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 3100; x < 3700; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // A gradient plus noise, inside the second window. Red runs from 7 to 175; green starts at
      // 220 and wraps past 255 to 0 lower down, hence the masks. qRgb sets alpha to 255, so the
      // values are already valid premultiplied pixels.
      row[x] = qRgb((x / 4 + (seed >> 24) % 20) & 0xff, (y / 5 + (seed >> 16) % 20) & 0xff, 160 + (seed >> 8) % 30);
    }
  }
  return image;
}

// Painted on the first call rather than at namespace scope, which would draw text before main,
// with no QGuiApplication yet.
const QImage &frozenImage() {
  static const QImage image = desktopImage();
  return image;
}

ScreenTarget target() { return ScreenTarget{kScale, 1, Size(kWidth / kScale, kHeight / kScale), {}}; }

std::unique_ptr<CaptureSession> frozenSession() {
  auto session = std::make_unique<CaptureSession>(nlohmann::ordered_json::object(), std::nullopt, std::nullopt);
  session->start(target(), CaptureMode::region);
  QCoro::waitFor(session->attachScreen(std::make_unique<CapturedScreen>(frozenImage(), target())));
  return session;
}

// Fifty marks spread over the screen: outlines, filled boxes, ellipses,
// arrows, mosaic masks and number badges.
AnnotationList fiftyMarks() {
  AnnotationList list;
  for (int i = 0; i < 50; ++i) {
    // Ten columns by five rows; i / 10 is meant as integer division. Mark 37 lands at x = 1810, y
    // = 870 and, as 37 % 6 is 1, is a filled box. The farthest mask edges stay within x = 2530 and
    // y = 1300, inside the 2560x1440 screen.
    const double x = 60 + (i % 10) * 250, y = 60 + (i / 10) * 270;
    switch (i % 6) {
      case 0:
        list.push_back(std::make_shared<RectAnnotation>(Rect(x, y, x + 200, y + 150), ToolStyle::defaultFor(Tool::rect)));
        break;
      case 1:
        list.push_back(std::make_shared<RectAnnotation>(
            Rect(x, y, x + 180, y + 120), ToolStyle::defaultFor(Tool::rect).copyWith({.fill = true})));
        break;
      case 2:
        list.push_back(
            std::make_shared<EllipseAnnotation>(Rect(x, y, x + 200, y + 140), ToolStyle::defaultFor(Tool::ellipse)));
        break;
      case 3:
        list.push_back(
            std::make_shared<ArrowAnnotation>(Offset(x, y), Offset(x + 210, y + 160), ToolStyle::defaultFor(Tool::arrow)));
        break;
      case 4:
        list.push_back(std::make_shared<MaskAnnotation>(Rect(x, y, x + 220, y + 160), ToolStyle::defaultFor(Tool::mask)));
        break;
      default:
        list.push_back(std::make_shared<NumberAnnotation>(Offset(x + 40, y + 40), i, ToolStyle::defaultFor(Tool::number)));
    }
  }
  return list;
}

void BM_AttachWithMosaics(benchmark::State &state) {
  // Fetched before the loop so that painting the desktop is not timed.
  const QImage &image = frozenImage();
  auto session = std::make_unique<CaptureSession>(nlohmann::ordered_json::object(), std::nullopt, std::nullopt);
  session->start(target(), CaptureMode::region);
  for (auto _ : state) {
    // The same session takes a new screen on every pass; building the CapturedScreen is part of
    // the measured time.
    QCoro::waitFor(session->attachScreen(std::make_unique<CapturedScreen>(image, target())));
    benchmark::DoNotOptimize(session->mosaics().size());
  }
  // An attach that stored no mosaics would look fast, so a count other than four turns the result
  // into an error.
  if (session->mosaics().size() != 4) state.SkipWithError("the mosaics were not stored");
}
// Wall-clock time, because the default, the calling thread's CPU time, would miss work done on
// other threads during the wait.
BENCHMARK(BM_AttachWithMosaics)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderPngFullCrop(benchmark::State &state) {
  auto session = frozenSession();
  session->setSelection(Rect(0, 0, kWidth / kScale, kHeight / kScale));
  session->restoreAnnotations(fiftyMarks());
  // Keeps the size from the last pass; the session does not change between passes.
  qsizetype bytes = 0;
  for (auto _ : state) {
    const QByteArray png = QCoro::waitFor(session->renderPng());
    bytes = png.size();
    benchmark::DoNotOptimize(png.constData());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_RenderPngFullCrop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  return frambo::bench::runBenchmarks(argc, argv, [] {
    // Size against Qt's writer on the same rendered image.
    auto session = frozenSession();
    session->setSelection(Rect(0, 0, kWidth / kScale, kHeight / kScale));
    session->restoreAnnotations(fiftyMarks());
    const QByteArray ours = QCoro::waitFor(session->renderPng());
    // PNG is lossless, so decoding our own output hands Qt's writer the same picture to encode.
    const QImage rendered = QImage::fromData(ours, "PNG");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // No quality or compression is set, so the comparison is with Qt's defaults.
    QImageWriter writer(&buffer, "png");
    if (!writer.write(rendered)) std::fprintf(stderr, "Qt's writer failed: %s\n", qPrintable(writer.errorString()));
    std::printf("render size: renderPng %lld bytes, Qt's writer %lld bytes, ratio %.3f (budget <= 1.1)\n",
                static_cast<long long>(ours.size()), static_cast<long long>(buffer.data().size()),
                double(ours.size()) / double(buffer.data().size()));
    session.reset();
  });
}
