#include "app/capture/overlay/annotation_text_field.h"
#include "app/capture/overlay/bubble_editor_backdrop.h"
#include "app/capture/overlay/capture_overlay_toolbar.h"
#include "app/capture/overlay/panel_popover.h"
#include "app/capture/overlay/panel_widgets.h"
#include "app/capture/overlay/style_panel.h"
#include "app/l10n/app_localizations.h"
#include "app/annotations/text_annotation.h"
#include "tests/app/capture/capture_overlay_fixture.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

namespace frambo {
namespace {

class OverlayTextTest : public testing::OverlayFixture {
 protected:
  AnnotationTextField *field() const {
    for (auto *f : overlay->findChildren<AnnotationTextField *>()) {
      if (f->isVisible()) return f;
    }
    return nullptr;
  }
  // Opens a new text with a click of the text tool, and waits for its focus.
  AnnotationTextField *openAt(Offset p) {
    session.setTool(Tool::text);
    click(p);
    AnnotationTextField *f = field();
    if (f != nullptr) (void)QTest::qWaitFor([f] { return f->hasFocus(); }, 3000);
    return f;
  }
  // Keys go where the keyboard focus is, as on the platform.
  void type(const QString &text) { QTest::keyClicks(QApplication::focusWidget(), text); }
  void press(int k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m); }
  std::shared_ptr<const TextAnnotation> textAt(int index) const {
    return std::dynamic_pointer_cast<const TextAnnotation>(session.annotations().at(index));
  }
  void addText(Offset at, const QString &text, double wrap = TextAnnotation::kNoWrap) {
    session.addAnnotation(std::make_shared<TextAnnotation>(at, text, wrap, session.styleOf(Tool::text)));
    session.select(std::nullopt);
  }
  // Opens the text at `index` with a double click.
  AnnotationTextField *reopen(int index) {
    session.setTool(Tool::none);
    // Alternating sides, so no click pairs with the previous double click.
    flip_ = !flip_;
    const Offset at = textAt(index)->textRect().center() + Offset{flip_ ? -10.0 : 10.0, 0};
    click(at);
    click(at);
    AnnotationTextField *f = field();
    if (f != nullptr) (void)QTest::qWaitFor([f] { return f->hasFocus(); }, 3000);
    return f;
  }
  bool flip_ = false;
};

TEST_F(OverlayTextTest, AClickNearTheRightEdgeWrapsAtTheSixtyPixelMinimum) {
  frozenWith({100, 100, 600, 500});
  AnnotationTextField *f = openAt({550, 200});
  ASSERT_NE(f, nullptr);
  type(QStringLiteral("several words that wrap"));
  EXPECT_LE(f->textRect().width(), 60);
  EXPECT_EQ(f->textRect().topLeft(), (Offset{550, 200}));
  press(Qt::Key_Return);
  ASSERT_EQ(session.annotations().size(), 1u);
  EXPECT_EQ(textAt(0)->wrapWidth(), 60);
  EXPECT_EQ(textAt(0)->position(), (Offset{550, 200}));
  EXPECT_GT(textAt(0)->layout().lineCount(), 1);
  EXPECT_EQ(field(), nullptr);
  EXPECT_TRUE(overlay->hasFocus());
}

TEST_F(OverlayTextTest, ADraggedBoxGivesTheBoxWidthLessTheBubblePadding) {
  frozenWith({100, 100, 600, 500});
  session.setTool(Tool::text);
  session.setStyle(session.styleOf(Tool::text).copyWith({.frame = TextFrame::bubble}));
  const ToolStyle style = session.styleOf(Tool::text);
  const EdgeInsets pad = TextAnnotation::framePadding(style);
  ASSERT_GT(pad.left, 0);
  dragPointer({200, 200}, {400, 300});
  ASSERT_NE(field(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([this] { return field()->hasFocus(); }, 3000));
  EXPECT_EQ(field()->textRect().topLeft(), (Offset{200 + pad.left, 200 + pad.top}));
  type(QStringLiteral("Hi"));
  press(Qt::Key_Enter);
  ASSERT_EQ(session.annotations().size(), 1u);
  EXPECT_DOUBLE_EQ(textAt(0)->wrapWidth(), 200 - pad.horizontal());
  EXPECT_EQ(textAt(0)->position(), (Offset{200 + pad.left, 200 + pad.top}));
}

struct CommitCase {
  const char *name;
  QString typed;  // "\n" is Shift+Enter
  std::optional<QString> committed;
};

TEST_F(OverlayTextTest, CommittingANewTextTrimsItsEndAndDropsBlanks) {
  const CommitCase cases[] = {
      {"plain", QStringLiteral("Hello"), QStringLiteral("Hello")},
      {"trailing blanks and breaks dropped, leading kept", QStringLiteral("  two\nlines \n \n"),
       QStringLiteral("  two\nlines")},
      {"blanks only", QStringLiteral("   \n "), std::nullopt},
  };
  frozenWith({100, 100, 600, 500});
  for (const auto &c : cases) {
    session.restoreAnnotations({});
    ASSERT_NE(openAt({150, 150}), nullptr) << c.name;
    const QStringList parts = c.typed.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
      if (i > 0) press(Qt::Key_Return, Qt::ShiftModifier);
      type(parts[i]);
    }
    ASSERT_NE(field(), nullptr) << c.name << ": Shift+Enter must not commit";
    press(Qt::Key_Return);
    if (c.committed) {
      ASSERT_EQ(session.annotations().size(), 1u) << c.name;
      EXPECT_EQ(textAt(0)->text(), *c.committed) << c.name;
      EXPECT_TRUE(std::isfinite(textAt(0)->wrapWidth())) << c.name;
    } else {
      EXPECT_TRUE(session.annotations().empty()) << c.name;
    }
  }
}

TEST_F(OverlayTextTest, LettersTypeIntoTheTextInsteadOfSwitchingTools) {
  frozenWith({100, 100, 600, 500});
  ASSERT_NE(openAt({150, 150}), nullptr);
  type(QStringLiteral("Vary"));
  press(Qt::Key_Delete);
  press(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(session.tool(), Tool::text);
  EXPECT_EQ(field()->toPlainText(), QStringLiteral("Vary"));
  press(Qt::Key_Escape);
  EXPECT_EQ(field(), nullptr);
  EXPECT_TRUE(session.annotations().empty()) << "Esc drops a new text";
}

TEST_F(OverlayTextTest, AComposedCharacterCommitsAsOne) {
  frozenWith({100, 100, 600, 500});
  AnnotationTextField *f = openAt({150, 150});
  ASSERT_NE(f, nullptr);
  type(QStringLiteral("Caf"));
  const double before = f->textRect().width();
  QInputMethodEvent compose(QStringLiteral("e\u0301"),
                            {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1, QVariant())});
  QApplication::sendEvent(f, &compose);
  EXPECT_EQ(f->toPlainText(), QStringLiteral("Caf")) << "the composition is not text yet";
  EXPECT_FALSE(f->grab().isNull());
  QInputMethodEvent done;
  done.setCommitString(QStringLiteral("é"));
  QApplication::sendEvent(f, &done);
  EXPECT_EQ(f->toPlainText(), QStringLiteral("Café"));
  EXPECT_GT(f->textRect().width(), before);
  press(Qt::Key_Return);
  ASSERT_EQ(session.annotations().size(), 1u);
  EXPECT_EQ(textAt(0)->text(), QStringLiteral("Café"));
}

TEST_F(OverlayTextTest, EditingAnExistingText) {
  frozenWith({100, 100, 600, 500});
  addText({200, 200}, QStringLiteral("Before"));

  // Esc leaves it as it was, and it is painted again.
  ASSERT_NE(reopen(0), nullptr);
  EXPECT_EQ(field()->toPlainText(), QStringLiteral("Before"));
  type(QStringLiteral(" and after"));
  const AnnotationPtr kept = session.annotations()[0];
  press(Qt::Key_Escape);
  EXPECT_EQ(session.annotations()[0], kept);
  EXPECT_EQ(textAt(0)->text(), QStringLiteral("Before"));

  // A commit replaces it; its unlimited wrap becomes the screen width.
  ASSERT_NE(reopen(0), nullptr);
  type(QStringLiteral("!"));
  press(Qt::Key_Return);
  ASSERT_EQ(session.annotations().size(), 1u);
  EXPECT_EQ(textAt(0)->text(), QStringLiteral("Before!"));
  EXPECT_EQ(textAt(0)->wrapWidth(), screenW);

  // The debug word is an ordinary text here.
  ASSERT_NE(reopen(0), nullptr);
  field()->setPlainText(QStringLiteral("QvxReloa"));
  press(Qt::Key_Return);
  EXPECT_EQ(textAt(0)->text(), QStringLiteral("QvxReloa"));

  // Emptied, it goes.
  ASSERT_NE(reopen(0), nullptr);
  field()->clear();
  type(QStringLiteral("  "));
  press(Qt::Key_Return);
  EXPECT_TRUE(session.annotations().empty());
}

TEST_F(OverlayTextTest, TheDebugWordAsANewTextAddsNothing) {
  frozenWith({100, 100, 600, 500});
  ASSERT_NE(openAt({150, 150}), nullptr);
  type(QStringLiteral("QVXreloa "));
  press(Qt::Key_Return);
  EXPECT_TRUE(session.annotations().empty());
  EXPECT_TRUE(lines.contains(QStringLiteral("[Update] debug word typed in text tool")));
}

TEST_F(OverlayTextTest, APressOutsideTheFieldCommitsItFirst) {
  frozenWith({100, 100, 600, 500});
  ASSERT_NE(openAt({150, 150}), nullptr);
  type(QStringLiteral("kept"));
  click({400, 400});
  ASSERT_EQ(session.annotations().size(), 1u);
  EXPECT_EQ(textAt(0)->text(), QStringLiteral("kept"));
  EXPECT_EQ(field(), nullptr) << "the press that commits opens no second text";
}

TEST_F(OverlayTextTest, TheTKeyOpensATextAtThePointerOrTheAreaCentre) {
  frozenWith({100, 100, 600, 500});
  hover({300, 250});
  QTest::keyClick(overlay.get(), Qt::Key_T);
  EXPECT_EQ(session.tool(), Tool::text);
  ASSERT_NE(field(), nullptr);
  EXPECT_EQ(field()->textRect().topLeft(), (Offset{300, 250}));
  ASSERT_TRUE(QTest::qWaitFor([this] { return field()->hasFocus(); }, 3000));
  press(Qt::Key_Escape);

  hover({900, 800});
  QTest::keyClick(overlay.get(), Qt::Key_T);
  ASSERT_NE(field(), nullptr);
  const double fontSize = session.styleOf(Tool::text).fontSize();
  EXPECT_EQ(field()->textRect().topLeft(), (Offset{350, 300 - fontSize * 0.6}));
}

// T opens a text where the pointer is, or in the middle when it is not
// known; a click elsewhere before anything is typed moves the text there at
// once, and the letters then type into it, not choose tools. Once typed, a
// click only ends the text.
TEST_F(OverlayTextTest, TheFirstClickAfterTheTKeyStartsTheText) {
  frozenWith({100, 100, 600, 500});
  QTest::keyClick(overlay.get(), Qt::Key_T);
  ASSERT_NE(field(), nullptr);
  click({250, 220});
  AnnotationTextField *f = field();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->textRect().topLeft(), (Offset{250, 220}));
  ASSERT_TRUE(QTest::qWaitFor([f] { return f->hasFocus(); }, 3000));
  type(QStringLiteral("Hello"));
  EXPECT_EQ(session.tool(), Tool::text);
  EXPECT_EQ(f->toPlainText(), QStringLiteral("Hello"));
  click({500, 400});
  ASSERT_EQ(session.annotations().size(), 1u);
  EXPECT_EQ(textAt(0)->text(), QStringLiteral("Hello"));
  EXPECT_EQ(textAt(0)->position(), (Offset{250, 220}));
  EXPECT_EQ(field(), nullptr);
}

