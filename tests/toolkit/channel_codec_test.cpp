/*
 * Checks the binary form of channel values, method calls and replies from four directions: values
 * that must survive encoding and decoding, exact bytes written by hand in hex, large frames whose
 * memory addresses show whether they were copied, and random input. In the hand-written bytes a
 * value starts with its tag, followed by a length, count or payload, with integers and lengths in
 * groups of seven bits, lowest first. MessageRoom takes part only in the frame tests, where
 * storage must be offered before a reply can be built around a frame in it.
 */
#include "toolkit/channel/channel_codec.h"
#include "toolkit/channel/message_room.h"

#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace frambo;

namespace frambo {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// ChannelValue. The cut at 200 characters keeps values of several megabytes out of the log.
inline void PrintTo(const ChannelValue &v, std::ostream *os) { *os << v.debugString().left(200).toStdString(); }
}  // namespace frambo

namespace {

ChannelValue roundTrip(const ChannelValue &v) { return ChannelCodec::decode(ChannelCodec::encode(v)); }

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Wraps the integer 1 in `depth` containers, lists at even steps and maps at odd ones, so both
// kinds count towards the limit: nested(2) is {"k": [1]}.
ChannelValue nested(int depth) {
  ChannelValue v = 1;
  for (int k = 0; k < depth; ++k) v = (k % 2) ? ChannelValue(ChannelValue::Map{{"k", v}}) : ChannelValue(ChannelValue::List{v});
  return v;
}

}  // namespace

TEST(ChannelCodec, ScalarsRoundTripExactly) {
  constexpr qint64 kMin = std::numeric_limits<qint64>::min(), kMax = std::numeric_limits<qint64>::max();
  // 63 and -64 are the last integers that fit one payload byte and 64 is the first that needs two:
  // the sign is folded into the lowest bit, so they become 126, 127 and 128, and a byte carries
  // seven bits.
  const QList<ChannelValue> cases = {
      nullptr, true, false, 0, 1, -1, 63, -64, 64, qint64(1'000'000'000'000), qint64(-1'000'000'000'000),
      qint64(1'700'000'000'123), kMin, kMin + 1, kMax, kMax - 1, 0.5, -1e300, 4.0,
      std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max()};
  for (const ChannelValue &v : cases) {
    const ChannelValue back = roundTrip(v);
    EXPECT_EQ(back.type(), v.type()) << v.debugString().toStdString();
    EXPECT_EQ(back, v) << v.debugString().toStdString();
  }
}

TEST(ChannelCodec, SpecialDoublesKeepTheirBits) {
  // -0.0 equals 0.0 and a NaN equals nothing, itself included, so an ordinary comparison could not
  // tell whether these values survived; the sign bit and isnan() are asked instead.
  const ChannelValue negZero = roundTrip(-0.0);
  ASSERT_TRUE(negZero.asDouble());
  EXPECT_TRUE(std::signbit(*negZero.asDouble()));
  const ChannelValue nan = roundTrip(std::numeric_limits<double>::quiet_NaN());
  ASSERT_TRUE(nan.asDouble());
  EXPECT_TRUE(std::isnan(*nan.asDouble()));
  // An integral double stays a double, not an integer.
  EXPECT_EQ(roundTrip(4.0).type(), ChannelValue::Type::Double);
}

TEST(ChannelCodec, StringsAndBytes) {
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(char(b));
  QByteArray large(9 * 1024 * 1024, '\0');
  // 131 * k alone repeats every 256 bytes, so a block copied from the wrong offset could still
  // compare equal. Adding k >> 12 moves the pattern on by one for each 4096 bytes.
  for (qsizetype k = 0; k < large.size(); ++k) large[k] = char(k * 131 + (k >> 12));
  const QList<ChannelValue> cases = {
      QString(), QStringLiteral("plain"), QString::fromUtf8("héllo wörld"), QString::fromUtf8("日本語のテキスト"),
      QString::fromUtf8("😀 emoji 𝄞"), QString(QChar(0xFEFF)) + QStringLiteral("after a byte-order mark"),
      QString(QStringLiteral("nul\0inside")), QByteArray(), all, large};
  for (const ChannelValue &v : cases) EXPECT_EQ(roundTrip(v), v) << v.debugString().left(80).toStdString();
  EXPECT_EQ(roundTrip(QString(QStringLiteral("a\0b"))).asString()->size(), 3);
}

