// A share that fails leaves the capture on screen and says so over it; one
// that reached an application ends the capture.
#include "app/app_ui_kit/toast.h"
#include "app/capture/overlay/action_panel.h"
#include "app/capture/overlay/panel_popover.h"
#include "app/capture/overlay/panel_widgets.h"
#include "app/capture/overlay/share_chooser.h"
#include "app/l10n/app_localizations.h"
#include "plugins/share/share_sheet.h"
#include "tests/app/capture/capture_overlay_fixture.h"
#include "toolkit/channel/capture_channel.h"

#include <QLabel>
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

// Esc on the chooser: back to the capture as it was, above everything
// again, with nothing to read over it.
TEST_F(OverlayShareTest, AChooserClosedWithoutAChoiceGoesBackToTheCapture) {
  for (const WayIn &way : kWaysIn) {
    SCOPED_TRACE(way.what);
    shareSheet->outcome = testing::FakeShareSheet::Outcome::dismissed;
    const int exits = count(capture_method::exitOverlay);
    const int levels = host.callsOf(capture_method::setOverlayBelowMenus).size();
    markedCapture(way.intent);
    const auto marks = session.annotations();
    keyDown(way.key, way.modifiers);
    ASSERT_TRUE(asked(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.callsOf(capture_method::setOverlayBelowMenus).size() == levels + 2; }, 3000));
    const QList<MethodCall> calls = host.callsOf(capture_method::setOverlayBelowMenus);
    EXPECT_EQ(calls.last().arguments.value(QStringLiteral("below")), ChannelValue(false));
    EXPECT_TRUE(session.target().has_value());
    EXPECT_EQ(session.selection(), area);
    EXPECT_EQ(session.annotations(), marks);
    EXPECT_EQ(count(capture_method::exitOverlay), exits);
    EXPECT_EQ(overlay->shareFailedToast(), nullptr);
    EXPECT_NE(overlay->actionPanel(), nullptr);
    testing::await(controller.cancel());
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

// The applications come up in the overlay's own popover, beside the action
// panel and clear of it, each with its own icon; the arrow keys and Enter
// pick one, and the capture ends with the share.
TEST_F(OverlayShareTest, TheChooserIsAPopoverBesideTheActionPanel) {
  QPixmap red(48, 48);
  red.fill(Qt::red);
  shareSheet->outcome = testing::FakeShareSheet::Outcome::asks;
  shareSheet->targets = {{QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), QIcon(red)},
                         {QStringLiteral("editor.desktop"), QStringLiteral("Editor"), QIcon()}};
  markedCapture(CaptureIntent::share);
  ASSERT_TRUE(shareSheet->hasChooser());
  // Enter shares here, and the share button says so.
  ASSERT_NE(overlay->actionPanel(), nullptr);
  auto *panel = static_cast<ActionPanel *>(overlay->actionPanel());
  EXPECT_TRUE(panel->shareButton()->tooltip().endsWith(QString::fromUtf8("\u2002Enter · Ctrl+Shift+S")));
  keyDown(Qt::Key_Return);
  ASSERT_TRUE(asked(1));
  PanelPopoverRoute *route = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (route = openShareChooser(overlay.get())) != nullptr; }, 3000));
  const QRect pane = panel->bodyRect().translated(panel->mapTo(overlay.get(), QPoint()));
  const QRect body = route->body()->bodyRect().translated(route->body()->mapTo(overlay.get(), QPoint()));
  EXPECT_FALSE(body.intersects(pane)) << "chooser over the action panel";
  EXPECT_LE(std::abs(body.top() - pane.top()), 1);
  EXPECT_TRUE(overlay->rect().contains(body));
  QList<PopoverItemBase *> rows;
  for (QWidget *child : route->findChildren<QWidget *>()) {
    if (auto *row = dynamic_cast<PopoverItemBase *>(child)) rows << row;
  }
  ASSERT_EQ(rows.size(), 2);
  std::sort(rows.begin(), rows.end(), [&](QWidget *a, QWidget *b) {
    return a->mapTo(route, QPoint()).y() < b->mapTo(route, QPoint()).y();
  });
  // The application's own icon at the row's icon size.
  bool iconShown = false;
  for (QLabel *label : rows[0]->findChildren<QLabel *>()) {
    if (label->pixmap().isNull()) continue;
    iconShown = true;
    EXPECT_EQ(label->size(), QSize(shareIconSize, shareIconSize));
    EXPECT_EQ(label->pixmap().toImage().pixelColor(4, 4), QColor(Qt::red));
  }
  EXPECT_TRUE(iconShown);
  // Down twice reaches the second application; Enter starts it.
  QTest::keyClick(route, Qt::Key_Down);
  QTest::keyClick(route, Qt::Key_Down);
  EXPECT_EQ(route->keyItem(), rows[1]);
  QTest::keyClick(route, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !session.target(); }, 5000));
  EXPECT_EQ(shareSheet->chosen, std::optional<int>(1));
}

// Esc on the chooser itself: no application, and the capture is back.
TEST_F(OverlayShareTest, EscOnTheChooserKeepsTheCapture) {
  shareSheet->outcome = testing::FakeShareSheet::Outcome::asks;
  shareSheet->targets = {{QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), QIcon()}};
  markedCapture(CaptureIntent::share);
  const auto marks = session.annotations();
  const int levels = host.callsOf(capture_method::setOverlayBelowMenus).size();
  keyDown(Qt::Key_Return);
  PanelPopoverRoute *route = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (route = openShareChooser(overlay.get())) != nullptr; }, 3000));
  QTest::keyClick(route, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return openShareChooser(overlay.get()) == nullptr; }, 3000));
  // The share is over once the overlay is back above everything.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.callsOf(capture_method::setOverlayBelowMenus).size() == levels + 2; }, 3000));
  QTest::qWait(20);
  EXPECT_TRUE(session.target().has_value());
  EXPECT_EQ(session.annotations(), marks);
  EXPECT_EQ(shareSheet->chosen, std::nullopt);
  EXPECT_EQ(overlay->shareFailedToast(), nullptr);
  // The overlay no longer draws a chooser once it is gone.
  overlay.reset();
  EXPECT_FALSE(shareSheet->hasChooser());
}

}  // namespace
}  // namespace frambo
