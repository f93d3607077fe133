// The trace collector: reports dropped while it is disabled, reports of one
// packet merged into one entry in layer order, entries handed out once they
// are more than a second old (on a clock the test moves), the time text,
// and the entries the real bus layers make through it: one per frame, with
// exactly the frame's raw bytes, even when one read holds several frames.
#include "net/TraceCollector.h"

#include <gtest/gtest.h>

#include <sstream>

#include "net/BusMessageTables.h"
#include "net/DissectorEngine.h"
#include "net/TraceTextFile.h"
#include "net/protocol_layers.h"
#include "net/protocol_transports.h"
#include "support/packet_collector.h"

using namespace net;
using boost::posix_time::microseconds;
using boost::posix_time::milliseconds;
using boost::posix_time::seconds;

namespace {

class named_t : public dissector_t {
 public:
  explicit named_t(std::wstring name) : name_(std::move(name)) {}
  std::wstring name() const override { return name_; }

 private:
  std::wstring name_;
};

const named_t wire(L"wire"), middle(L"middle"), top(L"top");

// A collector on a clock the test moves by hand.
struct hub_fixture_t : ::testing::Test {
  trace_time_t now{boost::gregorian::date(2026, 3, 1), boost::posix_time::hours(10)};
  trace_hub_t hub{[this] { return now; }};

  hub_fixture_t() { hub.set_enabled(true); }

  std::vector<trace_entry_t> take_all_after(boost::posix_time::time_duration wait) {
    now += wait;
    std::vector<trace_entry_t> entries;
    trace_entry_t entry;
    while (hub.take_ripe(entry)) entries.push_back(entry);
    return entries;
  }
};

std::vector<std::wstring> layer_names(const trace_entry_t& entry) {
  std::vector<std::wstring> names;
  for (const auto& layer : entry.layers) names.push_back(layer.dissector->name());
  return names;
}

std::vector<std::uint8_t> bytes_of(const packet_t& packet) { return {packet.begin(), packet.end()}; }

}  // namespace

using VelmarTraceCollector = hub_fixture_t;

TEST_F(VelmarTraceCollector, DropsReportsWhileDisabled) {
  hub.set_enabled(false);
  packet_t packet{1, 2};
  hub.report(top, packet, nullptr, 1, 1);
  hub.set_enabled(true);
  EXPECT_TRUE(take_all_after(seconds(5)).empty());
}

TEST_F(VelmarTraceCollector, MergesReportsOfOnePacketInLayerOrder) {
  packet_t body{0x66, 0x00};
  packet_t copy{0x00};  // what the top layer hands on; takes the body's number
  hub.report(top, body, &copy, 1, 0);
  EXPECT_EQ(copy.sequence(), body.sequence());

  // The next layer down reports the packet that the top layer handed on: its
  // layer goes before the top one, with the longer of its two packets.
  packet_t frame{0x82, 0x66, 0x00, 0x83, 0x66};
  hub.report(middle, copy, &frame, 1, 0);
  // A report about a packet no layer handed on goes last; a report with a
  // session number sets the entry's session.
  packet_t same = body;
  hub.report(wire, same, nullptr, 1, 4);
  // Another packet: an entry of its own, which keeps session 0.
  packet_t other{0x21, 0x00};
  hub.report(wire, other, nullptr, 0, 0);

  auto entries = take_all_after(milliseconds(1100));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(layer_names(entries[0]), (std::vector<std::wstring>{L"middle", L"top", L"wire"}));
  EXPECT_EQ(bytes_of(entries[0].layers[0].packet), bytes_of(frame));
  EXPECT_EQ(bytes_of(entries[0].layers[1].packet), bytes_of(body));  // the packet when lower is not longer
  EXPECT_EQ(entries[0].direction, 1);
  EXPECT_EQ(entries[0].session, 4u);
  EXPECT_EQ(layer_names(entries[1]), std::vector<std::wstring>{L"wire"});
  EXPECT_EQ(entries[1].direction, 0);
  EXPECT_EQ(entries[1].session, 0u);
}

TEST_F(VelmarTraceCollector, HandsOutEntriesOnceMoreThanASecondOld) {
  const trace_time_t start = now;
  packet_t first{1}, second{2};
  hub.report(top, first, nullptr, 1, 1);
  now += milliseconds(500);
  hub.report(top, second, nullptr, 0, 1);

  EXPECT_TRUE(take_all_after(milliseconds(400)).empty());  // 0.9 s
  auto ripe = take_all_after(milliseconds(200));           // 1.1 s and 0.6 s
  ASSERT_EQ(ripe.size(), 1u);
  EXPECT_EQ(ripe[0].time, start);
  EXPECT_EQ(ripe[0].layers[0].packet[0], 1);
  EXPECT_TRUE(take_all_after(milliseconds(400)).empty());  // exactly 1 s is not more than a second
  auto later = take_all_after(microseconds(1));
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].layers[0].packet[0], 2);
}