TEST(ChannelCodec, NestedContainersRoundTrip) {
  // `deep` is one level short of the limit because the outer map is a level too, which brings the
  // whole value to exactly kMaxDepth.
  const ChannelValue v = ChannelValue::Map{
      {"", ChannelValue::List{}},
      {QString::fromUtf8("clé"), ChannelValue::Map{}},
      {"displays", ChannelValue::List{ChannelValue::Map{{"id", qint64(1'000'000'000'001)},
                                                        {"scale", 2.0},
                                                        {"origin", ChannelValue::List{-1920, 0}},
                                                        {"pixels", QByteArray(4096, '\x7f')}},
                                      ChannelValue::Map{{"id", 2}, {"name", nullptr}, {"primary", false}}}},
      {"deep", nested(ChannelCodec::kMaxDepth - 1)}};
  EXPECT_EQ(roundTrip(v), v);
}

TEST(ChannelCodec, WireFormIsLittleEndianAndCompact) {
  EXPECT_EQ(ChannelCodec::encode(1.0), hex("04000000000000f03f"));
  // Integers are folded so that small negatives stay short: n becomes 2n, or -2n - 1 below zero.
  // So -1 is stored as 1, and 64 as 128, which splits into 80 (low seven bits 0, more to come) and
  // 01.
  EXPECT_EQ(ChannelCodec::encode(-1), hex("0301"));
  EXPECT_EQ(ChannelCodec::encode(64), hex("038001"));
  EXPECT_EQ(ChannelCodec::encode(ChannelValue::Map{{"a", true}}), hex("0801016102"));
  // The smallest integer folds to 2^64 - 1: 64 bits in groups of seven take ten bytes, and the tag
  // makes eleven.
  EXPECT_EQ(ChannelCodec::encode(std::numeric_limits<qint64>::min()).size(), 11);
}

TEST(ChannelCodec, NestingLimit) {
  EXPECT_NO_THROW(ChannelCodec::encode(nested(ChannelCodec::kMaxDepth)));
  EXPECT_THROW(ChannelCodec::encode(nested(ChannelCodec::kMaxDepth + 1)), ChannelCodecError);
  EXPECT_THROW(ChannelCodec::encodeMethodCall({"m", nested(ChannelCodec::kMaxDepth + 1)}), ChannelCodecError);

  // Hand-made, since the encoder refuses it: one list more than allowed.
  QByteArray tooDeep;
  // 07 01 opens a list of one element. The loop includes its bound and so opens kMaxDepth + 1 of
  // them, and the 00 after it is the null inside the innermost.
  for (int k = 0; k <= ChannelCodec::kMaxDepth; ++k) tooDeep += hex("0701");
  tooDeep += hex("00");
  try {
    ChannelCodec::decode(tooDeep);
    FAIL() << "decoded a value nested too deep";
  } catch (const ChannelCodecError &e) {
    EXPECT_TRUE(e.message.contains(QStringLiteral("nested deeper"))) << e.message.toStdString();
  }
  // Millions of opening brackets must not overflow the stack either.
  EXPECT_THROW(ChannelCodec::decode(QByteArray(4'000'000, '\x07').replace(1, 1, "\x01")), ChannelCodecError);
}

