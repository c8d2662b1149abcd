/*
 * Drives navigators, routes, the keyboard hook and the app lifecycle state with real widgets and
 * synthetic input. In the route tests a Window supplies a shown host, named() builds a route with
 * no parent, and push or pushFor makes it a child of the navigator's host. The outcome is then
 * read from stack state, sibling order, focus or the awaited result. Restacking and transitions
 * need the event loop, so those checks wait, while pops show at once.
 */
#include "tests/support/await.h"
#include "toolkit/keys/hardware_keyboard.h"
#include "toolkit/nav/app_lifecycle.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/nav/route.h"

#include <QKeyEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace frambo;

namespace {

// A route with a panel in its middle; presses outside the panel are on the
// barrier.
class PanelRoute : public Route {
 public:
  explicit PanelRoute(RouteSettings s = {}) : Route(s), panel(new QWidget(this)) {
    // Without this, a press that the plain panel ignores would travel on to the route and count as
    // one on the barrier.
    panel->setAttribute(Qt::WA_NoMousePropagation);
  }
  QWidget *panel;
  double lastProgress = -1;

 protected:
  // Gives the panel the middle half of the route: in a 400 by 300 window it covers 200 by 150
  // pixels from (100, 75), which leaves (5, 5) on the barrier.
  void applyProgress(double p) override {
    lastProgress = p;
    panel->setGeometry(width() / 4, height() / 4, width() / 2, height() / 2);
  }
};

struct Window {
  std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
  Window() {
    widget->resize(400, 300);
    widget->show();
  }
  // The first call creates the navigator: in the CanPopFromInsideAnOpenRouteOnly test, find()
  // gives null before it and the navigator after it.
  Navigator *nav() const { return Navigator::rootOf(widget.get()); }
};

struct Recorder : NavigatorObserver {
  QStringList events;
  void didPush(Route *r, Route *prev) override { events << QStringLiteral("push %1 over %2").arg(r->objectName(), prev ? prev->objectName() : "-"); }
  void didPop(Route *r, Route *prev) override { events << QStringLiteral("pop %1 to %2").arg(r->objectName(), prev ? prev->objectName() : "-"); }
  void didRemove(Route *r, Route *) override { events << QStringLiteral("remove %1").arg(r->objectName()); }
};

PanelRoute *named(const char *name, RouteSettings s = {}) {
  auto *r = new PanelRoute(s);
  r->setObjectName(QLatin1String(name));
  return r;
}

}  // namespace

// The first pop completes the task and a later value is dropped, so the result is 7 and not 8. The
// second call also needs the route to be still there, so pop may not delete it on the spot.
TEST(Navigator, PushedRouteCompletesWithItsTypedValueOnce) {
  Window w;
  auto *route = named("a");
  auto task = w.nav()->pushFor<int>(route);
  EXPECT_FALSE(route->isWindow());
  EXPECT_EQ(route->geometry(), w.widget->rect());
  route->pop(7);
  route->pop(8);
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::optional<int>(7));

  // A value of another type is not converted: the QString ends a task for int with nullopt.
  auto *other = named("b");
  auto wrongType = w.nav()->pushFor<int>(other);
  other->pop(QStringLiteral("text"));
  EXPECT_EQ(frambo::testing::await(std::move(wrongType)), std::nullopt);
}

TEST(Navigator, RoutesCompleteWithNoneWhenTheirWindowGoesOrCloses) {
  Window w;
  auto task = w.nav()->pushFor<int>(named("a"));
  w.widget.reset();
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::nullopt);

  Window second;
  QPointer<Route> route = named("b");
  auto closed = second.nav()->pushFor<int>(route);
  // close() leaves the widget alive, owned by the unique_ptr, so its navigator can still be asked
  // for the emptied stack.
  second.widget->close();
  EXPECT_EQ(frambo::testing::await(std::move(closed)), std::nullopt);
  EXPECT_TRUE(second.nav()->routes().isEmpty());
}

TEST(Navigator, CurrentRouteAndObserversFollowTheStack) {
  Window w;
  Recorder rec;
  w.nav()->addObserver(&rec);
  auto *a = named("a");
  auto *b = named("b");
  w.nav()->push(a);
  w.nav()->push(b);
  EXPECT_FALSE(a->isCurrent());
  EXPECT_TRUE(b->isCurrent());
  b->pop();
  EXPECT_TRUE(a->isCurrent());
  EXPECT_FALSE(b->isActive());
  delete a;  // removed without a pop
  // The second name is the route below at that moment, or "-" for none. Deleting a gives a remove
  // and no pop, with its name still readable in the callback.
  EXPECT_EQ(rec.events, (QStringList{"push a over -", "push b over a", "pop b to a", "remove a"}));
  EXPECT_EQ(w.nav()->top(), nullptr);
  // rec is declared after w and so is destroyed first; it has to leave the navigator before that.
  w.nav()->removeObserver(&rec);
}