TEST_F(VelmarTraceCollector, ClearDropsEveryPendingEntry) {
  packet_t a{1}, b{2};
  hub.report(top, a, nullptr, 1, 1);
  hub.report(top, b, nullptr, 1, 1);
  hub.clear();
  EXPECT_TRUE(take_all_after(seconds(2)).empty());
}

TEST_F(VelmarTraceCollector, EntriesOfTheRealBusLayers) {
  trace_sink_t* previous = set_trace_sink(&hub);
  auto tracer = std::make_shared<details::protocol_tracer_t>(details::bus_message_dissector());
  auto framing = std::make_shared<details::protocol_escaped_t>();
  auto stack = chain(tracer, framing);
  velmar_test::packet_collector_t line;
  stack->set_lower(line.channel());

  // Sent: the wire side first, the tracer's bus message last.
  stack->send(packet_t{0x66, 0x00});
  // Received: the tracer's bus message first, the frame's raw bytes last
  // (the stray byte before it belongs to no entry).
  stack->receive(packet_t{0x10, 0x82, 0x21, 0x00, 0x83, 0x21});
  set_trace_sink(previous);

  auto entries = take_all_after(seconds(2));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].direction, 1);
  EXPECT_EQ(entries[0].session, tracer->session());
  EXPECT_EQ(layer_names(entries[0]), (std::vector<std::wstring>{L"", L"Serial data"}));
  EXPECT_EQ(bytes_of(entries[0].layers[0].packet), (std::vector<std::uint8_t>{0x82, 0x66, 0x00, 0x83, 0x66}));
  EXPECT_EQ(bytes_of(entries[0].layers[1].packet), (std::vector<std::uint8_t>{0x66, 0x00}));
  EXPECT_EQ(entries[1].direction, 0);
  EXPECT_EQ(entries[1].session, tracer->session());
  EXPECT_EQ(layer_names(entries[1]), (std::vector<std::wstring>{L"Serial data", L""}));
  EXPECT_EQ(bytes_of(entries[1].layers[0].packet), (std::vector<std::uint8_t>{0x21, 0x00}));
  EXPECT_EQ(bytes_of(entries[1].layers[1].packet), (std::vector<std::uint8_t>{0x82, 0x21, 0x00, 0x83, 0x21}));
}

TEST_F(VelmarTraceCollector, CutNarrowsTheLayerThatHandedTheWholeOn) {
  packet_t whole{1, 2, 3, 4, 5, 6};
  hub.report(wire, whole, &whole, 0, 0);  // as the serial transport reports a read
  packet_t part{3, 4};
  hub.cut(whole, part);
  EXPECT_EQ(part.sequence(), whole.sequence());
  packet_t body{9};
  hub.report(middle, part, &body, 0, 0);
  // A cut of a packet that no entry holds only passes the sequence number on.
  packet_t other{7, 8}, other_part{8};
  hub.cut(other, other_part);
  EXPECT_EQ(other_part.sequence(), other.sequence());

  auto entries = take_all_after(seconds(2));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(layer_names(entries[0]), (std::vector<std::wstring>{L"middle", L"wire"}));
  EXPECT_EQ(bytes_of(entries[0].layers[0].packet), bytes_of(part));
  EXPECT_EQ(bytes_of(entries[0].layers[1].packet), bytes_of(part));
}