TEST(ChannelCodec, RejectsMalformedValues) {
  struct Case {
    const char *bytes;
    const char *error;
  };
  // A length or count that the remaining bytes cannot hold is refused as such. 05 03 61 claims
  // three characters and has one; 07 03 00 claims three elements, which need at least a byte each;
  // 08 02 01 61 00 claims two entries, which need two bytes each, with three left. 03 80 00 is
  // zero spread over two bytes, refused although its value is clear.
  const Case cases[] = {
      {"", "truncated"},
      {"09", "unknown value tag 0x09"},
      {"ff", "unknown value tag 0xff"},
      {"04000000", "needs 8 bytes"},
      {"03", "truncated"},
      {"0380", "truncated"},
      {"03ffffffffffffffffff7f", "overflows 64 bits"},
      {"03ffffffffffffffffffff01", "overflows 64 bits"},
      {"038000", "not minimally encoded"},
      {"050361", "exceeds"},
      {"06ffffffffffffffff7f", "exceeds"},
      {"06ffffffffffffffffff01", "exceeds"},
      {"07020000", ""},  // fits: two nulls
      {"070300", "exceeds"},
      {"0703000000", ""},  // fits
      {"0802016100", "exceeds"},
      {"0000", "trailing"},
      {"05", "truncated"},
      {"0502c0af", "invalid UTF-8"},    // overlong '/'
      {"0503eda080", "invalid UTF-8"},  // surrogate
      {"050180", "invalid UTF-8"},      // lone continuation byte
      {"0502e282", "invalid UTF-8"},    // cut-off sequence
      {"0504f4908080", "invalid UTF-8"},  // above U+10FFFF
      {"0502ff41", "invalid UTF-8"},
      {"0802016100016100", "duplicate map key"},
      {"080101ff00", "invalid UTF-8"},
      {"08010300", "exceeds"},
  };
  for (const Case &c : cases) {
    const QByteArray bytes = hex(c.bytes);
    if (QByteArrayView(c.error).isEmpty()) {
      // Control rows: the same shapes, well-formed.
      EXPECT_NO_THROW(ChannelCodec::decode(bytes)) << c.bytes;
      continue;
    }
    try {
      const ChannelValue v = ChannelCodec::decode(bytes);
      // Not FAIL(), which would return from the test: the remaining rows still run.
      ADD_FAILURE() << c.bytes << " decoded as " << v.debugString().toStdString();
    } catch (const ChannelCodecError &e) {
      EXPECT_TRUE(e.message.contains(QLatin1String(c.error)))
          << c.bytes << ": \"" << e.message.toStdString() << "\" lacks \"" << c.error << '"';
      EXPECT_TRUE(QByteArrayView(e.what()).startsWith("Channel codec error: "));
    }
  }
}

