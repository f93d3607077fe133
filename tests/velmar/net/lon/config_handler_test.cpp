// Configuration handlers: the factory and the choice by the device list, and
// reading and writing the configuration of both panel models through the
// simulated adapter.
#include "net/lon/config_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "net/lon/device_handler.h"
#include "sim/bench.h"
#include "sim/upgrade_rig.h"

using namespace net::lon;
using velmar_sim::bench_t;

namespace {

// A device handler whose search found a device with this program id.
struct found_device_t {
  // Feeds the handler one search reply, so it already knows a device when the test starts. The
  // second byte, 17, counts what follows it: 8 bytes of program id and the 9 bytes of the last
  // loop. Change either part and this number has to change with it.
  explicit found_device_t(const device_list_t& list, const std::string& program_id) : handler(ui, list) {
    net::packet_t reply{0x66, 17};
    // The id always fills eight bytes: a shorter one is padded with zeros, a longer one is cut.
    for (std::size_t i = 0; i < 8; ++i) reply.push_back(i < program_id.size() ? program_id[i] : 0);
    for (std::uint8_t byte : {1, 2, 3, 4, 5, 6, 4, 3, 9}) reply.push_back(byte);
    handler.on_packet(reply);
  }
  // Must stay declared before handler: members are built in declaration order, and handler is
  // constructed from ui.
  velmar_sim::recording_ui_t ui;
  device_handler_t handler;
};

// Turns a thrown runtime_error into its text so that a test can compare it. An action that throws
// nothing gives an empty string; an exception of another type passes through to the test.
std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

}  // namespace

TEST(LonConfigHandler, TheFactoryMakesTheHandlerNamedByTheFourthField) {
  const device_info_t record{"Velm01", "velm01.hex", "Velmar display", ""};
  // Each call changes a fresh copy of the record, so the handlers differ only in the fourth field.
  auto with_kind = [&](const char* kind) {
    device_info_t r = record;
    r.handler = kind;
    return make_config_handler(r);
  };
  EXPECT_NE(dynamic_cast<config_handler_velmar_t*>(with_kind("Velmar").get()), nullptr);
  EXPECT_NE(dynamic_cast<config_handler_velmaro_t*>(with_kind("Velmaro").get()), nullptr);
  // NONE is a known kind: it gives a real handler, but not one of the panel handlers, and its name
  // comes from the record's first field. An unknown kind gives a null pointer instead.
  auto none = with_kind("NONE");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(dynamic_cast<config_handler_panel_t*>(none.get()), nullptr);
  EXPECT_EQ(none->name(), L"Velm01");
  EXPECT_EQ(none->record(), (device_info_t{"Velm01", "velm01.hex", "Velmar display", "NONE"}));
  EXPECT_EQ(with_kind("velmar"), nullptr);  // compared exactly
  EXPECT_EQ(with_kind(""), nullptr);
}

TEST(LonConfigHandler, TheFirstRecordWhoseFieldBeginsTheProgramIdIsChosen) {
  const device_list_t list{
      {"Velm01234", "long.hex", "Never: longer than a program id", "Velmar"},
      {"Velm0", "first.hex", "First match", "Velmaro"},
      {"Velm01", "second.hex", "Second match", "Velmar"},
      {"Velm9", "odd.hex", "Unknown kind", "Odd"},
  };
  found_device_t velm0100(list, "Velm0100");
  // Velm0100 begins with both Velm0 and Velm01. The earlier record wins although the later one
  // matches more characters, so the order of the list matters. Velm01234 has nine characters and
  // cannot begin an id of eight.
  choose_config_handler(velm0100.handler);
  EXPECT_EQ(velm0100.handler.config_handler()->record().type, "First match");
  EXPECT_EQ(velm0100.handler.device_type(), L"First match");

  found_device_t unknown(list, "Velm7000");
  // No field begins Velm7000. The choice throws and leaves the handler without a configuration
  // handler, and name and type both read Unknown.
  EXPECT_EQ(error_of([&] { choose_config_handler(unknown.handler); }),
            "Cannot upgrade devices of type <Velm7000>");
  EXPECT_EQ(unknown.handler.config_handler(), nullptr);
  EXPECT_EQ(unknown.handler.device_name(), L"Unknown");
  EXPECT_EQ(unknown.handler.device_type(), L"Unknown");

  // A record that names no known handler is an error of the list.
  found_device_t odd(list, "Velm9000");
  // Velm9 does begin this id, so the search of the list succeeds and the kind Odd is what fails.
  // The message is the same as for an id with no record.
  EXPECT_EQ(error_of([&] { choose_config_handler(odd.handler); }),
            "Cannot upgrade devices of type <Velm9000>");
}

