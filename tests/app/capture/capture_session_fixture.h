/*
 * Gives capture session tests a ready session and a record of what it reported. A session with no
 * stored styles is made before each test, and every session built through make feeds the same
 * notification counter and change lists, so a test that makes further sessions mixes their
 * reports. No display is started until a test asks for one. The other helpers carry out a whole
 * drag, put marks in place directly and build marks from plain coordinates.
 */
#pragma once

#include "app/annotations/annotations.h"
#include "app/capture/capture_session.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace frambo::testing {

// A session on an 800 x 600 display, with its notifications and callback
// calls recorded.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { session = make(); }

  std::unique_ptr<CaptureSession> make(const nlohmann::ordered_json &styles = nlohmann::ordered_json::object(),
                                       std::optional<QString> lastTool = std::nullopt,
                                       std::optional<QRgb> color = std::nullopt) {
    CaptureSessionCallbacks callbacks{
        .onToolChanged = [this](Tool t) { toolChanges.push_back(t); },
        .onStyleChanged = [this](Tool t, const ToolStyle &s) { styleChanges.emplace_back(t, s); },
        .onCustomColorChanged = [this](QRgb c) { colorChanges.push_back(c); },
    };
    auto s = std::make_unique<CaptureSession>(styles, lastTool, color, std::move(callbacks));
    // Added after construction, so the counter sees only what happens from here on, while the
    // callbacks go in through the constructor.
    s->addListener(s.get(), [this] { ++notifications; });
    return s;
  }

  // The size is in logical units: at scale 2 the default display covers 1600 x 1200 device pixels.
  static ScreenTarget display(double w = 800, double h = 600) { return ScreenTarget{2.0, 7, Size(w, h), {}}; }

  void startCapture() { session->start(display(), CaptureMode::region); }

  // How many times `op` made the session notify.
  int notified(const std::function<void()> &op) {
    // Counting by difference keeps earlier notifications out of the result without clearing the
    // counter.
    const int before = notifications;
    op();
    return notifications - before;
  }

  // A drag with the given tool from a to b, committed.
  void drag(Tool tool, Offset a, Offset b, bool constrained = false) {
    // The tool stays selected after the drag, and a switch to another drawing tool is recorded in
    // toolChanges.
    session->setTool(tool);
    session->beginDraft(a);
    session->updateDraft(b, constrained);
    session->commitDraft();
  }

  // Puts the given marks in place as a fresh list, nothing selected.
  void place(AnnotationList list) { session->restoreAnnotations(std::move(list)); }

  static AnnotationPtr rect(double l, double t, double r, double b, ToolStyle s = ToolStyle::defaultFor(Tool::rect)) {
    return std::make_shared<RectAnnotation>(Rect(l, t, r, b), s);
  }
  static AnnotationPtr mask(double l, double t, double r, double b, ToolStyle s = ToolStyle::defaultFor(Tool::mask)) {
    return std::make_shared<MaskAnnotation>(Rect(l, t, r, b), s);
  }
  static AnnotationPtr arrow(Offset a, Offset b, ToolStyle s = ToolStyle::defaultFor(Tool::arrow)) {
    return std::make_shared<ArrowAnnotation>(a, b, s);
  }
  static AnnotationPtr badge(Offset c, std::int64_t n) {
    return std::make_shared<NumberAnnotation>(c, n, ToolStyle::defaultFor(Tool::number));
  }

  // The numbers of the badges in list order.
  std::vector<std::int64_t> badgeNumbers() const {
    std::vector<std::int64_t> out;
    // The tool check is what makes the unchecked cast to NumberAnnotation valid.
    for (const AnnotationPtr &a : session->annotations())
      if (a->tool() == Tool::number) out.push_back(static_cast<const NumberAnnotation &>(*a).number());
    return out;
  }

  std::unique_ptr<CaptureSession> session;
  int notifications = 0;
  std::vector<Tool> toolChanges;
  std::vector<std::pair<Tool, ToolStyle>> styleChanges;
  std::vector<QRgb> colorChanges;
};

}  // namespace frambo::testing
