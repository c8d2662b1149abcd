/*
 * Pins down ChannelValue, a value that holds one of null, bool, integer, double, string, bytes,
 * list or map. The tests build values by conversion from plain C++ literals and then check typed
 * reads, map lookups, deep equality and the debug text. They share no state, so they can run in
 * any order.
 */
#include "toolkit/channel/channel_value.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace frambo;

namespace frambo {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChannelValue. The cut at 200 characters keeps a failure on a deep value readable.
inline void PrintTo(const ChannelValue &v, std::ostream *os) { *os << v.debugString().left(200).toStdString(); }
}  // namespace frambo

TEST(ChannelValue, ReadsAreStrictAboutKind) {
  const ChannelValue i = qint64(1'000'000'000'000);
  const ChannelValue d = 2.5;
  EXPECT_EQ(i.type(), ChannelValue::Type::Int);
  EXPECT_EQ(i.asInt(), qint64(1'000'000'000'000));
  EXPECT_FALSE(i.asDouble());
  EXPECT_FALSE(i.asBool());
  // asNumber is the one read that crosses kinds: it also takes an Int and widens it. 1e12 is below
  // 2^53, so the double is exact.
  EXPECT_EQ(i.asNumber(), 1e12);
  EXPECT_FALSE(d.asInt());
  EXPECT_EQ(d.asNumber(), 2.5);
  EXPECT_FALSE(ChannelValue("x").asNumber());
  EXPECT_EQ(ChannelValue("x").asString(), QStringLiteral("x"));
  // Bytes, lists and maps are read through a pointer that is null for another kind; the scalar
  // reads answer an empty optional instead.
  EXPECT_EQ(ChannelValue().asBytes(), nullptr);
  EXPECT_EQ(ChannelValue(QByteArray("ab")).asString(), std::nullopt);
  EXPECT_TRUE(ChannelValue(nullptr).isNull());
  // Compared with false rather than tested with EXPECT_FALSE, since an optional holding false is
  // not the same as an empty one.
  EXPECT_EQ(ChannelValue(false).asBool(), false);
}

TEST(ChannelValue, MapMembers) {
  const ChannelValue map = ChannelValue::Map{{"a", 1}, {"n", nullptr}};
  EXPECT_EQ(map.value("a"), ChannelValue(1));
  EXPECT_TRUE(map.contains("n"));
  // A null member and an absent one both read as null, so only contains() tells them apart.
  EXPECT_TRUE(map.value("n").isNull());
  EXPECT_FALSE(map.contains("b"));
  EXPECT_TRUE(map.value("b").isNull());
  const ChannelValue list = ChannelValue::List{1, 2};
  EXPECT_FALSE(list.contains("a"));
  EXPECT_TRUE(list.value("a").isNull());
  EXPECT_EQ(list.asMap(), nullptr);
  ASSERT_NE(list.asList(), nullptr);
  EXPECT_EQ(list.asList()->size(), 2);
}

TEST(ChannelValue, EqualityIsDeepAndKindSensitive) {
  const auto build = [] {
    // The length is given because the first byte is NUL; without it the array would end there and
    // be empty.
    return ChannelValue(ChannelValue::Map{{"list", ChannelValue::List{1, "two", QByteArray("\0x", 2)}},
                                          {"inner", ChannelValue::Map{{"k", 3.0}}}});
  };
  EXPECT_EQ(build(), build());
  EXPECT_NE(build(), ChannelValue(ChannelValue::Map{{"list", ChannelValue::List{1, "two"}}}));
  EXPECT_NE(ChannelValue(1), ChannelValue(1.0));
  EXPECT_NE(ChannelValue(0), ChannelValue(false));
  EXPECT_NE(ChannelValue(), ChannelValue(ChannelValue::List{}));
  EXPECT_NE(ChannelValue(ChannelValue::List{}), ChannelValue(ChannelValue::Map{}));
  EXPECT_NE(ChannelValue("a"), ChannelValue(QByteArray("a")));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN equals itself here, unlike plain doubles, while 0.0 and -0.0 still count as equal, so
  // neither operator== on double nor a comparison of bits would do alone.
  EXPECT_EQ(ChannelValue(nan), ChannelValue(nan));
  EXPECT_EQ(ChannelValue(ChannelValue::List{nan}), ChannelValue(ChannelValue::List{nan}));
  EXPECT_EQ(ChannelValue(0.0), ChannelValue(-0.0));
}

TEST(ChannelValue, DebugString) {
  // "l" is given last but expected between "i" and "s": the text follows key order, not the order
  // of insertion.
  const ChannelValue v = ChannelValue::Map{
      {"b", true}, {"d", 4.0}, {"i", -7}, {"s", "a\"b"}, {"x", QByteArray(3, 'z')},
      {"l", ChannelValue::List{nullptr, 0.1}}};
  EXPECT_EQ(v.debugString(),
            QStringLiteral(R"({"b": true, "d": 4.0, "i": -7, "l": [null, 0.1], "s": "a\"b", "x": <3 bytes>})"));
}