// Qt puts a new child on top of its siblings, so the page covers the route until the navigator
// restacks. The point (5, 5) misses the panel, so childAt gives the route itself.
TEST(Navigator, RoutesStayAboveAPageAddedToTheWindowLater) {
  Window w;
  auto *route = named("a");
  w.nav()->push(route);
  auto *page = new QWidget(w.widget.get());
  page->setGeometry(w.widget->rect());
  page->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.widget->childAt(5, 5) == route; }, 2000));
}

TEST(Navigator, LayersKeptAboveStayOverRoutesPushedBeforeAndAfter) {
  Window w;
  w.nav()->push(named("a"));
  auto *toast = new QWidget(w.widget.get());
  toast->setGeometry(w.widget->rect());
  toast->show();
  Navigator::keepAbove(toast);
  QTest::qWait(20);  // the navigator restacks after the new child
  EXPECT_EQ(w.widget->childAt(5, 5), toast);
  auto *b = named("b");
  w.nav()->push(b);
  // Checked before the event loop runs, so push itself must place b under the toast; the check
  // after the wait covers the later restack.
  EXPECT_EQ(w.widget->childAt(5, 5), toast);
  QTest::qWait(20);
  EXPECT_EQ(w.widget->childAt(5, 5), toast);
  // An ordinary page added later still goes below the routes.
  auto *page = new QWidget(w.widget.get());
  page->setGeometry(w.widget->rect());
  page->show();
  // The toast hides the order beneath it from childAt, so the order is read from children(), where
  // a lower index is further down the stack.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.widget->children().indexOf(page) < w.widget->children().indexOf(b); }, 2000));
  EXPECT_EQ(w.widget->childAt(5, 5), toast);
}

TEST(Navigator, CanPopFromInsideAnOpenRouteOnly) {
  QWidget lone;
  EXPECT_EQ(Navigator::find(&lone), nullptr);
  EXPECT_EQ(lone.findChild<Navigator *>(), nullptr) << "find creates nothing";
  Window w;
  auto *base = new QWidget(w.widget.get());
  EXPECT_EQ(Navigator::find(base), nullptr);
  EXPECT_FALSE(w.nav()->canPop());
  EXPECT_EQ(Navigator::find(base), w.nav());
  auto *route = named("a");
  EXPECT_FALSE(Navigator::canPopFrom(route->panel)) << "not pushed yet";
  w.nav()->push(route);
  EXPECT_TRUE(w.nav()->canPop());
  EXPECT_TRUE(Navigator::canPopFrom(route->panel));
  // The answer depends on the route around the widget: base shares the window with an open route
  // and still gets false.
  EXPECT_FALSE(Navigator::canPopFrom(base));
  EXPECT_EQ(Navigator::find(route->panel), w.nav());
  EXPECT_TRUE(w.nav()->maybePop());
  EXPECT_FALSE(w.nav()->canPop());
  EXPECT_FALSE(Navigator::canPopFrom(route->panel));
}

TEST(Navigator, NestedNavigatorKeepsItsOwnStack) {
  Window w;
  auto *outer = named("outer");
  w.nav()->push(outer);
  // The panel hosts this navigator but still belongs to the outer route, so of() gives w.nav() for
  // the panel and inner for what is pushed inside it.
  auto *inner = new Navigator(outer->panel);
  auto *nested = named("nested");
  inner->push(nested);
  EXPECT_EQ(Navigator::of(nested->panel), inner);
  EXPECT_EQ(Navigator::of(outer->panel), w.nav());
  EXPECT_TRUE(outer->isCurrent());
  EXPECT_TRUE(nested->isCurrent());
  EXPECT_EQ(nested->parentWidget(), outer->panel);
  // The nested route goes with its host's route.
  QPointer<Route> gone = nested;
  delete outer;
  EXPECT_TRUE(gone.isNull());
}

