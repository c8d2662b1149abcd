/*
 * Checks the state a capture session keeps between and during captures: tool, styles, selection,
 * custom colour and undo steps, and how often it notifies about them. The session tests use the
 * shared fixture and mostly wrap an operation in notified, so a missing, doubled or needless
 * notification fails as surely as a wrong value. The factory test then joins a session to the
 * application settings over an in-memory store, and follows a change from the session through the
 * settings into the store and back into a second session.
 */
#include "app/capture/capture_session_factory.h"
#include "app/settings/app_settings.h"
#include "tests/app/capture/capture_session_fixture.h"
#include "toolkit/prefs/memory_preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QCoro/QCoroTask>

namespace frambo::testing {
namespace {

using Json = nlohmann::ordered_json;

using SessionState = SessionTest;

TEST_F(SessionState, ConstructionReadsStoredStylesAndLastTool) {
  // Only the first entry survives: the second is not an object and the third names no known tool.
  // 4278190335 is 0xFF0000FF, opaque blue.
  const Json styles = {
      {"rect", {{"color", 4278190335}, {"width", 9.0}}},
      {"arrow", "not an object"},
      {"pen", {{"width", 2.0}}},
  };
  auto s = make(styles, QStringLiteral("ellipse"), 0x80112233);
  EXPECT_EQ(s->styleOf(Tool::rect).width(), 9);
  EXPECT_EQ(s->styleOf(Tool::rect).color(), 0xFF0000FFu);
  EXPECT_EQ(s->styles().count(Tool::arrow), 0u);
  // A tool without a usable stored style falls back to its default, and styles() holds no entry
  // for it.
  EXPECT_EQ(s->styleOf(Tool::arrow), ToolStyle::defaultFor(Tool::arrow));
  EXPECT_EQ(s->styles().size(), 1u);
  EXPECT_EQ(s->tool(), Tool::ellipse);
  EXPECT_EQ(s->lastTool(), Tool::ellipse);
  EXPECT_EQ(s->customColor(), 0x80112233u);
  EXPECT_EQ(s->intent(), CaptureIntent::capture);
  EXPECT_EQ(s->mode(), CaptureMode::region);
  EXPECT_FALSE(s->target());
  EXPECT_EQ(s->screen(), nullptr);

  // Each of these leaves the session on the select tool: no name, the select tool's own name, an
  // unknown one, and one that differs from a real tool only in case.
  const std::optional<QString> selectTool[] = {std::nullopt, QStringLiteral("none"), QStringLiteral("pen"),
                                               QStringLiteral("Rect")};
  for (const auto &name : selectTool) {
    auto t = make(Json::object(), name);
    EXPECT_EQ(t->tool(), Tool::none) << name.value_or("(none)").toStdString();
    EXPECT_EQ(t->lastTool(), Tool::none);
  }
}

// Left and top are only raised to 0, and right and bottom only lowered to the display's size. A
// rectangle wholly off the right side therefore comes out inverted: 900 to 1000 on a display 800
// wide is stored as 900 to 800. With no display the size counts as zero, so right and bottom
// become 0.
TEST_F(SessionState, SelectionIsClippedToTheDisplay) {
  struct Case {
    std::optional<ScreenTarget> target;
    Rect given;
    Rect stored;
    bool usable;
  };
  const Case cases[] = {
      {display(), {10, 10, 12, 12}, {10, 10, 12, 12}, true},
      {display(), {10, 10, 11.9, 50}, {10, 10, 11.9, 50}, false},
      {display(), {-20, -5, 100, 700}, {0, 0, 100, 600}, true},
      {display(), {900, 10, 1000, 50}, {900, 10, 800, 50}, false},
      {std::nullopt, {10, 10, 100, 100}, {10, 10, 0, 0}, false},
  };
  for (const Case &c : cases) {
    auto s = make();
    if (c.target) s->start(*c.target, CaptureMode::region);
    s->setSelection(c.given);
    // An unusable rectangle is still stored; only hasSelection turns it down. A width of 2 passes,
    // 1.9 does not.
    ASSERT_TRUE(s->selection());
    EXPECT_EQ(*s->selection(), c.stored);
    EXPECT_EQ(s->hasSelection(), c.usable);
  }
  startCapture();
  EXPECT_EQ(notified([&] { session->setSelection(Rect(1, 2, 30, 40)); }), 1);
  EXPECT_EQ(notified([&] { session->setSelection(Rect(1, 2, 30, 40)); }), 0);
  EXPECT_EQ(notified([&] { session->setSelection(std::nullopt); }), 1);
  EXPECT_FALSE(session->hasSelection());
}

// The select tool is neither remembered as the last tool nor reported through the callback, so a
// round trip through it leaves one report, for rect.
TEST_F(SessionState, SetToolSwitchesAndReportsDrawingTools) {
  EXPECT_EQ(notified([&] { session->setTool(Tool::none); }), 0);
  EXPECT_EQ(notified([&] { session->setTool(Tool::rect); }), 1);
  EXPECT_EQ(session->lastTool(), Tool::rect);
  EXPECT_EQ(notified([&] { session->setTool(Tool::none); }), 1);
  EXPECT_EQ(session->tool(), Tool::none);
  EXPECT_EQ(session->lastTool(), Tool::rect);
  EXPECT_EQ(toolChanges, std::vector<Tool>{Tool::rect});
}

TEST_F(SessionState, SetToolFinishesAPolylineOnlyWhenTheToolChanges) {
  startCapture();
  session->setTool(Tool::polyline);
  session->addPolylineVertex({10, 10});
  session->addPolylineVertex({100, 10});
  session->updateDraft({100, 80}, false);
  // Choosing the tool already in use returns without touching the draft.
  EXPECT_EQ(notified([&] { session->setTool(Tool::polyline); }), 0);
  ASSERT_TRUE(session->draft());
  // Committing the polyline and switching tools count as one operation, hence a single
  // notification.
  EXPECT_EQ(notified([&] { session->setTool(Tool::arrow); }), 1);
  EXPECT_FALSE(session->draft());
  ASSERT_EQ(session->annotations().size(), 1u);
  EXPECT_EQ(session->annotations()[0]->tool(), Tool::polyline);
  EXPECT_TRUE(session->selectedIndices().empty());  // switching tools empties the selection
  EXPECT_TRUE(session->canUndo());
}

TEST_F(SessionState, SetStyleWithoutSelectionRemembersTheToolsStyle) {
  // Passed first while the select tool is active, where it must be ignored, then with rect active,
  // where it is remembered.
  const ToolStyle thick = ToolStyle::defaultFor(Tool::rect).copyWith({.width = 12});
  EXPECT_EQ(notified([&] { session->setStyle(thick); }), 0);  // the select tool has no style
  EXPECT_FALSE(session->styleTarget());
  EXPECT_TRUE(styleChanges.empty());

  session->setTool(Tool::rect);
  EXPECT_EQ(session->styleTarget(), Tool::rect);
  EXPECT_EQ(notified([&] { session->setStyle(thick); }), 1);
  EXPECT_EQ(session->currentStyle(), thick);
  EXPECT_EQ(notified([&] { session->setStyle(thick); }), 0);
  ASSERT_EQ(styleChanges.size(), 1u);
  EXPECT_EQ(styleChanges[0].first, Tool::rect);
  EXPECT_EQ(styleChanges[0].second, thick);
  // With nothing selected only the tool's remembered style changes, which is not an undo step.
  EXPECT_TRUE(session->undoStack().empty());
}

// The new style is compared with the one currently shown, and only the fields that differ are
// applied to each selected mark. Here only the colour differs, so the mask turns red but does not
// take the arrow's width of 2.
TEST_F(SessionState, SetStyleOnAMixedSelectionChangesOnlyWhatTheEditAltered) {
  startCapture();
  const ToolStyle mosaic = ToolStyle::defaultFor(Tool::mask).copyWith({.pixelBlock = 16, .look = MaskLook::mosaic});
  const ToolStyle thinArrow = ToolStyle::defaultFor(Tool::arrow).copyWith({.width = 2});
  place({mask(0, 0, 50, 50, mosaic), arrow({100, 100}, {200, 200}, thinArrow)});
  // place leaves nothing selected, so the selection has to be made explicitly.
  session->selectAll();
  EXPECT_EQ(session->styleTarget(), Tool::arrow);  // a mask never leads a mixed selection
  EXPECT_EQ(session->currentStyle(), thinArrow);

  const ToolStyle red = thinArrow.copyWith({.color = 0xFFFF0000});
  EXPECT_EQ(notified([&] { session->setStyle(red); }), 1);
  const auto list = session->annotations();
  EXPECT_EQ(list[1]->style(), red);
  const ToolStyle redMosaic = mosaic.copyWith({.color = 0xFFFF0000});
  EXPECT_EQ(list[0]->style(), redMosaic);  // still a mosaic of block 16, width untouched
  // Each tool remembers the style its own mark ended up with, not the style that was passed in.
  EXPECT_EQ(session->styleOf(Tool::mask), redMosaic);
  EXPECT_EQ(session->styleOf(Tool::arrow), red);
  // Both marks change in one undo step.
  EXPECT_EQ(session->undoStack().size(), 1u);

  // The same style again changes nothing: no step, no notification.
  EXPECT_EQ(notified([&] { session->setStyle(red); }), 0);
  EXPECT_EQ(session->undoStack().size(), 1u);
  session->undo();
  EXPECT_EQ(session->annotations()[0]->style(), mosaic);
}

// With several masks and no other mark selected, none of them leads, so the style shown and edited
// is that of the current tool.
TEST_F(SessionState, TwoMasksAloneShowTheCurrentToolsStyle) {
  startCapture();
  session->setTool(Tool::rect);
  const ToolStyle a = ToolStyle::defaultFor(Tool::mask).copyWith({.look = MaskLook::mosaic});
  const ToolStyle b = ToolStyle::defaultFor(Tool::mask).copyWith({.look = MaskLook::straight});
  place({mask(0, 0, 10, 10, a), mask(20, 20, 40, 40, b)});
  session->selectAll();
  EXPECT_EQ(session->styleTarget(), Tool::rect);
  EXPECT_EQ(session->currentStyle(), session->styleOf(Tool::rect));
  // Each mask takes the changed width and keeps its own look.
  session->setStyle(session->currentStyle().copyWith({.width = 9}));
  EXPECT_EQ(session->annotations()[0]->style(), a.copyWith({.width = 9}));
  EXPECT_EQ(session->annotations()[1]->style(), b.copyWith({.width = 9}));
  // Both masks update the remembered mask style in list order, so the later one's look remains.
  EXPECT_EQ(session->styleOf(Tool::mask), b.copyWith({.width = 9}));
  // A mask selected alone does lead.
  session->select(1);
  EXPECT_EQ(session->styleTarget(), Tool::mask);
  EXPECT_EQ(session->currentStyle(), b.copyWith({.width = 9}));
}

TEST_F(SessionState, CustomColorReportsOnlyChanges) {
  EXPECT_EQ(notified([&] { session->setCustomColor(0xFF00FF00); }), 1);
  EXPECT_EQ(notified([&] { session->setCustomColor(0xFF00FF00); }), 0);
  // Two calls with the same colour produce one callback.
  EXPECT_EQ(colorChanges, std::vector<QRgb>{0xFF00FF00});
  EXPECT_EQ(session->customColor(), 0xFF00FF00u);
}

TEST_F(SessionState, StartAndResetBracketACapture) {
  // Set before the capture starts, to show that tool, style and colour outlive both start and
  // reset.
  session->setTool(Tool::rect);
  session->setStyle(ToolStyle::defaultFor(Tool::rect).copyWith({.width = 7}));
  session->setCustomColor(0xFF123456);
  session->start(display(), CaptureMode::window, CaptureIntent::share, QStringLiteral("42"));
  EXPECT_EQ(session->mode(), CaptureMode::window);
  EXPECT_EQ(session->intent(), CaptureIntent::share);
  EXPECT_EQ(session->shelfId(), QStringLiteral("42"));
  // Leaves a mark and an undo step behind, so that reset has something to clear.
  drag(Tool::rect, {10, 10}, {60, 60});
  session->setTool(Tool::none);
  session->setSelection(Rect(0, 0, 100, 100));

  EXPECT_EQ(notified([&] { session->reset(); }), 1);
  EXPECT_FALSE(session->target());
  EXPECT_FALSE(session->shelfId());
  EXPECT_FALSE(session->selection());
  EXPECT_TRUE(session->annotations().empty());
  EXPECT_FALSE(session->canUndo());
  EXPECT_EQ(session->tool(), Tool::rect);  // the last drawing tool again
  // Mode and intent survive the reset; it is the next start that replaces them.
  EXPECT_EQ(session->mode(), CaptureMode::window);
  EXPECT_EQ(session->intent(), CaptureIntent::share);
  EXPECT_EQ(notified([&] { session->reset(); }), 0);  // already idle

  EXPECT_EQ(notified([&] { session->start(display(), CaptureMode::region); }), 1);
  EXPECT_EQ(session->styleOf(Tool::rect).width(), 7);
  EXPECT_EQ(session->customColor(), 0xFF123456u);
  // A start without an intent or shelf id goes back to plain capture and no id, rather than
  // keeping the earlier values.
  EXPECT_EQ(session->intent(), CaptureIntent::capture);
  EXPECT_FALSE(session->shelfId());
}

TEST_F(SessionState, DisposeDropsListeners) {
  startCapture();
  session->dispose();
  // The session still accepts the call after dispose, but nobody is told.
  EXPECT_EQ(notified([&] { session->setSelection(Rect(0, 0, 10, 10)); }), 0);
}

// Listeners run once, after every change of the operation, nested ones
// included.
TEST_F(SessionState, NestedOperationsNotifyOnce) {
  startCapture();
  session->setTool(Tool::polyline);
  session->addPolylineVertex({0, 0});
  session->addPolylineVertex({50, 0});
  int depthSeen = 0;
  // Despite its name, depthSeen takes the number of annotations at the latest notification. The
  // value 1 shows that the polyline was already committed when the listener ran.
  session->addListener(session.get(), [&] { depthSeen = int(session->annotations().size()); });
  // setTool finishes the polyline (which commits and would notify on its
  // own) and then switches: one notification, after both.
  EXPECT_EQ(notified([&] { session->setTool(Tool::rect); }), 1);
  EXPECT_EQ(depthSeen, 1);
  EXPECT_EQ(session->tool(), Tool::rect);
}

// AppSettings is a single shared instance, so it is reset on both sides of a test to keep loaded
// values from leaking into another one.
class SessionFactory : public ::testing::Test {
 protected:
  void SetUp() override { AppSettings::resetForTests(); }
  void TearDown() override { AppSettings::resetForTests(); }