namespace {

// Writes the configuration the handler holds back to the panel, on a new
// connection, and waits until the panel has taken it.
void write_back(bench_t& bench) {
  auto stack = bench.handler->connect(bench.adapter.port_name());
  device_address_t address;
  const auto record = bench.handler->device_record();
  // std::copy does not grow its target, so address.record must already have room for the whole
  // device record.
  std::copy(record.begin(), record.end(), address.record.begin());
  address.stack = stack;
  // The configuration handler is used without a null check, and what it writes is what it holds. A
  // search must have chosen it and read a configuration before this function is called.
  bench.handler->config_handler()->write(address, *bench.handler);
  stack.reset();
  bench.adapter.settle();
}

}  // namespace

TEST(LonConfigHandler, BothModelsAreReadBySearchAndWrittenBackUnchanged) {
  using velmar_sim::panel_model_e;
  const struct {
    panel_model_e model;
    const char* program_id;
    const char* description;
    const wchar_t* type;
    std::uint8_t domain;  // the domain byte of the Update Domain message
    // The write's messages: the mark and its read-back, the records, the
    // description last.
    std::vector<std::uint8_t> messages;
  } cases[] = {
      {panel_model_e::velmar,
       "Velm0100",
       "Entrance A",
       L"Velmar display",
       0x11,
       {0x81, 0x80, 0x90, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x81}},
      // An empty description gives an empty name.
      {panel_model_e::velmaro, "Velm0200", "", L"Velmaro display", 0x22, {0x81, 0x80, 0xE0, 0x81}},
  };
  for (const auto& c : cases) {
    velmar_sim::panel_setup_t setup;
    setup.model = c.model;
    setup.program_id = c.program_id;
    setup.config = velmar_sim::sample_config(c.model);
    setup.config.description = c.description;
    bench_t bench({}, setup);
    bench.search();
    // An ASSERT, because the lines below use the configuration handler, which a failed search may
    // not have set.
    ASSERT_EQ(bench.ui.state(), device_ui_t::state_next) << c.program_id << ": " << bench.ui.status();
    EXPECT_EQ(bench.handler->device_name(), velmar_sim::wide(c.description));
    EXPECT_EQ(bench.handler->device_type(), c.type);
    auto handler = bench.handler->config_handler();
    ASSERT_TRUE(handler->has_configuration()) << c.program_id;
    EXPECT_EQ(handler->configuration(), velmar_sim::held_configuration(setup.config, c.model))
        << c.program_id;

    // Write it back to the panel after it lost it.
    bench.adapter.change_panel([](velmar_sim::simulated_panel_t& panel) {
      // Without this step the comparison after the write would pass even if nothing had been
      // written, since the panel would still hold its first configuration.
      panel.on_explicit_message(0x6C, {0x03, 0x03});  // applicationless: configuration gone
    });
    write_back(bench);
    const velmar_sim::panel_state_t panel = bench.adapter.panel_state();
    EXPECT_EQ(panel.config, setup.config) << c.program_id;
    EXPECT_EQ(panel.domain, c.domain) << c.program_id;
    EXPECT_EQ(panel.subnet, setup.subnet) << c.program_id;
    EXPECT_EQ(panel.node, setup.node) << c.program_id;
    // Only the tail is compared, because messages from the search can stand ahead of those of the
    // write. For the first model the tail is 11 long: 0x81, 0x80, one 0x90, seven 0x98 and a
    // closing 0x81.
    EXPECT_EQ(std::vector<std::uint8_t>(panel.messages.end() - c.messages.size(), panel.messages.end()),
              c.messages)
        << c.program_id;
    EXPECT_EQ(bench.ui.status(), L"Writing configuration");
  }
}

