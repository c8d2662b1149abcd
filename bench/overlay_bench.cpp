// Repainting the capture overlay over a frozen 3840x2160 screen with 200
// mixed annotations (budget: under 8 ms a frame), at scale 1 and at scale 2
// (1920x1080 points). Each program argument pair is (scale, cached): with
// the widget's base cache a frame where only the pointer moved is one blit
// of the composed base plus the crosshair; without it every frame paints
// the whole scene again.
#include "app/capture/overlay/overlay_base_cache.h"
#include "app/capture/overlay/overlay_painter.h"
#include "bench_scene.h"

#include "app/capture/capture_session.h"
#include "app/capture/overlay/option_samples.h"
#include "app/capture/overlay/panel_popover.h"
#include "app/capture/overlay/style_panel.h"
#include "app/l10n/app_locale.h"
#include "app/l10n/app_localizations.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace frambo;

struct OverlayRig {
  double scale;
  Size size;
  OverlayScene scene;
  QImage canvas{3840, 2160, QImage::Format_ARGB32_Premultiplied};
  std::unique_ptr<OverlayBaseCache> cache;
  int step = 0;

  OverlayRig(double s, bool cached) : scale(s), size(3840 / s, 2160 / s) {
    const QImage screen = bench::screenImage();
    scene.source = this;
    scene.target = ScreenTarget{s, 1, size, std::nullopt};
    scene.frozen = screen;
    scene.frozenSize = size;
    scene.selection = Rect{40, 40, size.width - 40, size.height - 40};
    scene.hasSelection = true;
    scene.paintContext = bench::mosaics(screen, s);
    scene.annotations = bench::makeAnnotations(s);
    canvas.setDevicePixelRatio(s);
    canvas.fill(Qt::black);
    if (cached) cache = std::make_unique<OverlayBaseCache>();
  }

  // The pointer wanders a few points per frame.
  OverlayPresentation next() {
    ++step;
    const Offset at{100.0 + (step * 7) % int(size.width - 200), 100.0 + (step * 3) % int(size.height - 200)};
    return {.marquee = {}, .sizeLabel = false, .pointer = at, .editingIndex = {}, .cursor = at};
  }

  OverlayPainter painter(OverlayPresentation presentation) const {
    return OverlayPainter(scene, std::move(presentation), PanelTheme::dark(), {}, cache.get());
  }

  void frame(const OverlayPainter &painter, std::optional<Rect> clip = {}) {
    QPainter p(&canvas);
    if (clip) p.setClipRect(clip->toQt());
    painter.paint(p, size);
  }

  // Fills the shadow, stamp and base caches: a large screen's first frame
  // is painted directly while the base's buffer is mapped, the second
  // builds the base.
  void settle() {
    for (int i = 0; i < 2; ++i) frame(painter(next()));
  }
};

void label(benchmark::State &state) {
  state.SetLabel((state.range(0) == 1 ? "scale 1" : "scale 2, 1920x1080 points") +
                 std::string(state.range(1) ? ", cached base" : ", painted directly"));
}