TEST(Route, BarrierPressAndEscapeDismissOnlyWhenDismissible) {
  struct Case {
    bool dismissible;
    bool byKey;
  };
  for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
    SCOPED_TRACE(::testing::Message() << "dismissible " << c.dismissible << " key " << c.byKey);
    Window w;
    auto *route = named("a", RouteSettings{0, QColor(0, 0, 0, 80), c.dismissible, {}});
    auto task = w.nav()->pushFor<int>(route);
    QTest::mouseClick(route->panel, Qt::LeftButton);  // on the panel: stays
    EXPECT_TRUE(route->isActive());
    if (c.byKey) {
      QTest::keyClick(route, Qt::Key_Escape);
    } else {
      QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    }
    EXPECT_EQ(route->isActive(), !c.dismissible);
    // A route that stays is popped by hand so that the task can complete. Getting 1 back also
    // shows that the refused input had not completed it earlier.
    if (!c.dismissible) route->pop(1);
    EXPECT_EQ(frambo::testing::await(std::move(task)), c.dismissible ? std::nullopt : std::optional<int>(1));
  }
}

TEST(Route, EscapeClosesOnlyTheTopRoute) {
  Window w;
  RouteSettings s{0, Qt::transparent, true, {}};
  auto *a = named("a", s);
  auto *b = named("b", s);
  w.nav()->push(a);
  w.nav()->push(b);
  QTest::keyClick(a, Qt::Key_Escape);  // covered: nothing
  EXPECT_TRUE(b->isActive());
  QTest::keyClick(b, Qt::Key_Escape);
  EXPECT_FALSE(b->isActive());
  EXPECT_TRUE(a->isActive());
  EXPECT_EQ(w.widget->focusWidget(), a);
}

TEST(Route, TabCyclesInsideTheRoute) {
  Window w;
  auto *below = new QWidget(w.widget.get());
  // Focusable as well, so a Tab that leaves the route would show up as "below".
  below->setFocusPolicy(Qt::StrongFocus);
  below->show();
  auto *route = named("a");
  auto *first = new QWidget(route->panel);
  auto *second = new QWidget(route->panel);
  for (QWidget *f : {first, second}) f->setFocusPolicy(Qt::StrongFocus);
  w.nav()->push(route);
  first->setFocus();
  QStringList order;
  // Starting from first, four Tabs make two full rounds and cross the wrap from second to first
  // twice.
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(w.widget->windowHandle(), Qt::Key_Tab);
    QWidget *f = w.widget->focusWidget();
    order << (f == first ? "first" : f == second ? "second" : f == below ? "below" : "other");
  }
  EXPECT_EQ(order, (QStringList{"second", "first", "second", "first"}));
  QTest::keyClick(w.widget->windowHandle(), Qt::Key_Backtab);
  EXPECT_EQ(w.widget->focusWidget(), second);
}

TEST(Route, TransitionRunsForwardThenBackwardBeforeTheRouteGoes) {
  Window w;
  auto *route = named("a", RouteSettings{120, QColor(0, 0, 0, 80), true, {}});
  QSignalSpy opened(route, &Route::opened);
  w.nav()->push(route);
  EXPECT_TRUE(route->isOpening());
  EXPECT_LT(route->progress(), 1.0);
  ASSERT_TRUE(opened.wait(3000));
  EXPECT_DOUBLE_EQ(route->progress(), 1.0);
  EXPECT_DOUBLE_EQ(route->lastProgress, 1.0);
  // The raw pointer must not be used once the event loop may have deleted the route; the guard
  // turns null instead.
  QPointer<Route> guard = route;
  route->pop();
  // Closing: out of the stack and of the pointer's way at once, gone later.
  EXPECT_TRUE(route->isClosing());
  EXPECT_TRUE(route->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_FALSE(guard.isNull());
  EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 3000));
}

TEST(HardwareKeyboard, HandlersSeeEachKeyOnceNewestFirst) {
  Window w;
  QWidget *focus = new QWidget(w.widget.get());
  focus->setFocusPolicy(Qt::StrongFocus);
  focus->show();
  focus->setFocus();
  QStringList seen;
  bool newerTakes = true;
  auto &kb = HardwareKeyboard::instance();
  const auto older = kb.addHandler([&](QKeyEvent *e) {
    if (e->type() == QEvent::KeyPress) seen << QStringLiteral("older");
    return false;
  });
  const auto newer = kb.addHandler([&](QKeyEvent *e) {
    if (e->type() == QEvent::KeyPress) seen << QStringLiteral("newer");
    return newerTakes && e->type() == QEvent::KeyPress;
  });
  QTest::keyClick(w.widget->windowHandle(), Qt::Key_A);  // through the window, as the X server sends it
  QTest::keyClick(focus, Qt::Key_B);                       // straight to a widget, propagating to its parents
  // One entry for each key: propagation to the parents of focus does not report B again, and older
  // sees neither because newer has taken both.
  EXPECT_EQ(seen, (QStringList{"newer", "newer"}));
  seen.clear();
  newerTakes = false;
  QTest::keyClick(w.widget->windowHandle(), Qt::Key_A);
  EXPECT_EQ(seen, (QStringList{"newer", "older"}));
  // The keyboard outlives the test and the handlers capture its locals by reference, so they must
  // go before it returns.
  kb.removeHandler(newer);
  kb.removeHandler(older);
  seen.clear();
  QTest::keyClick(focus, Qt::Key_C);
  EXPECT_TRUE(seen.isEmpty());
}

