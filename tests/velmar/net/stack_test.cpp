// The assembled bus stack: consumers sharing it, the way packets travel
// through its layers and are reported, and the ownership between layers.
#include "net/stack.h"

#include <gtest/gtest.h>

#include "net/protocol_layers.h"
#include "support/packet_collector.h"
#include "support/trace_recorder.h"

using namespace net;
using velmar_test::bytes_t;

namespace {

// A transport that keeps what is sent to it; received bytes are injected
// through the stack's receive.
class fake_transport_t : public details::protocol_base_t {
 public:
  void send(const packet_t& packet) override { sent.push_back(velmar_test::bytes_of(packet)); }
  std::vector<bytes_t> sent;
};

// A consumer that notes its name in a shared log for each packet.
class named_consumer_t : public channel_t {
 public:
  named_consumer_t(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void deliver(const packet_t& packet) override {
    log_.push_back(name_ + ":" + std::to_string(packet.size()));
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

}  // namespace

TEST(VelmarStack, ConsumersShareTheStackInTheOrderAdded) {
  auto transport = std::make_shared<fake_transport_t>();
  auto stack = assemble_stack(transport);
  std::vector<std::string> log;
  stack->set_upper(std::make_unique<named_consumer_t>(log, "first"));
  stack->set_upper(std::make_unique<named_consumer_t>(log, "second"));

  stack->receive(packet_t{0x82, 0x23, 0x01, 0x07, 0x83, 0x2B, 0x82, 0x21, 0x00, 0x83, 0x21});
  EXPECT_EQ(log, (std::vector<std::string>{"first:3", "second:3", "first:2", "second:2"}));

  stack->send(packet_t{0x75, 0x01, 0x02});
  ASSERT_EQ(transport->sent.size(), 1u);
  EXPECT_EQ(transport->sent[0], (bytes_t{0x82, 0x75, 0x01, 0x02, 0x83, 0x78}));
}

TEST(VelmarStack, ReportsOfOnePacketShareItsSequenceNumber) {
  velmar_test::trace_recorder_t trace;
  auto transport = std::make_shared<fake_transport_t>();
  auto stack = assemble_stack(transport);
  velmar_test::packet_collector_t consumer;
  stack->set_upper(consumer.channel());

  stack->send(packet_t{0x66, 0x00});
  stack->receive(packet_t{0x82, 0x21, 0x00, 0x83, 0x21});

  auto reports = trace.reports();
  ASSERT_EQ(reports.size(), 4u);
  // Sent: tracer first (the bus message), then the framing layer.
  EXPECT_EQ(reports[0].dissector, L"Serial data");
  EXPECT_EQ(reports[0].direction, 1);
  EXPECT_GT(reports[0].session, 0u);
  EXPECT_EQ(reports[1].dissector, L"");
  EXPECT_EQ(reports[1].lower, transport->sent.at(0));
  EXPECT_EQ(reports[0].sequence, reports[1].sequence);
  // Received: the framing layer (raw bytes) first, then the tracer.
  EXPECT_EQ(reports[2].dissector, L"");
  EXPECT_EQ(reports[2].packet, (bytes_t{0x82, 0x21, 0x00, 0x83, 0x21}));
  EXPECT_EQ(reports[3].dissector, L"Serial data");
  EXPECT_EQ(reports[3].packet, (bytes_t{0x21, 0x00}));
  EXPECT_EQ(reports[3].direction, 0);
  EXPECT_EQ(reports[3].session, reports[0].session);
  EXPECT_EQ(reports[2].sequence, reports[3].sequence);
  EXPECT_NE(reports[0].sequence, reports[2].sequence);

  // Every stack has a session of its own.
  velmar_test::trace_recorder_t second_trace;
  auto other = assemble_stack(std::make_shared<fake_transport_t>());
  other->send(packet_t{0x01});
  EXPECT_EQ(second_trace.reports_of(L"Serial data").at(0).session, reports[0].session + 1);
}

TEST(VelmarStack, ReleasingTheTopReleasesEveryLayerAndNothingRunsUpward) {
  auto transport = std::make_shared<fake_transport_t>();
  std::weak_ptr<protocol_t> weak_transport = transport;
  velmar_test::packet_collector_t consumer;
  auto stack = assemble_stack(transport);
  stack->set_upper(consumer.channel());

  // The transport held elsewhere outlives the stack above it; what it
  // receives then goes nowhere.
  stack.reset();
  transport->receive(packet_t{0x82, 0x21, 0x00, 0x83, 0x21});
  EXPECT_TRUE(consumer.packets().empty());
  transport.reset();
  EXPECT_TRUE(weak_transport.expired());
}

TEST(VelmarStack, ChainForwardsEachOperationToItsHalf) {
  auto upper = std::make_shared<details::protocol_tracer_t>(details::dissector_null_t::instance());
  auto lower = std::make_shared<fake_transport_t>();
  auto joined = chain(upper, lower);
  velmar_test::packet_collector_t consumer;
  joined->set_upper(consumer.channel());  // lands on the upper half
  joined->send(packet_t{1, 2});           // enters the upper half, reaches the lower
  joined->receive(packet_t{3});           // enters the lower half, climbs to the consumer
  EXPECT_EQ(lower->sent, (std::vector<bytes_t>{{1, 2}}));
  EXPECT_EQ(consumer.packets(), (std::vector<bytes_t>{{3}}));
}