// (a) A whole frame after the first, nothing changed but the pointer.
void BM_OverlayFrame(benchmark::State &state) {
  OverlayRig rig(double(state.range(0)), state.range(1) != 0);
  rig.settle();
  for (auto _ : state) {
    rig.frame(rig.painter(rig.next()));
    benchmark::DoNotOptimize(rig.canvas.constBits());
  }
  label(state);
}
BENCHMARK(BM_OverlayFrame)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// An intro frame's flash and frame over a whole frame (0), the raster
// engine's fill of the flash alone (1) and the frame alone (2): what the
// first frozen frame and each intro frame after it add to the base.
void BM_OverlayIntroFlash(benchmark::State &state) {
  OverlayRig rig(2, false);
  const int part = int(state.range(0));
  const IntroPainter intro(&rig, 0.1, *rig.scene.selection, rig.size, part != 2);
  for (auto _ : state) {
    QPainter p(&rig.canvas);
    if (part == 1) {
      p.setRenderHint(QPainter::Antialiasing);
      p.fillRect(QRectF(0, 0, rig.size.width, rig.size.height), QColor(255, 255, 255, 80));
    } else {
      intro.paint(p, rig.size);
    }
    p.end();
    benchmark::DoNotOptimize(rig.canvas.constBits());
  }
  state.SetLabel(part == 0 ? "flash and frame" : part == 1 ? "the fill alone" : "the frame alone");
}
BENCHMARK(BM_OverlayIntroFlash)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// (b) A pointer move repainting only the old and new crosshair areas.
void BM_OverlayCrosshairRepaint(benchmark::State &state) {
  OverlayRig rig(double(state.range(0)), state.range(1) != 0);
  auto previous = std::make_unique<OverlayPainter>(rig.painter(rig.next()));
  rig.frame(*previous);
  for (auto _ : state) {
    auto current = std::make_unique<OverlayPainter>(rig.painter(rig.next()));
    const Rect dirty = previous->crosshairBounds(rig.size)->expandToInclude(*current->crosshairBounds(rig.size));
    rig.frame(*current, dirty);
    benchmark::DoNotOptimize(rig.canvas.constBits());
    previous = std::move(current);
  }
  label(state);
}
BENCHMARK(BM_OverlayCrosshairRepaint)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame while a shape is being drawn and another is selected: the draft
// and the handles go over the cached base, under the dimming at the edge.
void BM_OverlayFrameWhileDrawing(benchmark::State &state) {
  OverlayRig rig(double(state.range(0)), state.range(1) != 0);
  rig.scene.selectedIndices = {5};
  rig.scene.selected = rig.scene.annotations[5];
  const ToolStyle style = ToolStyle::defaultFor(Tool::rect);
  rig.frame(rig.painter(rig.next()));
  for (auto _ : state) {
    const OverlayPresentation presentation = rig.next();
    rig.scene.draft = std::make_shared<RectAnnotation>(Rect::fromPoints(*presentation.pointer - Offset(200, 150), *presentation.pointer), style);
    rig.frame(rig.painter(presentation));
    benchmark::DoNotOptimize(rig.canvas.constBits());
  }
  label(state);
}
BENCHMARK(BM_OverlayFrameWhileDrawing)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame after an edit: the annotation list changed, so the base is
// composed again (the cost of the first frame after every commit).
void BM_OverlayFrameAfterAnEdit(benchmark::State &state) {
  OverlayRig rig(double(state.range(0)), true);
  const AnnotationList all = rig.scene.annotations;
  const AnnotationList fewer(all.begin(), all.end() - 1);
  rig.frame(rig.painter(rig.next()));
  bool flip = false;
  for (auto _ : state) {
    rig.scene.annotations = (flip = !flip) ? fewer : all;
    rig.frame(rig.painter(rig.next()));
    benchmark::DoNotOptimize(rig.canvas.constBits());
  }
  state.SetLabel(state.range(0) == 1 ? "scale 1" : "scale 2, 1920x1080 points");
}
BENCHMARK(BM_OverlayFrameAfterAnEdit)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows of the stroke width popover, 4 marked.
std::vector<QWidget *> widthRows(const PanelTheme &theme) {
  std::vector<QWidget *> rows;
  for (double w : {2.0, 4.0, 6.0, 8.0}) {
    rows.push_back(popoverRow(w, w == 4.0,
                              {.leading = sampleWidget(StrokeIconPainter::sizeFor(72, w),
                                                       StrokeIconPainter{0xB3FFFFFF, w, LineStyle::solid}),
                               .label = QString::number(w)},
                              theme));
  }
  return rows;
}

