// The input queue: 1-based ring indices, the byte count, and bytes held
// behind a full ring.
#include <random>

#include "tests/core/core_fixture.h"

namespace k21::core::testing {
namespace {

class QueueTest : public CoreTest {
 protected:
  void SetUp() override { openMainWindow(); }
};

TEST_F(QueueTest, IndicesWrapFromSlot1024ToSlot1) {
  st.qWrite = 1024;
  st.qRead = 1024;
  queue("xy");
  EXPECT_EQ(st.inputQueue[1024], 'x');
  EXPECT_EQ(st.inputQueue[1], 'y');
  EXPECT_EQ(st.qWrite, 2);
  EXPECT_EQ(nox.dequeueInput(), "x");
  EXPECT_EQ(st.qRead, 1);
  EXPECT_EQ(nox.dequeueInput(), "y");
  EXPECT_EQ(st.qRead, 2);
  EXPECT_EQ(nox.pendingBytes(), 0u);
}

TEST_F(QueueTest, EachByteIsCountedAndShownIncludingHeldOnes) {
  queue(std::string(1500, 'a'));
  EXPECT_EQ(st.totChars, 1500);
  EXPECT_EQ(main->totChars.text(), "1500");
  EXPECT_EQ(nox.heldBytes(), 1500u - 1023u);
}

// A producer far ahead of the consumer: the ring keeps 1023, the rest waits
// behind it, and every byte comes out once, in order.
TEST_F(QueueTest, BytesBeyond1023PendingAreHeldAndDrainedInOrder) {
  std::string sent;
  for (int i = 0; i < 3000; ++i) sent += static_cast<char>(1 + i % 250);
  queue(sent);
  EXPECT_EQ(nox.pendingBytes(), 3000u);
  EXPECT_EQ(nox.heldBytes(), 3000u - 1023u);
  EXPECT_EQ((st.qWrite - st.qRead + kQueueSize) % kQueueSize, 1023);

  std::string got;
  while (nox.pendingBytes() > 0) got += nox.dequeueInput();
  EXPECT_EQ(got, sent);
  EXPECT_EQ(nox.heldBytes(), 0u);
}

// Producer and consumer interleaved at random, checked against a plain
// first-in first-out model; bytes come one at a time or as one receive
// event's burst.
TEST_F(QueueTest, InterleavedQueueingAndDrainingKeepsOrderAcrossWrapsAndHolding) {
  std::mt19937 rng(21);
  std::deque<unsigned char> model;
  int next = 0;
  Long counted = 0;
  for (int round = 0; round < 400; ++round) {
    int in = static_cast<int>(rng() % 1500);
    std::string burst;
    for (int i = 0; i < in; ++i) {
      unsigned char b = static_cast<unsigned char>(next++ % 256);
      model.push_back(b);
      burst += static_cast<char>(b);
    }
    if (rng() % 2 == 0) {
      nox.queueInputs(burst);
    } else {
      for (unsigned char b : burst) nox.queueInput(b);
    }
    counted += in;
    ASSERT_EQ(st.totChars, counted);
    ASSERT_EQ(main->totChars.text(), std::to_string(counted));
    int outCount = static_cast<int>(rng() % 1500);
    for (int i = 0; i < outCount && !model.empty(); ++i) {
      ASSERT_EQ(static_cast<unsigned char>(nox.dequeueInput()[0]), model.front()) << "round " << round;
      model.pop_front();
    }
    ASSERT_EQ(nox.pendingBytes(), model.size());
    ASSERT_LE(nox.pendingBytes() - nox.heldBytes(), 1023u);
  }
}

TEST_F(QueueTest, EmptyingDropsHeldBytesAndResetsBothIndices) {
  queue(std::string(2000, 'q'));
  nox.emptyQueue();
  EXPECT_EQ(st.qRead, 1);
  EXPECT_EQ(st.qWrite, 1);
  EXPECT_EQ(nox.pendingBytes(), 0u);
  queue("z");
  EXPECT_EQ(nox.dequeueInput(), "z");
}

TEST_F(QueueTest, AQueueNeverEmptiedStartsAtSlot1) {
  CoreTest::st.qWrite = 0;
  CoreTest::st.qRead = 0;
  queue("k");
  EXPECT_EQ(st.inputQueue[1], 'k');
  EXPECT_EQ(nox.dequeueInput(), "k");
}

}  // namespace
}  // namespace k21::core::testing
