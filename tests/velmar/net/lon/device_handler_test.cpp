// The device handler: the search through the simulated adapter in its
// variants (domain switch, several devices, foreign devices, silence), the
// routing of the adapter's frames, and the errors a job turns into a state.
#include "net/lon/device_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "sim/bench.h"
#include "support/debug_capture.h"

using namespace net::lon;
using velmar_sim::bench_t;

namespace {

// std::count returns a signed number; the cast makes it comparable with the unsigned literals such
// as 2u without a sign warning.
std::size_t count_of(const std::vector<std::wstring>& texts, const std::wstring& text) {
  return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

// Takes the first byte of each frame body the adapter received, in order of arrival. An empty body
// would make at(0) throw and fail the test instead of being passed over.
std::vector<std::uint8_t> commands_sent(const velmar_sim::simulated_adapter_t& adapter) {
  std::vector<std::uint8_t> commands;
  for (const auto& body : adapter.received()) commands.push_back(body.at(0));
  return commands;
}

}  // namespace

TEST(LonDeviceHandler, TheSearchFindsTheOnePanelAndReadsIt) {
  velmar_test::debug_capture_t debug;
  bench_t bench;
  bench.search();
  // The whole list of states is compared, not just the last one, so a job that passed through a
  // second state would fail here.
  EXPECT_EQ(bench.ui.states(), std::vector<int>{device_ui_t::state_next});
  EXPECT_EQ(bench.ui.statuses(),
            (std::vector<std::wstring>{L"Searching system Vyr devices...", L"Found 1 devices",
                                       L"Reading current configuration"}));
  EXPECT_EQ(bench.handler->found(), 1);
  EXPECT_EQ(bench.handler->program_id(), L"Velm0100");
  const auto record = bench.handler->device_record();
  // The first eight bytes of the record are the program id and the next six the neuron id, so the
  // range 8 to 14 is compared with the id the simulated panel has by default.
  EXPECT_TRUE(
      std::equal(record.begin() + 8, record.begin() + 14, velmar_sim::panel_setup_t{}.neuron_id.begin()));
  EXPECT_EQ(debug.count(L"Found device Velm0100\n"), 1u);
  // Welcome request, node search, description and configuration requests.
  EXPECT_EQ(commands_sent(bench.adapter), (std::vector<std::uint8_t>{0x75, 0x66, 0x63, 0x63}));
  // These are the message codes carried by the two 0x63 requests above: the adapter sees the same
  // command byte twice, and only the code inside tells the two requests apart.
  EXPECT_EQ(bench.adapter.panel_state().messages, (std::vector<std::uint8_t>{0x80, 0x83}));
}

// The system searched first follows the domain byte in the adapter's welcome: 0x11 is Vyr and 0x22
// is Dalen. With a domain length of 0 there is nothing to follow and Dalen comes first. The panel
// is put in the other system in each case, so the first search has to come back empty.
TEST(LonDeviceHandler, AnEmptyDomainIsSearchedAgainInTheOtherSystem) {
  const struct {
    const char* what;
    std::uint8_t adapter_domain;
    std::uint8_t domain_length;
    std::uint8_t panel_domain;
    const wchar_t* first;
    const wchar_t* second;
  } cases[] = {
      {"adapter on Dalen, panel on Vyr", 0x22, 1, 0x11, L"Searching system Dalen devices...",
       L"Searching system Vyr devices..."},
      {"adapter on Vyr, panel on Dalen", 0x11, 1, 0x22, L"Searching system Vyr devices...",
       L"Searching system Dalen devices..."},
      {"welcome without a domain", 0x00, 0, 0x11, L"Searching system Dalen devices...",
       L"Searching system Vyr devices..."},
  };
  for (const auto& c : cases) {
    velmar_sim::adapter_setup_t adapter;
    adapter.domain = c.adapter_domain;
    adapter.domain_length = c.domain_length;
    velmar_sim::panel_setup_t panel;
    panel.domain = c.panel_domain;
    bench_t bench(adapter, panel);
    bench.search();
    EXPECT_EQ(bench.ui.state(), device_ui_t::state_next) << c.what << ": " << bench.ui.status();
    const auto statuses = bench.ui.statuses();
    // An ASSERT, because the two lines below index the list and must not run on a shorter one.
    ASSERT_GE(statuses.size(), 3u) << c.what;
    EXPECT_EQ(statuses[0], c.first) << c.what;
    EXPECT_EQ(statuses[1], c.second) << c.what;
    // The adapter itself must have been moved to the panel's domain; a change of the status text
    // alone would not pass.
    EXPECT_EQ(bench.adapter.domain(), c.panel_domain) << c.what;
    // Byte 13 of the welcome record is the first domain byte, after the length, eight id bytes,
    // three more bytes and the domain length. It has to follow the switch, or the handler would go
    // on with the domain it first read.
    EXPECT_EQ(bench.handler->welcome_record()[13], c.panel_domain) << c.what;
  }
}

TEST(LonDeviceHandler, OnlyASingleVelmDeviceMakesASuccessfulSearch) {
  // Same program id as the bench's own panel but another neuron id, so the two can only be told
  // apart by that id.
  const velmar_sim::bus_node_t other_velm{"Velm0100", {9, 9, 9, 9, 9, 9}, 0x11, 2, 7};
  const velmar_sim::bus_node_t foreign{"Brov0001", {8, 8, 8, 8, 8, 8}, 0x11, 2, 8};

  {  // a foreign device answers too: it counts as an answer, not as a device
    bench_t bench;
    bench.adapter.add_node(foreign);
    bench.search();
    EXPECT_EQ(bench.ui.state(), device_ui_t::state_next) << bench.ui.status();
    // The panel's reply and the foreign one each bring out the status line. The foreign reply
    // leaves the count at 1, so the same text appears twice.
    EXPECT_EQ(count_of(bench.ui.statuses(), L"Found 1 devices"), 2u);
    EXPECT_EQ(bench.handler->program_id(), L"Velm0100");
  }
  {  // two panels
    bench_t bench;
    bench.adapter.add_node(other_velm);
    bench.search();
    EXPECT_EQ(bench.ui.state(), device_ui_t::state_restart);
    EXPECT_EQ(bench.ui.status(), L"This procedure requires just one device connected");
    // With two devices found, neither may be sent a description or configuration request.
    EXPECT_TRUE(bench.adapter.panel_state().messages.empty());
  }
  {  // nothing in either system
    velmar_sim::panel_setup_t elsewhere;
    // 0x33 is the domain of neither system, so the panel stays silent in both searches. The
    // foreign node added below sits on 0x22 and answers only when Dalen is searched, which is
    // where the "Found 0 devices" lines come from.
    elsewhere.domain = 0x33;
    bench_t bench({}, elsewhere);
    bench.adapter.add_node({"Brov0001", {8, 8, 8, 8, 8, 8}, 0x22, 2, 8});
    bench.search();
    EXPECT_EQ(bench.ui.state(), device_ui_t::state_restart);
    EXPECT_EQ(bench.ui.status(),
              L"No device found. Check the cable to the panel and that the panel is powered, then click "
              L"Restart.");
    // Each system is searched again before no device is said.
    EXPECT_EQ(count_of(bench.ui.statuses(), L"Found 0 devices"), 3u);
    EXPECT_EQ(count_of(bench.ui.statuses(), L"Searching system Vyr devices..."), 3u);
  }
}

TEST(LonDeviceHandler, JobErrorsEndInTheRestartStateWithTheirText) {
  // Handed to the bench as the reply wait, in place of the default, for the case in which the
  // welcome never comes.
  const auto wait = std::chrono::milliseconds(1000);
  {
    velmar_sim::adapter_setup_t mute;
    mute.answer_welcome = false;
    bench_t bench(mute, {}, wait);
    bench.search();
    // The job goes straight to the restart state; no other state may be shown before it.
    EXPECT_EQ(bench.ui.states(), std::vector<int>{device_ui_t::state_restart});
    // What was not answered, on which port, and what to check: the port
    // wherever the text names it.
    const std::wstring port = bench.adapter.port_name();
    EXPECT_EQ(bench.ui.status(), L"Welcome timeout: the serial interface adapter on " + port +
                                     L" did not answer the Welcome request. Check the cable to the adapter, "
                                     L"that " +
                                     port +
                                     L" is the adapter's port, and that the adapter and the panel are "
                                     L"powered.");
  }
  {
    velmar_sim::adapter_setup_t endless;
    // The panel is there and the welcome is answered, but the adapter never reports the end of the
    // search. A found device must not be enough to finish the job.
    endless.end_searches = false;
    bench_t bench(endless, {}, std::chrono::milliseconds(100));
    bench.search();
    EXPECT_EQ(bench.ui.state(), device_ui_t::state_restart);
    EXPECT_EQ(
        bench.ui.status(),
        L"Discovery timeout: the serial interface adapter did not end the search for devices. Check the "
        L"cable to the adapter and that it is powered, then click Restart.");
  }
  {
    velmar_sim::panel_setup_t unlisted;
    // The program id starts with Velm, so the device passes as one of the family and is counted.
    // It is refused later, because the bench's device list has no entry for its type.
    unlisted.program_id = "Velm7700";
    bench_t bench({}, unlisted);
    bench.search();
    EXPECT_EQ(bench.ui.state(), device_ui_t::state_restart);
    EXPECT_EQ(bench.ui.status(), L"Cannot upgrade devices of type <Velm7700>");
  }
  {
    bench_t bench;
    // The job is called directly because bench.search() would use the simulated adapter's port.
    // The path lies in the scratch folder, where nothing has that name.
    bench.handler->search_job(bench.folder.wpath() + L"/no-such-port");
    EXPECT_EQ(bench.ui.state(), device_ui_t::state_restart);
    // rfind with position 0 tests for a prefix; what follows the fixed words is left open.
    EXPECT_EQ(bench.ui.status().rfind(L"Cannot open COM port.", 0), 0u) << bench.ui.status();
  }
}

// No port is opened here: frames are handed to on_packet as if they had just arrived, and the read
// calls then take what was queued. The Find reply comes first because it sets the neuron id, 1 to
// 6, that later replies are matched against.
TEST(LonDeviceHandler, RepliesAreTakenOnlyFromTheDeviceFound) {
  velmar_sim::recording_ui_t ui;
  const device_list_t list;
  // The last argument is the reply wait. Both reads of an empty queue below run it out in full, so
  // it is kept short.
  device_handler_t handler(ui, list, L"", std::chrono::milliseconds(200));
  handler.on_packet(
      net::packet_t{0x66, 17, 'V', 'e', 'l', 'm', '0', '1', '0', '0', 1, 2, 3, 4, 5, 6, 4, 3, 9});
  ASSERT_EQ(handler.found(), 1);

  // Update code: 3 header bytes, message code, source id, data; queued as
  // the message code and the data.
  handler.on_packet(net::packet_t{0x75, 13, 1, 0, 1, 0x82, 9, 9, 9, 9, 9, 9, 'x', 0});
  handler.on_packet(net::packet_t{0x75, 13, 1, 0, 1, 0x82, 1, 2, 3, 4, 5, 6, 'A', 0});
  // The foreign frame was delivered first, so had it been queued this read would have returned
  // 'x'. Getting 'A' shows it was dropped.
  EXPECT_EQ(handler.read_device_message(), (net::packet_t{0x82, 'A', 0}));
  // The queue is empty now. A second message here would be the foreign one, queued out of order.
  EXPECT_THROW(handler.read_device_message(), std::runtime_error);

  // Explicit code: source id, status, response code; queued from the status.
  handler.on_packet(net::packet_t{0x65, 8, 9, 9, 9, 9, 9, 9, 1, 0x2E});
  handler.on_packet(net::packet_t{0x65, 8, 1, 2, 3, 4, 5, 6, 1, 0x2E});
  EXPECT_EQ(handler.read_explicit_reply(), (net::packet_t{1, 0x2E}));
  // Written as try and catch rather than EXPECT_THROW because the text of the error is checked
  // too.
  try {
    handler.read_explicit_reply();
    ADD_FAILURE() << "a foreign reply was taken";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Read timed out");
  }
}

// The frame announces a domain of 9 bytes, 0x11 and 2 to 9. The record has room for six, so the
// length byte is rewritten from 9 to 6 and the bytes 7, 8 and 9 are left out. A length kept at 9
// would point past the end of the record.
TEST(LonDeviceHandler, AWelcomeIsKeptWithItsDomainCappedAtSixBytes) {
  velmar_sim::recording_ui_t ui;
  const device_list_t list;
  device_handler_t handler(ui, list);
  handler.on_packet(net::packet_t{0x23, 22, 'Q',  'u', 'o', 'r', 'i', 'n', '0', '1', 1, 5,
                                  126,  9,  0x11, 2,   3,   4,   5,   6,   7,   8,   9});
  // The record begins at the frame's second byte: the command byte 0x23 is not kept.
  const device_handler_t::welcome_record_t expected{22, 'Q', 'u', 'o',  'r', 'i', 'n', '0', '1', 1,
                                                    5,  126, 6,   0x11, 2,   3,   4,   5,   6};
  EXPECT_EQ(handler.welcome_record(), expected);
  // A welcome comes from the adapter, so it must neither count as a device nor show a status.
  EXPECT_EQ(handler.found(), 0);
  EXPECT_TRUE(ui.statuses().empty());
}

// The replies are fed in by hand, so the count can be followed after each one. Devices are told
// apart by neuron id, not by the number of replies.
TEST(LonDeviceHandler, AFindReplyCountsOnceAndOnlyWhenWhole) {
  velmar_sim::recording_ui_t ui;
  const device_list_t list;
  device_handler_t handler(ui, list);
  const net::packet_t reply{0x66, 17, 'V', 'e', 'l', 'm', '0', '1', '0', '0', 1, 2, 3, 4, 5, 6, 4, 3, 9};
  // Cut short, it names no device.
  handler.on_packet(net::packet_t(reply.begin(), reply.begin() + 12));
  EXPECT_EQ(handler.found(), 0);
  // Repeated on the line, it is still one device.
  handler.on_packet(reply);
  handler.on_packet(reply);
  EXPECT_EQ(handler.found(), 1);
  EXPECT_EQ(ui.status(), L"Found 1 devices");
  // Another panel is a second device.
  net::packet_t other = reply;
  // Byte 15 is the last of the six neuron id bytes, after the command, the length and eight
  // program id bytes. Changing it from 6 to 7 leaves the program id as it was, so the id alone
  // makes this a second device.
  other[15] = 7;
  handler.on_packet(other);
  EXPECT_EQ(handler.found(), 2);
}