  // Writes finish through the event loop, so it has to be run here. After five seconds the wait
  // gives up without failing, and the caller's expectations then show what is missing.
  void waitForWrites(MemoryPreferences &store) {
    QElapsedTimer timer;
    timer.start();
    while (store.pendingWrites() > 0 && timer.elapsed() < 5000) QCoreApplication::processEvents();
  }
};

TEST_F(SessionFactory, ReadsTheSettingsAndWritesChangesBack) {
  // The mask entry is not an object and must be passed over without losing the arrow's. The colour
  // literal is unsigned, so it is stored as the positive number 2164195328 despite its top bit.
  auto store = std::make_shared<MemoryPreferences>(PreferenceValues{
      {"tool_styles", QStringLiteral(R"({"arrow":{"width":10.0},"mask":7})")},
      {"last_tool", QStringLiteral("arrow")},
      {"custom_color", qint64(0x80FF0000)},
  });
  AppSettings &settings = AppSettings::instance();
  // The settings must be loaded first, because the session takes its starting values from them
  // when it is created.
  QCoro::waitFor(settings.load(store));

  auto session = createCaptureSession(settings);
  EXPECT_EQ(session->tool(), Tool::arrow);
  EXPECT_EQ(session->styleOf(Tool::arrow).width(), 10);
  EXPECT_EQ(session->styleOf(Tool::mask), ToolStyle::defaultFor(Tool::mask));
  EXPECT_EQ(session->customColor(), 0x80FF0000u);

  // The tool comes first, since with nothing selected a style is stored for the tool in use.
  session->setTool(Tool::rect);
  const ToolStyle dashed = ToolStyle::defaultFor(Tool::rect).copyWith({.line = LineStyle::dashed});
  session->setStyle(dashed);
  session->setCustomColor(0xFF00FF00);
  waitForWrites(*store);

  EXPECT_EQ(settings.lastTool(), QStringLiteral("rect"));
  EXPECT_EQ(settings.customColor(), 0xFF00FF00u);
  ASSERT_TRUE(settings.toolStyles()->contains("rect"));
  EXPECT_EQ(ToolStyle::fromJson(settings.toolStyles()->at("rect"), ToolStyle()), dashed);

  // The next run reads back what this one wrote.
  auto reopened = std::make_shared<MemoryPreferences>(store->writtenValues());
  // Drops the values held in memory, so what the second session sees can only come from the
  // reopened store.
  AppSettings::resetForTests();
  QCoro::waitFor(AppSettings::instance().load(reopened));
  auto next = createCaptureSession(AppSettings::instance());
  EXPECT_EQ(next->tool(), Tool::rect);
  EXPECT_EQ(next->styleOf(Tool::rect), dashed);
  // The arrow was not touched in the first run, so its width shows that saving rect's style keeps
  // the other stored styles.
  EXPECT_EQ(next->styleOf(Tool::arrow).width(), 10);
  EXPECT_EQ(next->customColor(), 0xFF00FF00u);
}

}  // namespace
}  // namespace frambo::testing
