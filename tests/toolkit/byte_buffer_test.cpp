#include "toolkit/channel/byte_buffer.h"
#include "toolkit/channel/channel_codec.h"
#include "toolkit/channel/message_room.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

using namespace frambo;

namespace {

// Storage of its own whose release counts, and scribbles over the bytes
// as an unmapped segment would be gone: a share read after the release
// shows it.
struct CountedStorage {
  explicit CountedStorage(qsizetype n) : bytes(size_t(n)) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 31 + i / 251) & 0xff);
    pattern = QByteArray(bytes.data(), n);
  }
  ByteBuffer buffer() {
    return ByteBuffer::adopt(bytes.data(), qsizetype(bytes.size()), [this] {
      ++releases;
      std::memset(bytes.data(), 0xee, bytes.size());
    });
  }
  std::vector<char> bytes;
  QByteArray pattern;
  std::atomic<int> releases{0};
};

}  // namespace

// Every copy and slice shares the storage, through a channel value too,
// and the release runs once, as the last of them goes; a QByteArray view
// shows the storage's own bytes, holds nothing, and toByteArray() is a
// copy that outlives the storage.
TEST(ByteBuffer, TheReleaseRunsOnceWhenTheLastShareGoes) {
  CountedStorage s(100'000);
  ByteBuffer whole = s.buffer();
  EXPECT_FALSE(whole.isShared());
  const QByteArray view = whole.view();
  EXPECT_EQ(view.constData(), s.bytes.data()) << "the view is a copy";
  EXPECT_EQ(view, s.pattern);

  std::optional<ChannelValue> value = ChannelValue::Map{{"bytes", whole.sliced(10, 5000)}};
  EXPECT_TRUE(whole.isShared());
  const QByteArray *inValue = value->value("bytes").asBytes();
  ASSERT_NE(inValue, nullptr);
  EXPECT_EQ(inValue->constData(), s.bytes.data() + 10);
  EXPECT_EQ(*inValue, s.pattern.mid(10, 5000));
  const QByteArray kept = value->value("bytes").asBuffer()->toByteArray();
  ByteBuffer copied = *value->value("bytes").asBuffer();

  whole = ByteBuffer();
  value.reset();
  EXPECT_EQ(s.releases, 0) << "released while a share lived";
  EXPECT_FALSE(copied.isShared());
  EXPECT_EQ(copied.view(), s.pattern.mid(10, 5000));
  copied = ByteBuffer();
  EXPECT_EQ(s.releases, 1);
  EXPECT_EQ(kept, s.pattern.mid(10, 5000)) << "the kept copy pointed into the storage";
}

// The last share may go on any thread: the release still runs once.
TEST(ByteBuffer, SharesDroppedOnSeveralThreadsReleaseOnce) {
  for (int round = 0; round < 50; ++round) {
    CountedStorage s(64);
    std::vector<std::thread> threads;
    {
      const ByteBuffer whole = s.buffer();
      for (int t = 0; t < 4; ++t) {
        threads.emplace_back([share = whole.sliced(t, 8)]() mutable {
          for (int k = 0; k < 100; ++k) ByteBuffer(share).sliced(1, 2);
          share = ByteBuffer();
        });
      }
    }
    for (std::thread &t : threads) t.join();
    ASSERT_EQ(s.releases, 1) << "round " << round;
  }
}

// A Qt array is shared, not copied, and its slices keep it after the array
// itself and the buffer around it are gone.
TEST(ByteBuffer, SlicesOfAQtArrayKeepIt) {
  QByteArray array(100'000, Qt::Uninitialized);
  for (qsizetype i = 0; i < array.size(); ++i) array[i] = char(i * 7);
  const QByteArray expected = array.mid(500, 70'000);
  ByteBuffer whole = array;
  EXPECT_EQ(whole.constData(), array.constData());
  EXPECT_EQ(whole.toByteArray().constData(), array.constData()) << "a whole Qt array is handed back, not copied";
  const ByteBuffer slice = whole.sliced(500, 70'000);
  EXPECT_EQ(slice.constData(), array.constData() + 500);
  array = QByteArray();
  EXPECT_TRUE(whole.isShared()) << "the slice holds the array";
  whole = ByteBuffer();
  EXPECT_EQ(slice.view(), expected);
}

// A frame crossing in place: the message built around it and the value
// decoded from the message are shares of the frame's storage, which goes
// only with the last of them; offering the room holds no share.
TEST(ByteBuffer, AMessageBuiltAroundAFrameKeepsItsStorage) {
  constexpr qsizetype kFront = 4096, kFrame = 9 << 20, kBack = 4096;
  CountedStorage s(kFront + kFrame + kBack);
  std::optional<ChannelReply> reply;
  {
    const ByteBuffer storage = s.buffer();
    ByteBuffer frame = storage.sliced(kFront, kFrame);
    MessageRoom::offer(storage);
    const ByteBuffer message = ChannelCodec::encodeSuccessReply(ChannelValue::Map{{"bytes", frame}, {"width", 3}});
    EXPECT_GE(message.constData(), s.bytes.data());
    EXPECT_LE(message.constData() + message.size(), s.bytes.data() + s.bytes.size()) << "copied out of the storage";
    frame = ByteBuffer();
    MessageRoom::withdraw(storage);
    reply = ChannelCodec::decodeReply(message);
  }
  EXPECT_EQ(s.releases, 0) << "released under the decoded reply";
  const QByteArray *pixels = reply->value.value("bytes").asBytes();
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels->constData(), s.bytes.data() + kFront);
  EXPECT_TRUE(*pixels == s.pattern.mid(kFront, kFrame));
  reply.reset();
  EXPECT_EQ(s.releases, 1);

  CountedStorage lone(kFront + kFrame + kBack);
  const ByteBuffer storage = lone.buffer();
  MessageRoom::offer(storage);
  EXPECT_FALSE(storage.isShared()) << "the room holds a share";
  MessageRoom::withdraw(storage);
}
