// Packets, packet streams and the timed queue.
#include "net/packet.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace net;

// Checks the byte container, the streams that write and read typed fields over it, and the queue
// that hands packets between threads. A packet's bytes, capacity and sequence number are tested
// first, then fields written by an output stream are read back through an input stream built from
// it. The queue tests end where the two meet: an input stream built from a queue takes its packet
// from there, or throws when the wait runs out.
TEST(VelmarPacket, GrowsPastTheInlineAreaKeepingItsBytes) {
  packet_t packet;
  for (int i = 0; i < 128; ++i) packet.push_back(static_cast<std::uint8_t>(i));
  EXPECT_EQ(packet.capacity(), 128u);
  packet.push_back(128);
  EXPECT_EQ(packet.capacity(), 256u);
  ASSERT_EQ(packet.size(), 129u);
  for (int i = 0; i < 129; ++i) EXPECT_EQ(packet[i], i);
  // An explicit reserve gives exactly the size asked for, not a doubled one, and a smaller request
  // later leaves the capacity alone.
  packet.reserve(1000);
  EXPECT_EQ(packet.capacity(), 1000u);
  packet.reserve(10);
  EXPECT_EQ(packet.capacity(), 1000u);
}

TEST(VelmarPacket, SequenceNumbersFollowCopiesAndGrowForNewPackets) {
  packet_t first{1, 2, 3};
  packet_t copy = first;
  EXPECT_EQ(copy.sequence(), first.sequence());
  EXPECT_TRUE(copy == first);
  packet_t later;
  EXPECT_GT(later.sequence(), first.sequence());
  // Assignment takes over the source's number too, replacing the higher one that later was given
  // when it was made.
  later = first;
  EXPECT_EQ(later.sequence(), first.sequence());
  packet_t zeros = packet_t::zeros(200);
  EXPECT_GT(zeros.sequence(), first.sequence());
  EXPECT_EQ(zeros.size(), 200u);
  EXPECT_EQ(zeros[199], 0);
  int before = first.sequence();
  first.renumber();
  EXPECT_GT(first.sequence(), before);
}

TEST(VelmarPacket, AppendInsertAndTail) {
  packet_t packet{1, 2, 3};
  const std::uint8_t more[] = {4, 5};
  packet.append(more, more + 2);
  packet.insert(1, more, more + 2);
  EXPECT_TRUE(packet == (packet_t{1, 4, 5, 2, 3, 4, 5}));
  packet.insert(packet.size(), more, more + 1);
  EXPECT_TRUE(packet == (packet_t{1, 4, 5, 2, 3, 4, 5, 4}));
  // The argument is a start offset, not a length: of eight bytes, tail(5) leaves those at 5, 6 and
  // 7. An offset past the end gives an empty packet.
  EXPECT_TRUE(packet.tail(5) == (packet_t{4, 5, 4}));
  EXPECT_TRUE(packet.tail(100).empty());
  // Appending and inserting a packet's own bytes, across a reallocation.
  packet_t big;
  for (int i = 0; i < 100; ++i) big.push_back(static_cast<std::uint8_t>(i));
  big.append(big.begin(), big.end());
  ASSERT_EQ(big.size(), 200u);
  EXPECT_EQ(big[150], 50);
  // The source range holds 10 to 99 and then 0 to 9, so the old first byte, 0, moves to index 100.
  big.insert(0, big.begin() + 10, big.begin() + 110);
  ASSERT_EQ(big.size(), 300u);
  EXPECT_EQ(big[0], 10);
  EXPECT_EQ(big[100], 0);
}

TEST(VelmarPacketStreams, WriteAndReadFields) {
  packet_ostream_t out;
  out << std::uint8_t{0x75} << std::uint16_t{0x1234} << "Velm" << packet_t{9, 8};
  // Integers go out high byte first, text gets a closing zero, and a packet is added bare, with no
  // length.
  EXPECT_TRUE(out == (packet_t{0x75, 0x12, 0x34, 'V', 'e', 'l', 'm', 0, 9, 8}));

  packet_istream_t in(out);
  EXPECT_EQ(in.sequence(), out.sequence());
  std::uint8_t code;
  std::uint16_t value;
  std::string text;
  in >> code >> value >> text;
  EXPECT_EQ(code, 0x75);
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(text, "Velm");
  EXPECT_EQ(in.remaining(), 2u);
}

TEST(VelmarPacketStreams, ReadsPastTheEndYieldZero) {
  packet_istream_t one(packet_t{0x12});
  std::uint16_t value = 0xFFFF;
  one >> value;
  // The one byte present becomes the high half and the missing low half reads as zero.
  EXPECT_EQ(value, 0x1200);
  std::uint8_t byte = 7;
  one >> byte;
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(one.position(), 1u);

  packet_istream_t unterminated(packet_t{'a', 'b'});
  std::string text = "old";
  unterminated >> text;
  EXPECT_EQ(text, "ab");
  unterminated >> text;
  EXPECT_EQ(text, "");
}

TEST(VelmarTimedQueue, PopWaitsForAPushAndGivesUpWhenNoneComes) {
  timed_queue_t<int> empty(std::chrono::milliseconds(0));
  int value = -1;
  EXPECT_FALSE(empty.pop(value));
  EXPECT_EQ(empty.wait_time(), std::chrono::milliseconds(0));
  EXPECT_EQ(timed_queue_t<int>().wait_time(), std::chrono::milliseconds(5000));

  timed_queue_t<packet_t> queue;  // the default 5000 ms wait
  // The push may come before or after the pop starts; the long default wait covers both orders.
  std::thread producer([&] { queue.push(packet_t{1, 2}); });
  packet_t got;
  EXPECT_TRUE(queue.pop(got));
  EXPECT_TRUE(got == (packet_t{1, 2}));
  producer.join();

  queue.push(packet_t{3});
  queue.push(packet_t{4});
  packet_istream_t first(queue);
  packet_istream_t second(queue);
  EXPECT_EQ(first[0], 3);
  EXPECT_EQ(second[0], 4);
}

TEST(VelmarTimedQueue, AStreamFromAnEmptyQueueTimesOut) {
  timed_queue_t<packet_t> queue(std::chrono::milliseconds(0));
  try {
    packet_istream_t in(queue);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Read timed out");
  }
}