// A frame with the style panel and its width popover up over the crop. The
// panels are widgets of their own, so they must not touch the cached base:
// the frame stays one blit, the crosshair and the two panels.
void BM_OverlayFrameWithStylePanel(benchmark::State &state) {
  OverlayRig rig(double(state.range(0)), true);
  CaptureSession session{nlohmann::ordered_json::object(), std::nullopt, 0xFFFB8C00};
  session.setTool(Tool::rect);
  const PanelTheme &theme = PanelTheme::dark();
  StylePanel panel(session, Tool::rect, AppLocalizations::of(), theme);
  std::vector<QWidget *> rows = widthRows(theme);
  std::unique_ptr<QWidget> popover(popoverList(rows));
  popover->adjustSize();
  panel.adjustSize();
  rig.settle();
  const int builds = rig.cache->builds();
  for (auto _ : state) {
    rig.frame(rig.painter(rig.next()));
    {
      QPainter p(&rig.canvas);
      panel.render(&p, QPoint(400, 300), QRegion(), QWidget::DrawChildren);
      popover->render(&p, QPoint(420, 360), QRegion(), QWidget::DrawChildren);
    }
    benchmark::DoNotOptimize(rig.canvas.constBits());
  }
  if (rig.cache->builds() != builds) state.SkipWithError("the panels rebuilt the cached base");
  state.counters["base builds"] = double(rig.cache->builds() - builds);
  state.SetLabel(state.range(0) == 1 ? "scale 1" : "scale 2, 1920x1080 points");
}
BENCHMARK(BM_OverlayFrameWithStylePanel)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();




// The overlay as a widget, painting the rig's frame as the capture overlay
// does, with the style panel and a popover as its children.
class RigOverlay : public QWidget {
 public:
  explicit RigOverlay(OverlayRig &rig) : rig_(rig) { resize(int(rig.size.width), int(rig.size.height)); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    rig_.painter(rig_.next()).paint(p, rig_.size);
  }

 private:
  OverlayRig &rig_;
};

// One step of a popover's fade over the style panel: Qt repaints what the
// fading layer covers, with the overlay under it (a whole frame with the
// panels up is BM_OverlayFrameWithStylePanel).
void BM_OverlayPopoverFadeStep(benchmark::State &state) {
  OverlayRig rig(double(state.range(0)), true);
  RigOverlay overlay(rig);
  CaptureSession session{nlohmann::ordered_json::object(), std::nullopt, 0xFFFB8C00};
  session.setTool(Tool::rect);
  const PanelTheme &theme = PanelTheme::dark();
  auto *panel = new StylePanel(session, Tool::rect, AppLocalizations::of(), theme, &overlay);
  panel->move(400, 300);
  std::vector<QWidget *> rows = widthRows(theme);
  auto popover = showPanelPopover<double>(&overlay, Rect::fromLTWH(460, 310, 40, 40), popoverList(rows), theme);
  auto *route = overlay.findChild<PanelPopoverRoute *>();
  QWidget *fading = route->fadingLayer();
  // Halfway through the fade; the animation itself needs an event loop.
  route->findChild<QPropertyAnimation *>()->stop();
  static_cast<QGraphicsOpacityEffect *>(fading->graphicsEffect())->setOpacity(0.5);
  const QRect dirty(fading->mapTo(&overlay, QPoint()), fading->size());
  rig.settle();
  {
    QPainter p(&rig.canvas);
    overlay.render(&p, QPoint(), QRegion(overlay.rect()));
  }
  const int builds = rig.cache->builds();
  for (auto _ : state) {
    QPainter p(&rig.canvas);
    overlay.render(&p, dirty.topLeft(), QRegion(dirty));
    benchmark::DoNotOptimize(rig.canvas.constBits());
  }
  if (rig.cache->builds() != builds) state.SkipWithError("the popover rebuilt the cached base");
  route->close(std::nullopt);
  state.SetLabel(state.range(0) == 1 ? "scale 1" : "scale 2, 1920x1080 points");
}
BENCHMARK(BM_OverlayPopoverFadeStep)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Widgets (the style panel) need a QApplication, not the plain GUI one.
int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  frambo::installAppLocalizations(QStringLiteral("en"), {});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
