// A share that fails leaves the capture on screen and says so over it; one
// that reached an application ends the capture.
#include "app/app_ui_kit/toast.h"
#include "app/l10n/app_localizations.h"
#include "plugins/share/share_sheet.h"
#include "tests/app/capture/capture_overlay_fixture.h"
#include "toolkit/channel/capture_channel.h"

#include <QTimer>

namespace frambo {
namespace {

class OverlayShareTest : public testing::OverlayFixture {
 protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    PluginRegistry::set<ShareSheet>(shareSheet);
  }

  // A frozen capture of `intent` with the area dragged out and one mark.
  void markedCapture(CaptureIntent intent) {
    display(1.0);
    makeOverlay();
    ASSERT_EQ(testing::await(controller.begin(intent, CaptureMode::region)), CaptureStart::started);
    dragPointer(area.topLeft(), area.bottomRight());
    ASSERT_TRUE(waitFrozen());
    addRect({300, 300, 400, 400});
  }
  void keyDown(int k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(overlay.get(), Qt::Key(k), m); }
  bool asked(int times) {
    return QTest::qWaitFor([&] { return shareSheet->requests.size() == times; }, 5000);
  }

  const Rect area{200, 150, 1000, 700};
  std::shared_ptr<testing::FakeShareSheet> shareSheet = std::make_shared<testing::FakeShareSheet>();
};

struct WayIn {
  const char *what;
  CaptureIntent intent;
  int key;
  Qt::KeyboardModifiers modifiers;
};
const WayIn kWaysIn[] = {
    {"Enter in a share capture", CaptureIntent::share, Qt::Key_Return, {}},
    {"Ctrl+Shift+S in an area capture", CaptureIntent::capture, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier},
};

TEST_F(OverlayShareTest, AFailedShareKeepsTheCaptureAndSaysSoOverIt) {
  int copies = 0;
  for (const WayIn &way : kWaysIn) {
    SCOPED_TRACE(way.what);
    shareSheet->outcome = testing::FakeShareSheet::Outcome::fails;
    const int exits = count(capture_method::exitOverlay);
    markedCapture(way.intent);
    const auto marks = session.annotations();
    keyDown(way.key, way.modifiers);
    ASSERT_TRUE(asked(1));
    ASSERT_TRUE(QTest::qWaitFor([this] { return overlay->shareFailedToast() != nullptr; }, 3000));

    EXPECT_TRUE(session.target().has_value());
    EXPECT_EQ(session.selection(), area);
    EXPECT_EQ(session.annotations(), marks);
    EXPECT_EQ(count(capture_method::exitOverlay), exits);
    EXPECT_NE(overlay->actionPanel(), nullptr);
    // Over the whole capture, above the overlay and its panels, in the
    // catalogue's words, and readable for longer than a passing toast.
    AppToast *toast = overlay->shareFailedToast();
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->parentWidget(), overlay->window());
    EXPECT_EQ(toast->geometry(), overlay->window()->rect());
    EXPECT_EQ(toast->pill()->message(), AppLocalizations::of().captureShareFailed());
    EXPECT_TRUE(overlay->window()->rect().contains(toast->pill()->geometry()));
    EXPECT_GT(toast->displayTimer()->interval(), AppToast::kDisplayMs);

    // Copy is still there, and ends the capture; the word goes with it.
    QPointer<AppToast> shown(toast);
    keyDown(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !session.target(); }, 5000));
    EXPECT_EQ(count(capture_method::copyPng), ++copies);
    EXPECT_TRUE(shown.isNull());
    overlay.reset();
    shareSheet->requests.clear();
  }
}

TEST_F(OverlayShareTest, AShareThatReachedAnApplicationEndsTheCapture) {
  for (const WayIn &way : kWaysIn) {
    SCOPED_TRACE(way.what);
    shareSheet->outcome = testing::FakeShareSheet::Outcome::shared;
    markedCapture(way.intent);
    keyDown(way.key, way.modifiers);
    ASSERT_TRUE(asked(1));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !session.target(); }, 5000));
    EXPECT_EQ(overlay->shareFailedToast(), nullptr);
    EXPECT_EQ(count(capture_method::copyPng), 0);
    overlay.reset();
    shareSheet->requests.clear();
  }
}

}  // namespace
}  // namespace frambo