// The style panel restyles a new text while it is typed: it stands over
// the field, its changes show in the field at once and the commit keeps
// them.
TEST_F(OverlayTextTest, TheStylePanelStylesANewTextWhileItIsTyped) {
  frozenWith({100, 100, 900, 700});
  AnnotationTextField *f = openAt({300, 400});
  ASSERT_NE(f, nullptr);
  ASSERT_NE(overlay->stylePanel(), nullptr);
  const QRect panel = overlay->stylePanel()->geometry();
  // Its body, inside the shadow's margin, ends above the field.
  EXPECT_LE(panel.bottom() - PanelSurface::shadowMargin(), f->geometry().top());
  EXPECT_GT(panel.bottom() - PanelSurface::shadowMargin(), f->geometry().top() - 40);
  type(QStringLiteral("Hi"));
  const ToolStyle bigger = session.styleOf(Tool::text).copyWith({.fontSize = 36});
  session.setStyle(bigger);
  EXPECT_EQ(f->style().fontSize(), 36);
  EXPECT_TRUE(f->hasFocus() || QTest::qWaitFor([f] { return f->hasFocus(); }, 1000));
  press(Qt::Key_Return);
  ASSERT_EQ(session.annotations().size(), 1u);
  EXPECT_EQ(textAt(0)->style().fontSize(), 36);
  // Nothing selected and no text open: no panel.
  session.select(std::nullopt);
  EXPECT_EQ(overlay->stylePanel(), nullptr);
}