TEST(ChannelCodec, MethodCallEnvelope) {
  // 2^32 does not fit 32 bits, so an identifier narrowed on the way would come back as 0.
  const MethodCall call{QStringLiteral("captureScreen"),
                        ChannelValue::Map{{"displayId", qint64(4'294'967'296)}, {"scale", 2.0}}};
  const MethodCall back = ChannelCodec::decodeMethodCall(ChannelCodec::encodeMethodCall(call));
  EXPECT_EQ(back.method, call.method);
  EXPECT_EQ(back.arguments, call.arguments);

  EXPECT_THROW(ChannelCodec::decodeMethodCall(QByteArray()), ChannelCodecError);
  EXPECT_THROW(ChannelCodec::decodeMethodCall(hex("0300")), ChannelCodecError);   // method not a string
  EXPECT_THROW(ChannelCodec::decodeMethodCall(hex("050161")), ChannelCodecError);  // no arguments
  EXPECT_THROW(ChannelCodec::decodeMethodCall(ChannelCodec::encodeMethodCall(call).view() + '\0'), ChannelCodecError);
}

TEST(ChannelCodec, ReplyEnvelopes) {
  const ChannelReply ok = ChannelCodec::decodeReply(ChannelCodec::encodeSuccessReply(ChannelValue::List{1, "a"}));
  EXPECT_EQ(ok.kind, ChannelReply::Kind::Success);
  EXPECT_EQ(ok.value, ChannelValue(ChannelValue::List{1, "a"}));

  const ChannelReply err = ChannelCodec::decodeReply(
      ChannelCodec::encodeErrorReply("no_screen", QString::fromUtf8("écran absent"), ChannelValue::Map{{"id", 3}}));
  EXPECT_EQ(err.kind, ChannelReply::Kind::Error);
  EXPECT_EQ(err.code, QStringLiteral("no_screen"));
  EXPECT_EQ(err.message, QString::fromUtf8("écran absent"));
  EXPECT_EQ(err.details, ChannelValue(ChannelValue::Map{{"id", 3}}));

  EXPECT_EQ(ChannelCodec::decodeReply(ChannelCodec::encodeNotImplementedReply()).kind,
            ChannelReply::Kind::NotImplemented);

  // 00 announces success but lacks the value, and 0000ff has a byte left over after a null.
  // 010501610500 ends after two strings, with no details, and 0103000500 followed by 00 has an
  // integer where the error code belongs.
  for (const char *bad : {"02", "00", "0000ff", "01", "0105016100", "010501610500", "0103000500" "00"}) {
    EXPECT_THROW(ChannelCodec::decodeReply(hex(bad)), ChannelCodecError) << bad;
  }
}

// A screen frame is larger than the parallel-copy threshold: the bytes
// arrive exact (no seam between copy chunks), as a share of the reply, and
// writing into them never changes the message they came in.
TEST(ChannelCodec, LargeBytesCrossWithOneCopy) {
  QByteArray frame(9 * 1024 * 1024 + 3, Qt::Uninitialized);
  for (qsizetype i = 0; i < frame.size(); ++i) frame[i] = char((i * 131 + i / 4099) & 0xff);
  const QByteArray small("\x01\x02\x03", 3);
  const ByteBuffer message = ChannelCodec::encodeSuccessReply(ChannelValue::Map{{"bytes", frame}, {"tiny", small}});
  EXPECT_EQ(message, QByteArray(1, '\0') + ChannelCodec::encode(ChannelValue::Map{{"bytes", frame}, {"tiny", small}}).view());

  ChannelReply reply = ChannelCodec::decodeReply(message);
  ASSERT_EQ(reply.kind, ChannelReply::Kind::Success);
  QByteArray got = *reply.value.value("bytes").asBytes();
  ASSERT_EQ(got.size(), frame.size());
  EXPECT_TRUE(got == frame);
  // Addresses tell a share from a copy: bytes that lie wholly inside the message's own range were
  // not copied out.
  const auto inMessage = [&](const QByteArray &b) {
    return b.constData() >= message.constData() && b.constData() + b.size() <= message.constData() + message.size();
  };
  EXPECT_TRUE(inMessage(got)) << "the frame was copied out of the message";
  EXPECT_EQ(reinterpret_cast<quintptr>(got.constData()) % 64, 0u) << "pixel rows must be aligned";
  EXPECT_FALSE(inMessage(*reply.value.value("tiny").asBytes())) << "a small buffer pins the whole message";

  reply = {};
  // Non-const access makes a QByteArray detach from bytes it does not own alone, so the flip lands
  // in a private copy; `message` has kept the shared bytes alive since the reply was dropped.
  got[0] = char(~got[0]);
  EXPECT_EQ(message, ChannelCodec::encodeSuccessReply(ChannelValue::Map{{"bytes", frame}, {"tiny", small}}));

  // A view is copied from: nothing may point into storage it does not own.
  const ChannelValue fromView = ChannelCodec::decode(QByteArrayView(ChannelCodec::encode(frame).view()));
  // The encoded buffer was a temporary and is gone by now, so the value needs bytes of its own to
  // be read here.
  EXPECT_TRUE(*fromView.asBytes() == frame);
}

namespace {

// A frame of `n` bytes inside storage of its own with `front` free bytes
// before it and `back` after it, all of them set to `fill`.
struct FrameInStorage {
  ByteBuffer storage;
  ByteBuffer frame;
};
FrameInStorage frameWithRoom(qsizetype n, qsizetype front, qsizetype back, char fill = '\x5a') {
  char *data = new char[size_t(front + n + back)];
  std::memset(data, fill, size_t(front + n + back));
  for (qsizetype i = 0; i < n; ++i) data[front + i] = char((i * 7 + i / 4093) & 0xff);
  // The array is deleted when the last share goes, `frame` or `storage` whichever is later, so
  // callers may drop either first.
  const ByteBuffer storage = ByteBuffer::adopt(data, front + n + back, [data] { delete[] data; });
  return {storage, storage.sliced(front, n)};
}

// The frame is followed by two more entries, so a message built in place writes on both sides of
// it: 14 bytes before (reply kind, map tag and count, key, tag and a four-byte length for 9 MiB)
// and 17 after for height and width.
ByteBuffer frameReply(const ByteBuffer &frame) {
  return ChannelCodec::encodeSuccessReply(ChannelValue::Map{{"bytes", frame}, {"height", 2}, {"width", 3}});
}

bool within(const ByteBuffer &inner, const ByteBuffer &outer) {
  return inner.constData() >= outer.constData() && inner.constData() + inner.size() <= outer.constData() + outer.size();
}

}  // namespace

// A frame whose storage offers message room crosses without a copy: the
// first reply that carries it is built around it, reads the same as a
// copied one, and decodes to a share of the frame; the room serves one
// reply until it is offered again, and never storage that did not offer it.
TEST(ChannelCodec, OfferedRoomCarriesOneMessageAroundTheFrame) {
  constexpr qsizetype kFrame = 9 << 20;
  const auto [storage, frame] = frameWithRoom(kFrame, 4096, 4096);
  const ByteBuffer copied = frameReply(QByteArray(frame.constData(), frame.size()));
  // Reaches beyond the slice into the room behind it, which `storage` owns; these bytes would
  // change if a reply were written there.
  const QByteArray untouchedTail = QByteArray(frame.constData() + kFrame, 4096);

  EXPECT_FALSE(within(frame, frameReply(frame))) << "storage that offered nothing was written around";
  EXPECT_EQ(QByteArray(frame.constData() + kFrame, 4096), untouchedTail);

  MessageRoom::offer(storage);
  EXPECT_TRUE(MessageRoom::offered(frame));
  {
    // The offer is used up here, which is why the second reply, made while this one lives, has to
    // be a copy.
    const ByteBuffer inPlace = frameReply(frame);
    EXPECT_TRUE(within(frame, inPlace)) << "the frame was copied into a message of its own";
    EXPECT_TRUE(inPlace == copied);
    const ChannelReply reply = ChannelCodec::decodeReply(inPlace);
    EXPECT_EQ(reply.value.value("bytes").asBytes()->constData(), frame.constData());
    EXPECT_FALSE(MessageRoom::offered(frame));
    const ByteBuffer second = frameReply(frame);
    EXPECT_FALSE(within(frame, second)) << "two messages in one room";
    EXPECT_TRUE(second == copied);
    EXPECT_TRUE(*ChannelCodec::decodeReply(inPlace).value.value("bytes").asBytes() == frame)
        << "the second reply changed the first";
  }
  MessageRoom::offer(storage);
  MessageRoom::withdraw(storage);
  EXPECT_FALSE(within(frame, frameReply(frame))) << "withdrawn room was used";

  // Room on one side too small: copied, and the room stays on offer.
  for (const auto &[front, back] : {std::pair{2, 4096}, std::pair{4096, 8}}) {
    // Two bytes in front fall short of the 14 needed, and eight behind fall short of the 17.
    const auto [tightStorage, tight] = frameWithRoom(kFrame, front, back);
    MessageRoom::offer(tightStorage);
    const ByteBuffer reply = frameReply(tight);
    EXPECT_FALSE(within(tight, reply)) << front << " before, " << back << " after";
    EXPECT_TRUE(reply == copied);
    EXPECT_TRUE(MessageRoom::offered(tight));
    MessageRoom::withdraw(tightStorage);
  }
}

namespace {

ChannelValue randomValue(std::mt19937 &rng, int depth) {
  // Up to depth 4 lists and maps may be drawn; from 5 on only kinds 0 to 6 are, which ends the
  // recursion with at most five containers around a value.
  std::uniform_int_distribution<int> kind(0, depth > 4 ? 6 : 8);
  std::uniform_int_distribution<int> small(0, 6);
  switch (kind(rng)) {
    case 0: return {};
    case 1: return bool(rng() & 1);
    // Shifting by 0 to 63 bits spreads the magnitudes, so that short encodings turn up as well as
    // long ones.
    case 2: return static_cast<qint64>((quint64(rng()) << 32) | rng()) >> (rng() % 64);
    case 3: return std::bit_cast<double>((quint64(rng()) << 32) | rng());
    case 4: {
      QString s;
      // The range ends at U+301F, well below the surrogates, so any mix of these characters is
      // valid UTF-16.
      for (int k = small(rng); k > 0; --k) s += QChar(char16_t(0x20 + rng() % 0x3000));
      return s;
    }
    case 5: {
      QByteArray b;
      for (int k = small(rng) * 3; k > 0; --k) b += char(rng());
      return b;
    }
    case 6: return QStringLiteral("key%1").arg(rng() % 4);
    case 7: {
      ChannelValue::List list;
      for (int k = small(rng); k > 0; --k) list.append(randomValue(rng, depth + 1));
      return list;
    }
    default: {
      ChannelValue::Map map;
      for (int k = small(rng); k > 0; --k) map.insert(QStringLiteral("k%1").arg(rng() % 8), randomValue(rng, depth + 1));
      return map;
    }
  }
}

void mutate(std::mt19937 &rng, QByteArray &b) {
  const int edits = 1 + rng() % 4;
  for (int e = 0; e < edits; ++e) {
    // Index 0 stands in for an empty buffer, where the modulo would divide by zero. Truncating and
    // inserting work there; the cases that touch an existing byte check first.
    const qsizetype at = b.isEmpty() ? 0 : qsizetype(rng() % b.size());
    switch (rng() % 5) {
      case 0: if (!b.isEmpty()) b[at] = char(b[at] ^ (1 << (rng() % 8))); break;
      case 1: b.truncate(at); break;
      case 2: b.insert(at, char(rng())); break;
      case 3: if (!b.isEmpty()) b.remove(at, 1 + rng() % 3); break;
      default: if (!b.isEmpty()) b[at] = char(rng()); break;
    }
  }
}

// Decodes with all three entry points: each either succeeds with a value
// that encodes back to something that decodes the same, or throws
// ChannelCodecError. Anything else (another exception, a crash, a read out
// of bounds under the sanitizers) fails the test.
void decodeEverything(const QByteArray &bytes, int &accepted) {
  try {
    const ChannelValue v = ChannelCodec::decode(bytes);
    // Counts bare values only, not calls or replies; the final check of the random test relies on
    // it.
    ++accepted;
    EXPECT_EQ(ChannelCodec::decode(ChannelCodec::encode(v)), v) << bytes.toHex().toStdString();
  } catch (const ChannelCodecError &) {
  }
  try {
    const MethodCall c = ChannelCodec::decodeMethodCall(bytes);
    EXPECT_EQ(ChannelCodec::decodeMethodCall(ChannelCodec::encodeMethodCall(c)).arguments, c.arguments);
  } catch (const ChannelCodecError &) {
  }
  try {
    ChannelCodec::decodeReply(bytes);
  } catch (const ChannelCodecError &) {
  }
}

}  // namespace

TEST(ChannelCodec, RandomAndMutatedInputFailCleanly) {
  // A fixed seed makes the sequence the same on each run, so a failure can be repeated.
  std::mt19937 rng(20240611);
  int accepted = 0;
  for (int round = 0; round < 4000; ++round) {
    const ChannelValue v = randomValue(rng, 0);
    QByteArray bytes = ((round % 3 == 0)   ? ChannelCodec::encodeMethodCall({"m", v})
                        : (round % 3 == 1) ? ChannelCodec::encodeSuccessReply(v)
                                           : ChannelCodec::encode(v))
                           .toByteArray();
    // Only every third round holds a bare value; the others carry an envelope around `v`.
    if (round % 3 == 2) {
      EXPECT_EQ(ChannelCodec::decode(bytes), v);
    }
    mutate(rng, bytes);
    decodeEverything(bytes, accepted);

    QByteArray noise(rng() % 40, '\0');
    // About a third of the bytes are drawn from 0 to 9, the range of the value tags used above and
    // the unknown 09, so that noise often gets past its first byte.
    for (char &c : noise) c = char(rng() % 3 == 0 ? rng() % 10 : rng());
    decodeEverything(noise, accepted);
  }
  // The mutations must leave some inputs valid, or the success path is not
  // being exercised at all.
  EXPECT_GT(accepted, 100);
}