// Reads that hold several frames, text outside frames and frames split over
// reads, through the real bus layers under a stand-in for the serial
// transport: each frame is an entry whose head is exactly its raw bytes, and
// the saved trace, played back into a fresh framing layer, gives every frame
// once, in order.
TEST_F(VelmarTraceCollector, EachFrameOfAReadIsAnEntryWithItsOwnRawBytes) {
  using bytes_t = std::vector<std::uint8_t>;
  const bytes_t f1{0x82, 0x66, 0x03, 0x01, 0x02, 0x03, 0x83, 0x6F};
  const bytes_t f2{0x82, 0x21, 0x01, 0x1B, 0x83, 0x83, 0xA5};  // an escaped body byte
  const bytes_t f3{0x82, 0x23, 0x00, 0x83, 0x23};
  auto join = [](std::initializer_list<bytes_t> parts) {
    bytes_t all;
    for (const bytes_t& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const bytes_t text{'O', 'K', '\r', '\n'};
  using names_t = std::vector<std::wstring>;
  const names_t first{L"Serial data", L"", L"RS232"}, later{L"Serial data", L""};
  struct {
    const char* what;
    std::vector<bytes_t> reads;
    std::vector<bytes_t> heads;  // of the entries, in order
    std::vector<names_t> layers;
    std::size_t frames;
  } cases[] = {
      {"two frames", {join({f1, f2})}, {f1, f2}, {first, later}, 2},
      {"three frames", {join({f1, f2, f3})}, {f1, f2, f3}, {first, later, later}, 3},
      {"text, frames and a stray byte",
       {join({text, f1, f2, f3, {'x'}})},
       {text, f1, f2, f3},
       {{L"Logging data", L"RS232"}, later, later, later},
       3},
      // The first read's piece of the split frame stays an entry of its own;
      // played back, the whole frame that follows replaces it.
      {"a frame split over reads",
       {{0x82, 0x66, 0x03}, join({{0x01, 0x02, 0x03, 0x83, 0x6F}, f2})},
       {{0x82, 0x66, 0x03}, f1, f2},
       {{L"RS232"}, first, later},
       2},
  };
  for (const auto& c : cases) {
    hub.clear();
    trace_sink_t* previous = set_trace_sink(&hub);
    set_stack_dissectors(&details::bus_message_dissector(), &details::dissector_logger_t::instance());
    auto tracer = std::make_shared<details::protocol_tracer_t>(details::bus_message_dissector());
    auto stack = chain(tracer, std::make_shared<details::protocol_escaped_t>());
    velmar_test::packet_collector_t live;
    stack->set_upper(live.channel());
    for (const bytes_t& read : c.reads) {
      packet_t packet(read.data(), read.data() + read.size());
      trace_report(details::dissector_raw_t::rs232(), packet, &packet, 0, 0);
      stack->receive(packet);
    }
    set_stack_dissectors(nullptr, nullptr);
    set_trace_sink(previous);

    auto entries = take_all_after(seconds(2));
    std::vector<bytes_t> heads;
    std::vector<names_t> layers;
    for (const auto& entry : entries) {
      heads.push_back(bytes_of(entry.layers.back().packet));
      layers.push_back(layer_names(entry));
    }
    EXPECT_EQ(heads, c.heads) << c.what;
    EXPECT_EQ(layers, c.layers) << c.what;

    std::ostringstream saved;
    write_trace_entries(saved, entries);
    std::istringstream file(saved.str());
    details::protocol_escaped_t replay;
    velmar_test::packet_collector_t replayed;
    replay.set_upper(replayed.channel());
    for (const auto& record : details::read_trace_records(file)) {
      EXPECT_EQ(record.direction, 'r') << c.what;
      replay.receive(record.bytes);
    }
    EXPECT_EQ(replayed.packets(), live.packets()) << c.what;
    EXPECT_EQ(live.packets().size(), c.frames) << c.what;
  }
}

TEST(VelmarTraceCollectorInstance, InstallsItselfAndTheBusDissectors) {
  trace_hub_t& hub = trace_hub_t::instance();
  EXPECT_EQ(&hub, &trace_hub_t::instance());
  EXPECT_FALSE(hub.enabled());
  EXPECT_EQ(&frames_dissector(), &details::bus_message_dissector());
  EXPECT_EQ(&logging_dissector(), &details::dissector_logger_t::instance());
  EXPECT_EQ(set_trace_sink(nullptr), &hub);
}

TEST(VelmarTraceClock, TimeOfDayText) {
  const boost::gregorian::date day(2026, 3, 1);
  struct {
    boost::posix_time::time_duration time;
    std::wstring text;
  } cases[] = {
      {boost::posix_time::time_duration(10, 15, 2), L"10:15:02"},
      {boost::posix_time::time_duration(10, 15, 2) + microseconds(31250), L"10:15:02.031250"},
      {microseconds(1), L"00:00:00.000001"},
      {boost::posix_time::time_duration(23, 59, 59) + microseconds(999999), L"23:59:59.999999"},
  };
  for (const auto& c : cases) EXPECT_EQ(trace_time_text(trace_time_t(day, c.time)), c.text);

  trace_time_t a = hires_clock(), b = hires_clock();
  EXPECT_LE(a, b);
}