// The bubble behind a field being typed is the committed text's bubble: the
// overlay looks the same before and after the commit, tail and all.
TEST_F(OverlayTextTest, ABubbleBeingTypedShowsTheCommittedBubbleBehindTheField) {
  frozenWith({100, 100, 900, 700});
  session.setTool(Tool::text);
  session.setStyle(session.styleOf(Tool::text).copyWith({.frame = TextFrame::bubble, .tail = BubbleTail::bottomRight}));
  AnnotationTextField *f = openAt({300, 300});
  ASSERT_NE(f, nullptr);
  type(QStringLiteral("A bubble being typed"));
  const ToolStyle style = f->style();
  ASSERT_EQ(style.frame(), TextFrame::bubble);
  const QRectF bubble = bubblePath(f->textRect(), style).boundingRect();
  // The tail reaches past the field, which clips what it paints itself.
  ASSERT_FALSE(QRectF(f->geometry()).contains(bubble));
  overlay->setFocus();  // no caret
  QCoreApplication::processEvents();
  const QImage typing = overlay->grab().toImage().convertToFormat(QImage::Format_ARGB32);

  f->setFocus();
  press(Qt::Key_Return);
  ASSERT_EQ(session.annotations().size(), 1u);
  session.select(std::nullopt);
  QCoreApplication::processEvents();
  const QImage committed = overlay->grab().toImage().convertToFormat(QImage::Format_ARGB32);

  const QRect probe = bubble.toAlignedRect().adjusted(-6, -6, 6, 6);
  int white = 0, differing = 0;
  for (int y = probe.top(); y <= probe.bottom(); ++y) {
    for (int x = probe.left(); x <= probe.right(); ++x) {
      const QRgb a = typing.pixel(x, y), b = committed.pixel(x, y);
      if (b == 0xFFFFFFFF) ++white;
      const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      if (d > 24) ++differing;
    }
  }
  EXPECT_GT(white, probe.width() * probe.height() / 4) << "the committed bubble is not filled";
  EXPECT_LT(differing, probe.width() * probe.height() / 200) << "of " << probe.width() * probe.height();
  // Near the tail's tip, outside the field: the bubble's stroke.
  const QPoint tip = (bubble.bottomRight() - QPointF(3, 3)).toPoint();
  EXPECT_FALSE(f && f->geometry().contains(tip));
  EXPECT_NE(typing.pixel(tip), 0xFF336699u);
  EXPECT_EQ(typing.pixel(tip), committed.pixel(tip));
  // The plain-text frame takes the bubble away while typing.
  session.select(0);
  overlay->setFocus();
  AnnotationTextField *again = reopen(0);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again->bubble(), nullptr);
  EXPECT_TRUE(again->bubble()->isVisible());
  session.select(0);
  session.setStyle(session.currentStyle().copyWith({.frame = TextFrame::none}));
  QCoreApplication::processEvents();
  if (AnnotationTextField *now = field()) EXPECT_TRUE(now->bubble() == nullptr || !now->bubble()->isVisible());
}