// As the X server sends a held key: a release and a press at one instant,
// which Qt may leave unmarked when it has not yet read the press.
TEST(HardwareKeyboard, APressAtItsReleasesInstantIsARepeat) {
  Window w;
  QWidget *focus = new QWidget(w.widget.get());
  focus->setFocusPolicy(Qt::StrongFocus);
  focus->show();
  focus->setFocus();
  struct Seen {
    QEvent::Type type;
    bool repeat;
    bool operator==(const Seen &) const = default;
  };
  std::vector<Seen> byHandler;
  std::vector<bool> pressesAtWidget;
  auto &kb = HardwareKeyboard::instance();
  const auto id = kb.addHandler([&](QKeyEvent *e) {
    byHandler.push_back({e->type(), e->isAutoRepeat()});
    return false;
  });
  struct PressSpy : QObject {
    std::vector<bool> *presses;
    bool eventFilter(QObject *, QEvent *e) override {
      if (e->type() == QEvent::KeyPress) presses->push_back(static_cast<QKeyEvent *>(e)->isAutoRepeat());
      return false;
    }
  } spy;
  spy.presses = &pressesAtWidget;
  focus->installEventFilter(&spy);
  // Built by hand because the outcome depends on scan code, timestamp and repeat flag together.
  // sendEvent delivers before it returns, so the order is fixed.
  const auto send = [&](QEvent::Type type, quint32 scanCode, quint64 time, bool repeat = false) {
    QKeyEvent e(type, Qt::Key_Escape, Qt::NoModifier, scanCode, 0xff1b, 0, QString(), repeat);
    e.setTimestamp(time);
    QCoreApplication::sendEvent(w.widget->windowHandle(), &e);
  };
  // A press counts as a repeat when the release before it has the same time and the same nonzero
  // scan code. So 600 after 600 with code 9 is one, while 900 after 700, code 10 after code 9 at
  // 950, and code 0 at 980 are not.
  send(QEvent::KeyPress, 9, 100);
  send(QEvent::KeyRelease, 9, 600);
  send(QEvent::KeyPress, 9, 600);  // the unmarked repeat
  send(QEvent::KeyRelease, 9, 633, true);
  send(QEvent::KeyPress, 9, 633, true);
  send(QEvent::KeyRelease, 9, 700);
  send(QEvent::KeyPress, 9, 900);   // pressed again later
  send(QEvent::KeyRelease, 9, 950);
  send(QEvent::KeyPress, 10, 950);  // another key at that instant
  send(QEvent::KeyRelease, 0, 980);
  send(QEvent::KeyPress, 0, 980);  // synthetic: no scan code
  kb.removeHandler(id);
  using T = QEvent::Type;
  // The third entry is the press sent unmarked and reported as a repeat. The release before it
  // stays unmarked, as it was handed on before that press came.
  EXPECT_EQ(byHandler, (std::vector<Seen>{{T::KeyPress, false},
                                          {T::KeyRelease, false},
                                          {T::KeyPress, true},
                                          {T::KeyRelease, true},
                                          {T::KeyPress, true},
                                          {T::KeyRelease, false},
                                          {T::KeyPress, false},
                                          {T::KeyRelease, false},
                                          {T::KeyPress, false},
                                          {T::KeyRelease, false},
                                          {T::KeyPress, false}}));
  EXPECT_EQ(pressesAtWidget, (std::vector<bool>{false, true, true, false, false, false}));
}

// The singleton may hold a state from earlier use, so the first call fixes the start before the
// spy listens. Of the three calls after it, only inactive to resumed is a change.
TEST(AppLifecycle, ReportsOnlyChanges) {
  AppLifecycle &life = AppLifecycle::instance();
  life.setState(LifecycleState::inactive);
  QSignalSpy spy(&life, &AppLifecycle::stateChanged);
  life.setState(LifecycleState::inactive);
  life.setState(LifecycleState::resumed);
  life.setState(LifecycleState::resumed);
  EXPECT_EQ(life.state(), LifecycleState::resumed);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.last().at(0).value<LifecycleState>(), LifecycleState::resumed);
}