TEST(LonConfigHandler, ALongDescriptionIsCutToFitItsMessage) {
  velmar_sim::panel_setup_t panel;
  panel.config.description = "A description of thirty-two char";
  bench_t bench({}, panel);
  bench.search();
  auto handler = bench.handler->config_handler();
  ASSERT_NE(handler, nullptr);
  // Reading keeps all 32 characters; the cut happens only on writing.
  EXPECT_EQ(handler->name(), L"A description of thirty-two char");

  write_back(bench);
  // 23 of the 32 characters arrive, and the last nine, "-two char", are dropped.
  EXPECT_EQ(bench.adapter.panel_state().config.description, "A description of thirty");
}

TEST(LonConfigHandler, AReplyThatNeverComesEndsTheReadNamingTheRequest) {
  bench_t bench({}, {}, std::chrono::milliseconds(300));
  bench.adapter.change_panel([](velmar_sim::simulated_panel_t& panel) { panel.send_config_replies(5); });
  bench.search();
  EXPECT_EQ(bench.ui.status(), L"Read timed out: the panel did not answer the configuration request");
  EXPECT_EQ(bench.ui.state(), device_ui_t::state_restart);
  // Asked again, a bounded number of times.
  const auto messages = bench.adapter.panel_state().messages;
  // The count covers the whole search, so it also fails if a request is sent again after the tries
  // are used up.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), 0x83), device_handler_t::request_tries);
}

TEST(LonConfigHandler, OnlyAConfigurationARealPanelCanHoldIsWhole) {
  using velmar_sim::panel_model_e;
  // A configuration that passes as it stands, so each refusal below comes from the one change made
  // to it. Days 0, 8 and 0xFF are refused and 7 is accepted. The tradesman record wiped to 0x00
  // also has day 0, so the day rule alone would refuse it.
  const panel_configuration_t sample =
      velmar_sim::held_configuration(velmar_sim::sample_config(), panel_model_e::velmar);
  const struct {
    const char* what;
    std::function<void(panel_configuration_t&)> change;
    bool whole;
  } cases[] = {
      {"the sample", [](panel_configuration_t&) {}, true},
      {"an empty description", [](panel_configuration_t& c) { c.description.clear(); }, true},
      {"a description of one letter, shorter than the field",
       [](panel_configuration_t& c) { c.description.assign(15, 'A'); }, true},
      {"a description of 0xFF over the field",
       [](panel_configuration_t& c) { c.description.assign(16, '\xFF'); }, false},
      {"a tradesman record of day 0", [](panel_configuration_t& c) { c.records[3][0] = 0; }, false},
      {"a tradesman record of day 8", [](panel_configuration_t& c) { c.records[7][0] = 8; }, false},
      {"a tradesman record of day 0xFF", [](panel_configuration_t& c) { c.records[1][0] = 0xFF; }, false},
      {"a tradesman record of Sunday", [](panel_configuration_t& c) { c.records[1][0] = 7; }, true},
      {"a tradesman record wiped to 0x00", [](panel_configuration_t& c) { c.records[5].assign(5, 0x00); },
       false},
      {"the main record wiped to 0xFF", [](panel_configuration_t& c) { c.records[0].assign(21, 0xFF); },
       false},
      {"the main record wiped to 0x05", [](panel_configuration_t& c) { c.records[0].assign(21, 0x05); },
       false},
      {"a record missing", [](panel_configuration_t& c) { c.records.pop_back(); }, false},
      {"a record short", [](panel_configuration_t& c) { c.records[2].pop_back(); }, false},
  };
  for (const auto& c : cases) {
    // A new copy for each case keeps one change from leaking into the next.
    panel_configuration_t configuration = sample;
    c.change(configuration);
    EXPECT_EQ(is_whole(velmar_model(), configuration), c.whole) << c.what;
  }
  const panel_configuration_t velmaro = velmar_sim::held_configuration(
      velmar_sim::sample_config(panel_model_e::velmaro), panel_model_e::velmaro);
  EXPECT_TRUE(is_whole(velmaro_model(), velmaro));
  for (const std::uint8_t wiped : {0x00, 0xFF}) {
    // Only the single nine-byte record is wiped; the description stays as in the sample, so the
    // record alone must cause the refusal.
    panel_configuration_t blank = velmaro;
    blank.records[0].assign(9, wiped);
    // The cast makes a failure print a number; a std::uint8_t would be streamed as a character.
    EXPECT_FALSE(is_whole(velmaro_model(), blank)) << int{wiped};
  }
}