// The field's glyphs against the committed mark's, drawn into images of the
// field's size at the display scale: the typed characters must stand on the
// pixels where the text will be painted.
TEST_F(OverlayTextTest, TypedGlyphsStandWhereTheCommittedTextIsPainted) {
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    frozenWith({100, 100, 700, 500}, scale);
    session.setTool(Tool::text);
    session.setStyle(session.styleOf(Tool::text).copyWith({.fontSize = 23.3}));
    // A fractional position and a wrap inside the box.
    dragPointer({150.4, 160.7}, {390.2, 300.0});
    AnnotationTextField *f = field();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([f] { return f->hasFocus(); }, 3000));
    type(QStringLiteral("Wavy glyphs, jumping quickly over lazy fox"));
    press(Qt::Key_Return, Qt::ShiftModifier);
    type(QStringLiteral("  AVA fi"));
    // Without the caret, which blinks.
    overlay->setFocus();
    QCoreApplication::processEvents();
    const QRect box = f->geometry();
    QImage typed(box.size() * scale, QImage::Format_ARGB32_Premultiplied);
    typed.setDevicePixelRatio(scale);
    typed.fill(Qt::transparent);
    f->render(&typed, QPoint(), QRegion(), QWidget::DrawChildren);

    f->setFocus();
    press(Qt::Key_Return);
    ASSERT_EQ(session.annotations().size(), 1u);
    const auto text = textAt(0);
    ASSERT_GE(text->layout().lineCount(), 3);
    QImage committed(typed.size(), typed.format());
    committed.setDevicePixelRatio(scale);
    committed.fill(Qt::transparent);
    {
      QPainter p(&committed);
      text->layout().qtLayout().draw(&p, (text->position() - Offset::fromQt(box.topLeft())).toQt());
    }
    int ink = 0, moved = 0;
    for (int y = 0; y < typed.height(); ++y) {
      for (int x = 0; x < typed.width(); ++x) {
        const int a = qAlpha(typed.pixel(x, y)), b = qAlpha(committed.pixel(x, y));
        if (b > 0) ++ink;
        if (std::abs(a - b) > 8) ++moved;
      }
    }
    EXPECT_GT(ink, 500) << "the committed text drew nothing";
    EXPECT_EQ(moved, 0) << "of " << ink << " inked pixels";
    if (moved != 0) {
      typed.save(QStringLiteral("/tmp/field-typed-%1.png").arg(scale));
      committed.save(QStringLiteral("/tmp/field-committed-%1.png").arg(scale));
    }
    testing::await(controller.cancel());
  }
}

