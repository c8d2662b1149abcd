/*
 * Tests the X11 shortcut probe against a fake root window, so no X server is needed. A query turns
 * modifier names into a mask, asks the trial for that key together with its lock-key variants, and
 * releases whatever was granted. The answer is true for free, false for taken and empty when the
 * probe cannot tell. Shortcuts registered as the program's own are answered before a trial takes
 * place.
 */
#include "host/platform/x11/x11_shortcut_probe.h"

#include <gtest/gtest.h>
#include <xcb/xproto.h>

namespace frambo {
namespace {

constexpr quint8 kF5 = 71;
constexpr quint16 kShiftControl = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL;

// A root window on which other clients hold some combinations.
class FakeGrabTrial : public KeyGrabTrial {
 public:
  QSet<quint32> heldByOthers;
  QSet<quint32> failing;
  QSet<quint32> ours;  // granted to the probe and not yet released
  // Counts calls, not masks: one query that tries several lock variants adds 1.
  int grabs = 0;

  // The key sits above the 16 mask bits, so different pairs cannot collide: key 71 with Shift (1)
  // and Control (4) gives 71 * 65536 + 5 = 4653061.
  static quint32 combo(quint8 key, quint16 mask) { return (quint32{key} << 16) | mask; }

  // Answers one outcome per mask, in the order given; a combination in both sets counts as Taken.
  QList<Outcome> grab(quint8 key, const QList<quint16> &masks) override {
    ++grabs;
    QList<Outcome> out;
    for (quint16 m : masks) {
      if (heldByOthers.contains(combo(key, m))) {
        out.append(Outcome::Taken);
      } else if (failing.contains(combo(key, m))) {
        out.append(Outcome::Failed);
      } else {
        ours.insert(combo(key, m));
        out.append(Outcome::Granted);
      }
    }
    return out;
  }
  void release(quint8 key, const QList<quint16> &masks) override {
    // QSet::remove answers false for an absent entry, so releasing a refused grab, or the same
    // grab twice, fails the test.
    for (quint16 m : masks) EXPECT_TRUE(ours.remove(combo(key, m))) << "released a grab it did not get";
  }
};

class ShortcutProbeTest : public ::testing::Test {
 protected:
  FakeGrabTrial trial;
  OwnShortcuts own;
  GrabHotkeyProbe probe{&trial, &own};
  const QStringList shiftControl{QStringLiteral("control"), QStringLiteral("shift")};
};

TEST(X11ModifierMask, NamesToBits) {
  EXPECT_EQ(x11ModifierMask({}), 0);
  EXPECT_EQ(x11ModifierMask({QStringLiteral("shift"), QStringLiteral("control"), QStringLiteral("alt"),
                             QStringLiteral("meta")}),
            XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
  // Unknown names add nothing; repeats change nothing; case matters.
  EXPECT_EQ(x11ModifierMask({QStringLiteral("shift"), QStringLiteral("fn"), QStringLiteral("shift"),
                             QStringLiteral("Control")}),
            XCB_MOD_MASK_SHIFT);
}

// X keycodes run from 8 to 255. The values 7 and 256 lie just outside, and -1 or 256 cut down to 8
// bits would become 255 or 0, so the range has to be checked before narrowing.
TEST_F(ShortcutProbeTest, KeysThatCannotBeProbed) {
  for (const std::optional<qint64> key : {std::optional<qint64>(), std::optional<qint64>(-1),
                                          std::optional<qint64>(7), std::optional<qint64>(256)}) {
    EXPECT_EQ(probe.isFree(key, shiftControl), std::nullopt);
  }
  EXPECT_EQ(trial.grabs, 0);
}

TEST_F(ShortcutProbeTest, FreeCombinationIsGrabbedWithLockVariantsAndReleased) {
  EXPECT_EQ(probe.isFree(kF5, shiftControl), true);
  EXPECT_EQ(trial.grabs, 1);
  EXPECT_TRUE(trial.ours.isEmpty());
}

TEST_F(ShortcutProbeTest, CombinationHeldByAnotherClientIsTaken) {
  // Holding only the Num Lock variant is enough, and the variants the
  // probe did get are still released.
  trial.heldByOthers.insert(FakeGrabTrial::combo(kF5, kShiftControl | XCB_MOD_MASK_2));
  EXPECT_EQ(probe.isFree(kF5, shiftControl), false);
  EXPECT_TRUE(trial.ours.isEmpty());
  // One modifier more or fewer is another combination.
  EXPECT_EQ(probe.isFree(kF5, {QStringLiteral("control")}), true);
  EXPECT_EQ(probe.isFree(kF5, QStringList(shiftControl) << QStringLiteral("alt")), true);
  // "fn" adds no bit, so this is still mask 5 and meets the held Num Lock variant 5 | 16 = 21.
  EXPECT_EQ(probe.isFree(kF5, QStringList(shiftControl) << QStringLiteral("fn")), false);
}

TEST_F(ShortcutProbeTest, GrabFailingOtherwiseCannotTell) {
  // The other variants are granted here, yet one unexplained failure is enough to withhold a yes
  // or no.
  trial.failing.insert(FakeGrabTrial::combo(kF5, kShiftControl | XCB_MOD_MASK_LOCK));
  EXPECT_EQ(probe.isFree(kF5, shiftControl), std::nullopt);
  EXPECT_TRUE(trial.ours.isEmpty());
}

TEST_F(ShortcutProbeTest, OwnShortcutsAreNotTaken) {
  // Marks masks 5, 7, 21 and 23 as held. The same grabs read as taken once the own entry is
  // removed, so the first answer came from that entry alone.
  for (const int lock : {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2}) {
    trial.heldByOthers.insert(FakeGrabTrial::combo(kF5, quint16(kShiftControl | lock)));
  }
  own.add(kF5, kShiftControl);
  EXPECT_EQ(probe.isFree(kF5, shiftControl), true);
  EXPECT_EQ(trial.grabs, 0);  // a trial grab would have replaced ours
  own.remove(kF5, kShiftControl);
  EXPECT_EQ(probe.isFree(kF5, shiftControl), false);
}

}  // namespace
}  // namespace frambo