// Restyling the text being edited from the style panel keeps the typing in
// its field: the new look shows at once and the next letters land in it.
TEST_F(OverlayTextTest, TheStylePanelRestylesTheOpenTextAndTypingGoesOn) {
  frozenWith({100, 100, 900, 700});
  addText({300, 300}, QStringLiteral("Hello"));
  AnnotationTextField *f = reopen(0);
  ASSERT_NE(f, nullptr);
  auto *panel = dynamic_cast<StylePanel *>(overlay->stylePanel());
  ASSERT_NE(panel, nullptr);
  IconButton *bubble = nullptr;
  for (QWidget *c : panel->controls())
    if (auto *b = dynamic_cast<IconButton *>(c); b && b->tooltip() == AppLocalizations::of().styleTextFrame()) bubble = b;
  ASSERT_NE(bubble, nullptr);
  QTest::mouseClick(bubble, Qt::LeftButton);
  auto *route = overlay->findChild<PanelPopoverRoute *>();
  ASSERT_NE(route, nullptr);
  std::vector<PopoverItemBase *> items;
  for (QWidget *w : route->findChildren<QWidget *>())
    if (auto *item = dynamic_cast<PopoverItemBase *>(w)) items.push_back(item);
  ASSERT_EQ(items.size(), 10u);
  QTest::mouseClick(items[6], Qt::LeftButton);  // bottom left
  ASSERT_TRUE(QTest::qWaitFor([&] { return field() && field()->style().frame() == TextFrame::bubble; }, 5000));
  EXPECT_EQ(field()->style().tail(), BubbleTail::bottomLeft);
  ASSERT_NE(field()->bubble(), nullptr);
  EXPECT_TRUE(field()->bubble()->isVisible());
  EXPECT_TRUE(field()->hasFocus());
  type(QStringLiteral(" there"));
  press(Qt::Key_Return);
  ASSERT_EQ(session.annotations().size(), 1u);
  EXPECT_EQ(textAt(0)->text(), QStringLiteral("Hello there"));
  EXPECT_EQ(textAt(0)->style().tail(), BubbleTail::bottomLeft);
}

// A press on the toolbar commits the open text before its button acts, so
// Undo takes back the text just committed, not the mark drawn before it,
// and a re-edited text is replaced where it stands.
TEST_F(OverlayTextTest, APressOnTheToolbarCommitsTheTextFirst) {
  frozenWith({100, 100, 900, 700});
  const Rect drawn{150, 450, 300, 600};
  const auto rectCount = [this] {
    int n = 0;
    for (const AnnotationPtr &a : session.annotations()) n += a->tool() == Tool::rect;
    return n;
  };

  // A new text, then Undo and Redo.
  session.addAnnotation(std::make_shared<RectAnnotation>(drawn, ToolStyle::defaultFor(Tool::rect)));
  ASSERT_NE(openAt({300, 200}), nullptr);
  type(QStringLiteral("note"));
  QTest::mouseClick(overlay->toolbar()->undoButton(), Qt::LeftButton);
  EXPECT_EQ(field(), nullptr) << "the field stayed open";
  ASSERT_EQ(session.annotations().size(), 1u);
  EXPECT_EQ(rectCount(), 1) << "Undo took the rectangle drawn before the text";
  ASSERT_TRUE(session.canRedo());
  QTest::mouseClick(overlay->toolbar()->redoButton(), Qt::LeftButton);
  ASSERT_EQ(session.annotations().size(), 2u);
  EXPECT_EQ(textAt(1)->text(), QStringLiteral("note"));

  // A re-edited text: Undo takes back the edit, the text stays in place.
  AnnotationTextField *f = reopen(1);
  ASSERT_NE(f, nullptr);
  type(QStringLiteral("d"));
  QTest::mouseClick(overlay->toolbar()->undoButton(), Qt::LeftButton);
  EXPECT_EQ(field(), nullptr);
  ASSERT_EQ(session.annotations().size(), 2u);
  EXPECT_EQ(rectCount(), 1);
  EXPECT_EQ(textAt(1)->text(), QStringLiteral("note"));
  QTest::mouseClick(overlay->toolbar()->redoButton(), Qt::LeftButton);
  EXPECT_EQ(textAt(1)->text(), QStringLiteral("noted"));

  // A tool button: committed, and the tool is picked.
  ASSERT_NE(openAt({300, 300}), nullptr);
  type(QStringLiteral("more"));
  QTest::mouseClick(overlay->toolbar()->buttonOf(Tool::rect), Qt::LeftButton);
  EXPECT_EQ(field(), nullptr);
  ASSERT_EQ(session.annotations().size(), 3u);
  EXPECT_EQ(textAt(2)->text(), QStringLiteral("more"));
  EXPECT_EQ(session.tool(), Tool::rect);
  // Its undo button now acts: the bar was rebuilt after the click.
  ASSERT_TRUE(QTest::qWaitFor([this] { return overlay->toolbar()->undoButton()->hasAction(); }, 2000));
}

// With a text open, a popover of the style panel takes the keys while it is
// up; Esc closes only the popover, and typing goes on in the text.
TEST_F(OverlayTextTest, EscClosesAStylePopoverAndTypingGoesOn) {
  frozenWith({100, 100, 900, 700});
  addText({300, 300}, QStringLiteral("Hello"));
  ASSERT_NE(reopen(0), nullptr);
  auto *panel = dynamic_cast<StylePanel *>(overlay->stylePanel());
  ASSERT_NE(panel, nullptr);
  IconButton *size = nullptr;
  for (QWidget *c : panel->controls())
    if (auto *b = dynamic_cast<IconButton *>(c); b && b->tooltip() == AppLocalizations::of().styleFontSize()) size = b;
  ASSERT_NE(size, nullptr);
  QTest::mouseClick(size, Qt::LeftButton);
  auto *route = overlay->findChild<PanelPopoverRoute *>();
  ASSERT_NE(route, nullptr);
  type(QStringLiteral("x"));
  EXPECT_EQ(field()->toPlainText(), QStringLiteral("Hello")) << "typing reached the text behind the popover";
  press(Qt::Key_Escape);
  EXPECT_TRUE(route->isClosed());
  ASSERT_NE(field(), nullptr) << "Esc for the popover closed the text";
  EXPECT_TRUE(field()->hasFocus());
  type(QStringLiteral(" there"));
  press(Qt::Key_Return);
  ASSERT_EQ(session.annotations().size(), 1u);
  EXPECT_EQ(textAt(0)->text(), QStringLiteral("Hello there"));
}

}  // namespace
}  // namespace frambo
