// The faults of a real line, each where it hurt, over the fault-injecting
// relay: a repeated reply must not hide a refused write; every refusal is a
// failure naming its request; a lost reply is asked again; the
// configuration read is checked, kept safe before the panel is touched, and
// read back once written; a Restart gives a panel whose upgrade did not end
// the configuration kept, never one read from it; a Cancel stops the job
// where it is and says what state the panel is in.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <iterator>

#include "sim/upgrade_rig.h"
#include "stdext/text.h"

using namespace velmar_sim;
using net::lon::device_ui_t;

namespace {

// Frame bodies the tool sends: an explicit message carries its code at 9
// and its payload from 10; a connection message its code at 5.
using request_t = std::function<bool(const bytes_t& body)>;

// Builds a matcher on a prefix: the payload may go on after the bytes given, and with no payload
// the code alone decides, so explicit_request(0x51) takes each Query Status. The length is tested
// first, so a shorter body is refused before its bytes 9 and 10 are read.
request_t explicit_request(std::uint8_t code, std::initializer_list<std::uint8_t> payload = {}) {
  // The payload is copied into a vector that the lambda then owns: the array behind an
  // initializer_list ends with the caller's expression, long before the matcher is used.
  const bytes_t start(payload);
  return [code, start](const bytes_t& body) {
    return body.size() >= 10 + start.size() && body[0] == 0x65 && body[9] == code &&
           std::equal(start.begin(), start.end(), body.begin() + 10);
  };
}

// Matches a write by where it begins, high byte first: 0x400B gives the payload start 00 40 0B.
// Length and data are not compared, so a write asked again matches too, which the test of bounded
// tries counts on.
request_t write_memory_at(std::uint16_t address) {
  return explicit_request(
      0x6E, {0x00, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)});
}

// The code sits at offset 5 here, not at 9, so a body needs at least six bytes before it is looked
// at.
request_t connection_message(std::uint8_t code) {
  return [code](const bytes_t& body) { return body.size() > 5 && body[0] == 0x63 && body[5] == code; };
}

// Writes carry at most 11 bytes, so 30 bytes make 11 + 11 + 8 and 33 make three full ones. The
// three writes from 3FE0 go out before the reset and the three from 4000 after it. Tests that
// count writes ("after 4", "after 5") depend on there being six in this order; a change to either
// range moves the write they hit.
memory_image_t two_phase_image() {
  memory_image_t image;
  fill(image, 0x3FE0, 30, 0x21);  // writes at 3FE0, 3FEB, 3FF6
  fill(image, 0x4000, 33, 0x42);  // writes at 4000, 400B, 4016
  return image;
}

// The usual setup of these tests. Frame numbers taken from a run without faults hold only for a
// rig built from an equal setup, so a test that changes the setup has to count again with the
// changed one.
rig_setup_t velmar_setup() {
  rig_setup_t setup;
  setup.image = two_phase_image();
  return setup;
}

// The number of the tool's frame, in a run without faults, that is the
// `nth` (1-based) to match; 0 when none does.
int request_number(const rig_setup_t& setup, const request_t& request, int nth = 1) {
  // Each call builds a rig of its own and runs a whole upgrade, so looking up a number leaves the
  // caller's rig untouched. The number fits the caller's run as long as both runs send the same
  // frames up to that point.
  upgrade_rig_t clean(setup);
  clean.run();
  const auto& log = clean.relay.request_log();
  // nth falls only on a match, because && skips the decrement otherwise: with nth = 2 the first
  // match brings it to 1 and the second to 0, and that index plus one is returned.
  for (std::size_t i = 0; i < log.size(); ++i)
    if (request(log[i]) && --nth == 0) return static_cast<int>(i) + 1;
  return 0;
}

// The number of the reply frame, in a run without faults, that answers the
// `nth` request to match (its first reply, or its `reply`th).
int reply_number(const rig_setup_t& setup, const request_t& request, int nth = 1, int reply = 1) {
  // Takes two runs without faults: one to number the request, one to see which replies answered
  // it. answered() holds, for each reply in order, the number of the request it belongs to.
  const int asked = request_number(setup, request, nth);
  upgrade_rig_t clean(setup);
  clean.run();
  const auto& answered = clean.relay.answered();
  // A request can have several replies, so `reply` is counted down over those of this one request:
  // reply_number(setup, configuration, 2, 5) is the fifth reply to the second configuration
  // request, numbered among all the replies of the run.
  for (std::size_t i = 0; i < answered.size(); ++i)
    if (answered[i] == asked && --reply == 0) return static_cast<int>(i) + 1;
  return 0;
}

bool contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

// Test messages and file streams here take narrow text, while the tool's statuses and file names
// are wide.
std::string narrow(const std::wstring& text) { return stdext::to_utf8(text); }

// What a failure says of a panel it left with its new firmware but without
// its configuration, and of one it left without a working firmware.
const std::wstring left_unconfigured = L"the panel has its new firmware but not yet its configuration";
// Part of the text after a failure and after a Cancel alike, so tests look for it inside the
// status and do not compare the whole.
const std::wstring left_offline = L"the panel is left offline without a working firmware";

}  // namespace

// If replies were merely counted off against writes, the extra success would stand for the write
// at 400B, each later reply would move up by one, and the refusal of the last write could go
// unseen or be laid on another write.
TEST(LonUpgradeFaults, ARepeatedReplyNeverHidesARefusedWrite) {
  const rig_setup_t setup = velmar_setup();
  upgrade_rig_t rig(setup);
  // The reply to the first write after the reset comes twice; the panel
  // refuses the last write.
  rig.relay.set_fault({fault_e::reply_repeated, reply_number(setup, write_memory_at(0x4000))});
  // Five writes are taken, 3FE0, 3FEB, 3FF6, 4000 and 400B; the sixth, at 4016, is the one
  // refused, and the status has to give that address.
  rig.relay.bus().panel().refuse_writes_after(5);
  rig.run();
  // Shows that the planned frame number was met in this run. Without it a wrong number would leave
  // the line undisturbed and the checks below would speak of another situation.
  ASSERT_TRUE(rig.relay.fault_played());
  EXPECT_TRUE(contains(rig.ui.status(), L"(The panel refused Write Memory at 4016)")) << rig.ui.status();
  EXPECT_EQ(rig.ui.state(), device_ui_t::state_restart);
}

// Goes through the requests that change or check the panel, refusing one in each run. The steps
// that share code 0x6C are told apart by their payload, and Set Node Mode (offline) stands twice
// because an upgrade sends it twice; nth picks which of the two is refused.
TEST(LonUpgradeFaults, EveryRefusalFailsTheUpgradeNamingTheRequest) {
  const rig_setup_t setup = velmar_setup();
  const struct {
    const wchar_t* name;
    request_t request;
    int nth;
  } cases[] = {
      {L"Set Node Mode (offline)", explicit_request(0x6C, {0x00}), 1},
      {L"Set Node Mode (applicationless)", explicit_request(0x6C, {0x03, 0x03}), 1},
      {L"Write Memory at 3FF6", write_memory_at(0x3FF6), 1},
      {L"Set Node Mode (reset)", explicit_request(0x6C, {0x02}), 1},
      {L"Checksum Recalculate", explicit_request(0x6F), 1},
      {L"Set Node Mode (configured)", explicit_request(0x6C, {0x03, 0x04}), 1},
      {L"Set Node Mode (offline)", explicit_request(0x6C, {0x00}), 2},
      {L"Query Status", explicit_request(0x51), 1},
      {L"Set Node Mode (online)", explicit_request(0x6C, {0x01}), 1},
      {L"Update Domain", explicit_request(0x63), 1},
      {L"Update Address", explicit_request(0x66), 1},
  };
  // A refused step leaves the panel halfway, so each case starts from a rig of its own.
  for (const auto& c : cases) {
    upgrade_rig_t rig(setup);
    rig.relay.set_fault({fault_e::reply_refused, reply_number(setup, c.request, c.nth)});
    rig.run();
    ASSERT_TRUE(rig.relay.fault_played()) << narrow(c.name);
    // The name is compared together with its closing bracket, so a status naming a longer or
    // different request does not pass.
    EXPECT_TRUE(contains(rig.ui.status(), std::wstring(L"(The panel refused ") + c.name + L")"))
        << narrow(rig.ui.status());
    EXPECT_EQ(rig.ui.state(), device_ui_t::state_restart) << narrow(c.name);
  }
}

// A lost reply does not tell whether the panel took the request, so the request has to be one that
// can be sent twice without harm: the same bytes written to the same address, or the same mode set
// again. A repeated reply must not be held against the write it follows.
TEST(LonUpgradeFaults, ALostReplyIsAskedAgainAndARepeatedOneBlamesNoWrite) {
  const rig_setup_t setup = velmar_setup();
  const struct {
    const char* what;
    fault_t fault;
  } cases[] = {
      {"the reply to a write lost", {fault_e::reply_lost, reply_number(setup, write_memory_at(0x4000))}},
      {"the reply to applicationless lost",
       {fault_e::reply_lost, reply_number(setup, explicit_request(0x6C, {0x03, 0x03}))}},
      {"the reply to the last write before the reset repeated",
       {fault_e::reply_repeated, reply_number(setup, write_memory_at(0x3FF6))}},
      {"the reply to Query Status lost", {fault_e::reply_lost, reply_number(setup, explicit_request(0x51))}},
  };
  for (const auto& c : cases) {
    upgrade_rig_t rig(setup);
    rig.relay.set_fault(c.fault);
    rig.run();
    ASSERT_TRUE(rig.relay.fault_played()) << c.what;
    // The tool's own word and the state of the panel are checked apart: a tool that merely
    // believed it had succeeded would pass the first check and not the second.
    EXPECT_EQ(rig.ui.status(), L"Upgrade terminated") << c.what << ": " << narrow(rig.ui.status());
    EXPECT_TRUE(rig.panel_upgraded()) << c.what;
  }
}

// Bounds the asking again: a panel that has gone silent must end the job with a failure rather
// than keep it asking.
TEST(LonUpgradeFaults, AReplyThatNeverComesFailsNamingTheRequestAfterBoundedTries) {
  const rig_setup_t setup = velmar_setup();
  upgrade_rig_t rig(setup);
  // The writes at 3FE0, 3FEB, 3FF6 and 4000 are answered; from the fifth, at 400B, nothing comes
  // back. The reset already lies behind, so the panel has no working firmware, which is what the
  // status must say.
  rig.relay.bus().panel().fall_silent_after_writes(4);
  rig.run();
  EXPECT_EQ(
      rig.ui.status(),
      L"The upgrade stopped before its end: the panel is left offline without a working firmware. Check "
      L"the cable and the serial interface adapter, then click Restart and run the upgrade again. (Read "
      L"timed out: the panel did not answer Write Memory at 400B)");
  const auto& log = rig.relay.request_log();
  // The matcher looks at the address, so the first sending and each repetition count alike:
  // together they must come to request_tries, neither fewer nor more.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), write_memory_at(0x400B)),
            net::lon::device_handler_t::request_tries);
}

// The upgrade writes back the configuration it read, so a bad read taken as good would replace the
// panel's own data. One disturbance on the line must lead to a new read; a panel that answers
// badly each time must stop the job before anything is changed.
TEST(LonUpgradeFaults, TheConfigurationKeptIsTheOneThePanelHeldWhateverTheLineDidToTheRead) {
  // A configuration request brings eight replies: the main record first, then seven tradesman
  // records. In the table below, reply 1 is therefore the main record and reply 8 the last
  // tradesman record.
  const rig_setup_t setup = velmar_setup();
  // The upgrade's own read of the configuration (the search read it first).
  const request_t configuration = connection_message(0x83);
  // Also asked once by the search and once by the upgrade, so the table takes the second request
  // here too.
  const request_t description = connection_message(0x80);
  const struct {
    const char* what;
    fault_t fault;
  } cases[] = {
      {"main record cut short", {fault_e::reply_short, reply_number(setup, configuration, 2, 1)}},
      {"a tradesman record cut short", {fault_e::reply_short, reply_number(setup, configuration, 2, 5)}},
      {"a tradesman record in place of the main record",
       {fault_e::reply_for_another_request, reply_number(setup, configuration, 2, 1)}},
      {"a tradesman record that comes twice",
       {fault_e::reply_repeated, reply_number(setup, configuration, 2, 3)}},
      {"the last tradesman record lost", {fault_e::reply_lost, reply_number(setup, configuration, 2, 8)}},
      {"the main record in place of a tradesman record",
       {fault_e::reply_for_another_request, reply_number(setup, configuration, 2, 4)}},
      {"the description cut short", {fault_e::reply_short, reply_number(setup, description, 2, 1)}},
      {"the description that comes twice", {fault_e::reply_repeated, reply_number(setup, description, 2, 1)}},
  };
  for (const auto& c : cases) {
    upgrade_rig_t rig(setup);
    rig.relay.set_fault(c.fault);
    rig.run();
    ASSERT_TRUE(rig.relay.fault_played()) << c.what;
    EXPECT_EQ(rig.ui.status(), L"Upgrade terminated") << c.what << ": " << narrow(rig.ui.status());
    // Compares what the panel holds after the whole round of read, keep, wipe and write back. A
    // record cut, doubled or swapped in the read would come out here even when the status reads
    // well.
    EXPECT_EQ(rig.relay.bus().panel().state().config, rig.original()) << c.what;
  }

  // A panel that never sends its whole configuration, or sends more than
  // it, is never touched.
  const struct {
    // These disturb the panel itself, not one frame on the relay, so asking again meets the same
    // bad answer. Six replies of eight end in a time-out, while cut or doubled records do arrive
    // and are called incomplete.
    const char* what;
    std::function<void(simulated_panel_t&)> panel;
    std::wstring said;
  } panels[] = {
      {"records missing", [](simulated_panel_t& panel) { panel.send_config_replies(6); },
       L"Read timed out: the panel did not answer the configuration request"},
      {"records cut short", [](simulated_panel_t& panel) { panel.cut_config_replies(4); },
       L"The panel's reply to the configuration request is incomplete"},
      {"a record sent twice", [](simulated_panel_t& panel) { panel.repeat_config_reply(3); },
       L"The panel's reply to the configuration request is incomplete"},
  };
  for (const auto& c : panels) {
    upgrade_rig_t rig(setup);
    c.panel(rig.relay.bus().panel());
    rig.run();
    // The whole status is the reason alone, with no sentence on the state of the panel, because
    // the upgrade has not changed it.
    EXPECT_EQ(rig.ui.status(), c.said) << c.what;
    // An upgrade takes the panel offline before it writes, so an empty list of modes shows that it
    // stopped before that step.
    EXPECT_TRUE(rig.relay.bus().panel().state().modes.empty()) << c.what;
  }
}

// Sending the main record is no proof that it arrived; the read-back is what finds it missing. A
// single loss is mended by a second write, while a loss that repeats has to end in a failure.
TEST(LonUpgradeFaults, TheConfigurationWrittenIsReadBackAndWrittenAgainWhenThePanelDroppedIt) {
  const rig_setup_t setup = velmar_setup();
  {  // The panel starts again as the main record goes out: it never gets it.
    upgrade_rig_t rig(setup);
    // The disturbance is tied to one frame number, so the main record of the second write goes
    // through and the upgrade can end well.
    rig.relay.set_fault({fault_e::panel_reset, request_number(setup, connection_message(0x90))});
    rig.run();
    ASSERT_TRUE(rig.relay.fault_played());
    EXPECT_EQ(rig.ui.status(), L"Upgrade terminated") << narrow(rig.ui.status());
    EXPECT_TRUE(rig.panel_upgraded());
  }
  {  // A panel that drops every main record: the upgrade fails, and says so.
    upgrade_rig_t rig(setup);
    // Unlike the reset above, this holds for each main record sent, so writing again does not help
    // and the read-back goes on differing.
    rig.relay.bus().panel().ignore_message(0x90);
    rig.run();
    EXPECT_EQ(
        rig.ui.status(),
        L"The upgrade stopped before its end: the panel has its new firmware but not yet its "
        L"configuration. Check the cable and the serial interface adapter, then click Restart to finish "
        L"the upgrade with the configuration kept. (The configuration read back from the panel differs "
        L"from the one written to it)");
    EXPECT_EQ(rig.ui.state(), device_ui_t::state_restart);
    // The kept file has to outlive the failure: the status promises a Restart that finishes with
    // it.
    EXPECT_TRUE(rig.configuration_kept());
  }
}

// The four cases cross two conditions: whether the tool still runs or has to learn of the panel
// from the file alone, and whether the panel answers application messages in its present state.
// The outcome must be the same in all four.
TEST(LonUpgradeFaults, ARestartFinishesWithTheConfigurationKeptNeverOneReadFromThePanel) {
  const rig_setup_t setup = velmar_setup();
  // Found once, before the loop. A panel set to be deaf without an application still gets the same
  // number, so the test expects the frames up to the refusal not to depend on it.
  const int refused_write = reply_number(setup, write_memory_at(0x4000));
  const struct {
    const char* what;
    bool tool_closed;  // the Restart is a new run of the tool: only the file is left
    bool deaf;         // the panel answers no application message while it has no application
  } cases[] = {
      {"Restart in the same run", false, false},
      {"the tool started again", true, false},
      {"a panel deaf while it has no application", false, true},
      {"the tool started again, the panel deaf", true, true},
  };
  for (const auto& c : cases) {
    upgrade_rig_t rig(setup);
    if (c.deaf) rig.relay.bus().panel().deaf_when_applicationless();
    rig.relay.set_fault({fault_e::reply_refused, refused_write});
    rig.run();
    // Together with the next check this sets the scene: the first upgrade has to fail after the
    // configuration was lost, or a Restart could succeed by reading it from the panel and prove
    // nothing.
    ASSERT_TRUE(contains(rig.ui.status(), left_offline)) << c.what << ": " << narrow(rig.ui.status());
    // The panel has lost its configuration.
    ASSERT_NE(rig.relay.bus().panel().state().config, rig.original()) << c.what;

    // An empty fault clears the line, so that the Restart runs undisturbed.
    rig.relay.set_fault({});
    // A new object over the same folder brings nothing along from the first run; what it knows of
    // the panel comes from the file.
    if (c.tool_closed) rig.kept = std::make_shared<net::lon::kept_configurations_t>(rig.kept->folder());
    rig.restart();
    // Drops the first run's status, so that the checks below speak of the Restart.
    rig.ui.clear();
    // Search and upgrade are called one by one, not through run(), so that what the search decided
    // can be checked before the upgrade acts on it.
    rig.handler->search_job(L"relay");
    ASSERT_EQ(rig.ui.state(), device_ui_t::state_next) << c.what << ": " << narrow(rig.ui.status());
    EXPECT_TRUE(rig.handler->resuming()) << c.what;
    // The panel no longer holds its original configuration, so the description shown has to come
    // from the one kept.
    EXPECT_EQ(rig.handler->device_name(), L"Entrance A") << c.what;
    rig.handler->upgrade_job(L"relay", L"");
    EXPECT_EQ(rig.ui.status(), L"Upgrade terminated") << c.what << ": " << narrow(rig.ui.status());
    EXPECT_TRUE(rig.panel_upgraded()) << c.what;
    // Once the panel has its configuration back the kept one must go, or the next search would
    // take the panel for one whose upgrade did not end.
    EXPECT_FALSE(rig.configuration_kept()) << c.what;
  }
}

// A damaged file must not be given to the panel, nor be removed without asking. Both answers leave
// its bytes on disk: under the same name after a stop, under a new one after setting it aside.
TEST(LonUpgradeFaults, ADamagedKeptFileIsSetAsideOrLeftAsTheInstallerChooses) {
  const rig_setup_t setup = velmar_setup();
  const struct {
    const char* what;
    int answer;
  } cases[] = {{"stop", device_ui_t::kept_stop}, {"set aside", device_ui_t::kept_set_aside}};
  for (const auto& c : cases) {
    upgrade_rig_t rig(setup);
    // A complete upgrade first: it gives the handler the panel's name, and it ends with no kept
    // file, so the one written below is the only one the next search can meet.
    rig.run();
    ASSERT_EQ(rig.ui.status(), L"Upgrade terminated");
    // A kept file cut short, as a power cut while it was written would
    // leave it if it were not written whole first.
    const std::string name = rig.handler->panel_name();
    net::lon::panel_configuration_t configuration;
    configuration.kind = "Velmar";
    const std::string text = net::lon::kept_file_text({name, configuration});
    // The text ends in "end" and a line feed, four bytes; without them the file has no end mark
    // and counts as damaged.
    const std::string cut = text.substr(0, text.size() - 4);
    rig.folder.write("kept/panel-" + name + ".cfg", cut);
    // Made after the cut file is written, so that its view of the folder starts from that file.
    rig.kept = std::make_shared<net::lon::kept_configurations_t>(rig.kept->folder());
    rig.restart();
    rig.ui.clear();
    // The question comes up during the search, so the answer has to be in place before search_job
    // is called.
    rig.ui.kept_answer = c.answer;
    rig.handler->search_job(L"relay");
    const std::wstring file = rig.kept->file_of(name);
    const std::wstring damaged = L"The configuration kept for the panel in <" + file + L"> is damaged";
    ASSERT_EQ(rig.ui.questions().size(), 1u) << c.what;
    EXPECT_EQ(rig.ui.questions()[0],
              damaged + L". It cannot be given back to the panel. Yes: set it aside as <" + file +
                  L".set-aside-1> and go on without it. No: stop, and leave it as it "
                  L"is.")
        << c.what;
    // Opening a file that is not there leaves the stream closed and the text below empty. The stop
    // case uses exactly that to show that no file was set aside.
    std::ifstream aside(narrow(file) + ".set-aside-1");
    const std::string aside_text{std::istreambuf_iterator<char>(aside), {}};
    if (c.answer == device_ui_t::kept_stop) {
      EXPECT_EQ(rig.ui.status(), damaged + L". The search stopped; the kept file is left as it is.");
      EXPECT_EQ(rig.ui.state(), device_ui_t::state_restart);
      EXPECT_FALSE(aside.is_open()) << c.what;
    } else {
      // The panel is configured and online: its own configuration is read.
      EXPECT_EQ(rig.ui.state(), device_ui_t::state_next) << narrow(rig.ui.status());
      // With the damaged file out of the way this is an ordinary upgrade, not one taken up again.
      EXPECT_FALSE(rig.handler->resuming());
      // Byte for byte the same: setting aside moves the file and does not mend or rewrite it.
      EXPECT_EQ(aside_text, cut) << c.what;
      EXPECT_FALSE(rig.configuration_kept()) << c.what;
    }
  }
}

// Two whole configurations compete here, the one kept and a newer one in the panel. Neither can be
// called right from the data alone, so the tool has to ask once and then do exactly what was
// answered.
TEST(LonUpgradeFaults, AKeptConfigurationOverAPanelConfiguredSinceIsTheInstallersChoice) {
  const rig_setup_t setup = velmar_setup();
  // Differs from the kept one both in its description and in its first main record byte, so the
  // last check can tell which of the two the panel ended up with. The byte above 0x7F in the
  // description must also survive being read and written back.
  panel_config_t since = sample_config();
  since.description = "Porte B \xE9";
  since.main_record[0] = 0x77;
  const struct {
    const char* what;
    int answer;
    std::wstring status;
    panel_config_t holds;  // what the panel holds in the end
  } cases[] = {
      {"use the kept one", device_ui_t::kept_use, L"Upgrade terminated", setup.panel.config},
      {"set the kept one aside", device_ui_t::kept_set_aside, L"Upgrade terminated", since},
      {"stop", device_ui_t::kept_stop, L"", since},
  };
  for (const auto& c : cases) {
    upgrade_rig_t rig(setup);
    // Stops the first upgrade after the configuration was kept and before it was given back, which
    // is how a kept file comes to be left over.
    rig.relay.set_fault({fault_e::reply_refused, reply_number(setup, write_memory_at(0x4000))});
    rig.run();
    ASSERT_TRUE(contains(rig.ui.status(), left_offline)) << c.what;
    // Another tool configures the panel meanwhile.
    rig.relay.bus().panel().configure(since);
    rig.relay.set_fault({});
    rig.restart();
    rig.ui.clear();
    // Given before run(), since the search asks during it.
    rig.ui.kept_answer = c.answer;
    rig.run();
    ASSERT_EQ(rig.ui.questions().size(), 1u) << c.what;
    // The kept configuration is named by its own description, "Entrance A", so the installer can
    // tell it from the one the panel holds now.
    EXPECT_TRUE(contains(rig.ui.questions()[0], L"(\"Entrance A\")")) << c.what;
    // For a stop the status is looked at in part, as it also names the file and the panel; the
    // table's empty status is not used for this case.
    if (c.answer == device_ui_t::kept_stop) {
      EXPECT_TRUE(contains(rig.ui.status(), L"The search stopped; the kept file is left as it is."))
          << narrow(rig.ui.status());
      EXPECT_TRUE(rig.configuration_kept()) << c.what;
    } else {
      EXPECT_EQ(rig.ui.status(), c.status) << c.what << ": " << narrow(rig.ui.status());
      EXPECT_FALSE(rig.configuration_kept()) << c.what;
    }
    // Using the kept one brings the old configuration back. After the other two answers the panel
    // must still hold the newer one, whether the upgrade went through or never began.
    EXPECT_EQ(rig.relay.bus().panel().state().config, c.holds) << c.what;
  }
}

// Puts the Cancel at four points where the panel is in three different states: unchanged, without
// firmware, and with firmware but no configuration. The text has to follow the state at that
// moment, since the installer acts on it.
TEST(LonUpgradeFaults, ACancelStopsTheJobAtOnceAndSaysWhatStateThePanelIsIn) {
  const rig_setup_t setup = velmar_setup();
  const struct {
    const char* what;
    request_t request;
    std::wstring said;
  } cases[] = {
      {"in the search", connection_message(0x80), L"Search cancelled: the panel was not changed"},
      {"at the upgrade's configuration read",
       [n = 0](const bytes_t& body) mutable { return connection_message(0x83)(body) && ++n == 2; },
       L"Upgrade cancelled: the panel was not changed"},
      {"in the firmware", write_memory_at(0x400B),
       L"Upgrade cancelled: the panel is left offline without a working firmware. Click Restart and run the "
       L"upgrade again."},
      {"in the configuration write", connection_message(0x90),
       L"Upgrade cancelled: the panel has its new firmware but not yet its configuration. Click Restart to "
       L"finish the upgrade with the configuration kept."},
  };
  for (const auto& c : cases) {
    // The second matcher counts its own matches in n and so serves for one run only:
    // request_number shows it each frame of one run, and it answers yes at the second
    // configuration request, which is the upgrade's own.
    const int at = request_number(setup, c.request);
    upgrade_rig_t rig(setup);
    rig.relay.set_fault({fault_e::cancel, at});
    rig.run();
    EXPECT_EQ(rig.ui.status(), c.said) << c.what;
    EXPECT_EQ(rig.ui.state(), device_ui_t::state_restart) << c.what;
    // The Cancel comes as frame `at` goes out, so an equal count shows that neither the next step
    // nor a repetition of this one followed.
    EXPECT_EQ(rig.relay.requests(), at) << c.what << ": nothing goes out after Cancel";
  }
}

// Proves that the Cancel wakes a waiting job and is not just noticed once the wait runs out. With
// a wait of an hour the two cannot be confused.
TEST(LonUpgradeFaults, ACancelEndsAWaitForAReplyThatWillNotCome) {
  // A reply wait far longer than any test: the Cancel must end it.
  const rig_setup_t setup = velmar_setup();
  upgrade_rig_t rig(setup);
  // Replaces the rig's handler to set the reply wait. The new one starts bare, so the kept
  // configurations and the transport maker have to be handed to it again before the search.
  rig.handler = std::make_unique<net::lon::device_handler_t>(rig.ui, rig.devices, rig.folder.wpath(),
                                                             std::chrono::hours(1));
  rig.handler->set_kept_configurations(rig.kept);
  rig.handler->set_transport_maker(rig.relay.transport_maker());
  // The search runs while the panel still answers; the silence is set up only afterwards, so it
  // falls into the firmware writes.
  rig.handler->search_job(L"relay");
  ASSERT_EQ(rig.ui.state(), device_ui_t::state_next);
  // The writes at 3FE0 and 3FEB are answered and the one at 3FF6 is not, so the job is left
  // waiting for that reply.
  rig.relay.bus().panel().fall_silent_after_writes(2);
  std::promise<void> waiting;
  // Here the relay's cancel hook does not cancel: it tells the test that the frame has gone out. A
  // promise can be set once only, which is enough for a disturbance planned for one frame.
  rig.relay.set_cancel([&] { waiting.set_value(); });
  // The search is over when this is set, so its frames are taken off: the write's number in a
  // whole run less that of the first configuration request, the search's own. If the write were
  // frame 30 and that request frame 8, it would be frame 22 of the upgrade.
  rig.relay.set_fault({fault_e::cancel, request_number(setup, write_memory_at(0x3FF6)) -
                                            request_number(setup, connection_message(0x83))});
  // Runs on a thread of its own, because upgrade_job does not return while it waits and the Cancel
  // has to come from outside.
  auto job = std::async(std::launch::async, [&] { rig.handler->upgrade_job(L"relay", L""); });
  waiting.get_future().wait();
  rig.handler->cancel();
  // A minute leaves room for a slow machine and is still far below the hour, so a job that ends in
  // time was ended by the Cancel.
  ASSERT_EQ(job.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(
      rig.ui.status(),
      L"Upgrade cancelled: the panel is left offline without a working firmware. Click Restart and run the "
      L"upgrade again.");
}

// A Set Node Mode success that comes again as the request `refused` leaves
// (before its refusal), and that request refused without being taken.
std::vector<fault_t> stray_over_refused(const rig_setup_t& setup, const request_t& stray,
                                        const request_t& refused) {
  // The copy's delay is counted in requests: with the stray's own request at frame 20 and the
  // refused one at frame 23 it comes three requests late, just as the refused one leaves.
  const int at = request_number(setup, refused);
  return {{fault_e::reply_repeated_late, reply_number(setup, stray), at - request_number(setup, stray)},
          {fault_e::request_refused, at}};
}

// A success that does not say which step it answers can pass for the success of the next one. The
// step is then believed done though the panel never took it, and only looking at the panel
// afterwards, at its memory or its status, can show that.
TEST(LonUpgradeFaults, ASuccessThatCannotNameItsStepConfirmsNothingTheReadBackDoes) {
  const rig_setup_t setup = velmar_setup();
  // These three share one code, so one success among them looks like another; that is why they
  // serve as strays for each other.
  const request_t reset = explicit_request(0x6C, {0x02});
  const request_t configured = explicit_request(0x6C, {0x03, 0x04});
  const request_t online = explicit_request(0x6C, {0x01});
  // In the three write cases the address expected is that of the write after the copied one, since
  // that is the one which never reached memory. The mode cases expect Query Status to tell the
  // state found and then the state wanted.
  const struct {
    const char* what;
    std::vector<fault_t> faults;
    bool deaf;  // the panel answers no application message without an application
    std::wstring said;
  } cases[] = {
      {"a late copy of a write's success, the write after it lost on its way",
       {{fault_e::reply_repeated_late, reply_number(setup, write_memory_at(0x4000))},
        {fault_e::request_lost, request_number(setup, write_memory_at(0x400B))}},
       false,
       L"memory at 400B differs"},
      {"a late copy of a write's success, the write after it refused without being taken",
       {{fault_e::reply_repeated_late, reply_number(setup, write_memory_at(0x3FE0))},
        {fault_e::request_refused, request_number(setup, write_memory_at(0x3FEB))}},
       false,
       L"memory at 3FEB differs"},
      {"a late copy of a write's success, the panel starting again as the write after it goes out",
       {{fault_e::reply_repeated_late, reply_number(setup, write_memory_at(0x400B))},
        {fault_e::panel_reset, request_number(setup, write_memory_at(0x4016))}},
       false,
       L"memory at 4016 differs"},
      {"a stray success over configured refused", stray_over_refused(setup, reset, configured), false,
       L"Query Status: the panel is without an application, not configured and offline"},
      {"a stray success over configured refused, a panel deaf without an application",
       stray_over_refused(setup, reset, configured), true,
       L"Query Status: the panel is without an application, not configured and offline"},
      {"a stray success over online refused", stray_over_refused(setup, configured, online), false,
       L"Query Status: the panel is configured and offline, not configured and online"},
  };
  for (const auto& c : cases) {
    upgrade_rig_t rig(setup);
    if (c.deaf) rig.relay.bus().panel().deaf_when_applicationless();
    // The faults of a case work together: the copy alone would be harmless, and the loss or
    // refusal alone would be noticed at once.
    rig.relay.set_faults(c.faults);
    rig.run();
    ASSERT_TRUE(rig.relay.fault_played()) << c.what;
    EXPECT_TRUE(contains(rig.ui.status(), left_offline)) << c.what << ": " << narrow(rig.ui.status());
    EXPECT_TRUE(contains(rig.ui.status(), c.said)) << c.what << ": " << narrow(rig.ui.status());
    // The upgrade has failed with the panel offline, so the configuration must still be there for
    // the Restart.
    EXPECT_TRUE(rig.configuration_kept()) << c.what;
  }
}

// The panel has no configuration to read and this computer has no file for it. Going on would mean
// writing back the emptiness read from the panel, so the search has to stop.
TEST(LonUpgradeFaults, APanelThatLostItsConfigurationIsNeverGivenABlankOne) {
  const rig_setup_t setup = velmar_setup();
  upgrade_rig_t rig(setup);
  rig.relay.set_fault({fault_e::reply_refused, reply_number(setup, write_memory_at(0x4000))});
  rig.run();
  ASSERT_TRUE(contains(rig.ui.status(), left_offline)) << narrow(rig.ui.status());
  // Taken after the failed upgrade, whose own mode changes are in the list already; an equal
  // length later means that none was added.
  const std::size_t modes = rig.relay.bus().panel().state().modes.size();
  rig.start_again(true);  // another computer: nothing is kept there
  EXPECT_EQ(rig.ui.state(), device_ui_t::state_restart);
  // The folder is part of the message, so the installer learns where a kept file from the first
  // computer would have to go.
  EXPECT_TRUE(contains(rig.ui.status(),
                       L"The panel is without an application and holds no configuration of "
                       L"its own, and none is kept for it in <" +
                           rig.kept->folder() + L">"))
      << narrow(rig.ui.status());
  EXPECT_EQ(rig.relay.bus().panel().state().modes.size(), modes) << "the panel is not touched again";
}

// A description cut short is still readable text, so its length does not give it away; its end has
// to be seen before it is believed.
TEST(LonUpgradeFaults, ADescriptionIsTakenOnlyWithItsEnd) {
  const rig_setup_t setup = velmar_setup();
  const request_t description = connection_message(0x80);
  upgrade_rig_t rig(setup);
  // The search's read and the upgrade's read cut alike.
  rig.relay.set_faults({{fault_e::reply_short, reply_number(setup, description, 1)},
                        {fault_e::reply_short, reply_number(setup, description, 2)}});
  rig.run();
  ASSERT_TRUE(rig.relay.fault_played());
  EXPECT_EQ(rig.ui.status(), L"Upgrade terminated") << narrow(rig.ui.status());
  // A shortened description taken as whole would have been written back to the panel and would
  // stand here instead of the full one.
  EXPECT_EQ(rig.relay.bus().panel().state().config.description, "Entrance A");
}

// The statement about the panel has to carry over from the upgrade that failed: a Restart
// cancelled before it touched anything would otherwise report that the panel was not changed, and
// leave the installer thinking it works.
TEST(LonUpgradeFaults, ARestartThatFailsStillSaysThePanelIsLeftOffline) {
  const rig_setup_t setup = velmar_setup();
  // One value for the measuring run and for each case, so they all fail at the same write.
  const fault_t refused_write{fault_e::reply_refused, reply_number(setup, write_memory_at(0x4000))};
  // The frames of the Restart's search, which resumes and reads nothing.
  const int search_requests = [&] {
    // A trial run up to the end of the Restart's search, on a rig that is then thrown away. Its
    // count places the Cancels: the number itself is the search's last frame, and one more is the
    // first frame of the upgrade.
    upgrade_rig_t rig(setup);
    rig.relay.set_fault(refused_write);
    rig.run();
    rig.relay.set_fault({});
    rig.restart();
    rig.handler->search_job(L"relay");
    return rig.relay.requests();
  }();
  const struct {
    const char* what;
    int cancel_at;
    std::wstring said;
  } cases[] = {
      {"a Cancel in the search", 1,
       L"Search cancelled: the panel is left offline without a working firmware. Click Restart and run the "
       L"upgrade again."},
      {"a Cancel as the search's last request goes out", search_requests,
       L"Search cancelled: the panel is left offline without a working firmware. Click Restart and run the "
       L"upgrade again."},
      {"a Cancel before the upgrade touches the panel", search_requests + 1,
       L"Upgrade cancelled: the panel is left offline without a working firmware. Click Restart and run the "
       L"upgrade again."},
  };
  for (const auto& c : cases) {
    upgrade_rig_t rig(setup);
    rig.relay.set_fault(refused_write);
    rig.run();
    ASSERT_TRUE(contains(rig.ui.status(), left_offline)) << c.what;
    // Set before the Restart, so that cancel_at counts from the first frame of its search, as in
    // the trial run.
    rig.relay.set_fault({fault_e::cancel, c.cancel_at});
    rig.restart();
    rig.ui.clear();
    rig.run();
    ASSERT_TRUE(rig.relay.fault_played()) << c.what;
    EXPECT_EQ(rig.ui.status(), c.said) << c.what;
  }
}

// One disturbed reply must not be reported as an absent device. Each of the four kinds of
// disturbance is tried on both replies, eight runs in all.
TEST(LonUpgradeFaults, TheNodeSearchAsksAgainBeforeItSaysNoDeviceWasFound) {
  const rig_setup_t setup = velmar_setup();
  // Looks at the first byte of the body only, as a node search is neither an explicit nor a
  // connection message and has no code at their offsets.
  const request_t find = [](const bytes_t& body) { return body.size() >= 2 && body[0] == 0x66; };
  const fault_e faults[] = {fault_e::reply_lost, fault_e::reply_corrupted, fault_e::reply_short,
                            fault_e::reply_for_another_request};
  for (const fault_e fault : faults) {
    for (int reply : {1, 2}) {  // the find reply, the end of the search
      upgrade_rig_t rig(setup);
      // The search brings two replies to one request, so the last argument chooses between them
      // while nth stays at 1.
      rig.relay.set_fault({fault, reply_number(setup, find, 1, reply)});
      rig.run();
      ASSERT_TRUE(rig.relay.fault_played()) << fault_name(fault) << " at reply " << reply;
      EXPECT_EQ(rig.ui.status(), L"Upgrade terminated")
          << fault_name(fault) << " at reply " << reply << ": " << narrow(rig.ui.status());
    }
  }
}

// Being online and configured does not prove that the records mean anything. Read as the panel's
// own, wiped data would be kept and written back as if it were real, so each of the ways on has to
// find it out first.
TEST(LonUpgradeFaults, AConfigurationLeftBlankIsNeverTakenAsThePanelsOwn) {
  // A stop as the configuration's write begins, or as its main record goes
  // out: the panel is online on its new firmware with its configuration
  // wiped, to 0x00 or to 0xFF, or written in part.
  const struct {
    const char* what;
    request_t request;
  } stops[] = {{"the write's Update Domain", explicit_request(0x63)},
               {"the main record", connection_message(0x90)}};
  const struct {
    const char* what;
    bool elsewhere;  // another computer or account: nothing kept there
    int answer;
    std::wstring said;
    bool ends_well;
  } cases[] = {
      {"no kept file", true, device_ui_t::kept_use,
       L"The panel is configured and online without a whole configuration", false},
      {"a sound kept file, given back", false, device_ui_t::kept_use, L"Upgrade terminated", true},
      {"a sound kept file, not given back", false, device_ui_t::kept_set_aside,
       L"the panel holds none whole. The search stopped; the kept file is left as it is.", false},
  };
  // Two wipe values, two stops and three situations make twelve runs. Both values are tried
  // because a test for zeros alone would take records full of 0xFF as real.
  for (const std::uint8_t wiped : {0x00, 0xFF})
    for (const auto& stop : stops)
      for (const auto& c : cases) {
        const std::string what =
            std::string(c.what) + ", wiped to " + std::to_string(wiped) + ", a stop at " + stop.what;
        // Built anew for each run because the wipe value belongs to the setup, and request_number
        // below has to count in a run with that same value.
        rig_setup_t setup = velmar_setup();
        setup.panel.wiped = wiped;
        upgrade_rig_t rig(setup);
        rig.relay.set_fault({fault_e::cancel, request_number(setup, stop.request)});
        rig.run();
        // Makes sure the stop fell after the firmware and before the whole configuration, the one
        // stretch in which the panel is online and blank.
        ASSERT_TRUE(contains(rig.ui.status(), left_unconfigured)) << what << ": " << narrow(rig.ui.status());
        const std::size_t modes = rig.relay.bus().panel().state().modes.size();
        rig.start_again(c.elsewhere, c.answer);
        EXPECT_TRUE(contains(rig.ui.status(), c.said)) << what << ": " << narrow(rig.ui.status());
        // Without a kept file there may be nothing to ask, and the loop then checks nothing; where
        // a question is put, it must say that the panel's own configuration is not whole.
        for (const std::wstring& question : rig.ui.questions())
          EXPECT_TRUE(contains(question, L"without a whole configuration"))
              << what << ": " << narrow(question);
        // Only giving the kept configuration back ends well. Setting it aside is not carried out
        // here, as nothing else could fill the panel: the search stops and the file stays.
        if (c.ends_well) {
          EXPECT_TRUE(rig.panel_upgraded()) << what;
        } else {
          EXPECT_EQ(rig.ui.state(), device_ui_t::state_restart) << what;
          EXPECT_EQ(rig.relay.bus().panel().state().modes.size(), modes)
              << what << ": the panel is not touched";
          // On the same computer the file has to be there still; elsewhere there was none and none
          // may have been made from the blank data.
          EXPECT_EQ(rig.configuration_kept(), !c.elsewhere) << what;
        }
      }
}

// The hardest kind of half-written configuration: all the records are right and just the
// description is missing. The description is written last, so its absence is the mark that the
// write did not reach its end.
TEST(LonUpgradeFaults, AWriteStoppedBeforeItsLastStepNeverLeavesAConfigurationThatReadsWhole) {
  // The description preset that ends the write lost (the last before the
  // write's read-back), then a stop as the second write begins: every
  // record is there, the description is not.
  const struct {
    const char* what;
    bool elsewhere;  // another computer or account: nothing kept there
    int answer;
  } cases[] = {
      {"another computer", true, device_ui_t::kept_use},
      {"the same computer, the installer keeping the panel's own", false, device_ui_t::kept_set_aside}};
  for (const std::uint8_t wiped : {0x00, 0xFF}) {
    rig_setup_t setup = velmar_setup();
    setup.panel.wiped = wiped;
    upgrade_rig_t clean(setup);
    clean.run();
    const auto& log = clean.relay.request_log();
    // Starting point for finding two frames by their place: the configuration's read-back is the
    // first configuration request from the last Query Status on. Requests of the same code earlier
    // in the run belong to the search and to the upgrade's first read.
    const int last_status = clean.relay.last_request(explicit_request(0x51));
    int read_back = 0, lost = 0;
    // Frame numbers begin at 1 and the log at 0, hence i - 1. The loop ends at the first match,
    // because read_back is then no longer 0.
    for (int i = last_status; i <= static_cast<int>(log.size()) && read_back == 0; ++i)
      if (connection_message(0x83)(log[i - 1])) read_back = i;
    // Runs on to the read-back without stopping, so `lost` ends up as the last description preset
    // before it, the one that closes the write.
    for (int i = last_status; i < read_back; ++i)
      if (connection_message(0x81)(log[i - 1])) lost = i;
    ASSERT_GT(lost, 0);
    // A run with that preset lost is needed to find the next frame: a second write happens only
    // after a failed read-back, so it has no number in the run without faults.
    upgrade_rig_t dropped(setup);
    dropped.relay.set_fault({fault_e::request_lost, lost});
    dropped.run();
    int stop = 0, domains = 0;  // the second write's Update Domain
    // Counting from the lost preset leaves out the first write's Update Domain, which came
    // earlier; the first one met is where the second write begins.
    for (int i = lost; i <= static_cast<int>(dropped.relay.request_log().size()) && stop == 0; ++i)
      if (explicit_request(0x63)(dropped.relay.request_log()[i - 1]) && ++domains == 1) stop = i;
    ASSERT_GT(stop, 0);
    for (const auto& c : cases) {
      const std::string what = std::string(c.what) + ", wiped to " + std::to_string(wiped);
      upgrade_rig_t rig(setup);
      // The stop comes before the second write can send the description, so the panel is left with
      // what the first write gave it.
      rig.relay.set_faults({{fault_e::request_lost, lost}, {fault_e::cancel, stop}});
      rig.run();
      ASSERT_TRUE(rig.relay.fault_played()) << what;
      ASSERT_TRUE(contains(rig.ui.status(), left_unconfigured)) << what << ": " << narrow(rig.ui.status());
      const std::size_t modes = rig.relay.bus().panel().state().modes.size();
      rig.start_again(c.elsewhere, c.answer);
      // Expected for both cases: neither another computer nor an installer who declines the kept
      // file may go on from this panel.
      EXPECT_EQ(rig.ui.state(), device_ui_t::state_restart) << what << ": " << narrow(rig.ui.status());
      EXPECT_EQ(rig.relay.bus().panel().state().modes.size(), modes) << what << ": the panel is not touched";
      // Which of the two is said depends on whether a kept file was there to ask about, so either
      // is accepted.
      EXPECT_TRUE(contains(rig.ui.status(), L"without a whole configuration") ||
                  contains(rig.ui.status(), L"The search stopped; the kept file is left as it is."))
          << what << ": " << narrow(rig.ui.status());
      // An empty description in quotes would offer the half-written configuration to the installer
      // as if it were a real one.
      for (const std::wstring& question : rig.ui.questions())
        EXPECT_FALSE(contains(question, L"(\"\")")) << what << ": " << narrow(question);
      EXPECT_EQ(rig.configuration_kept(), !c.elsewhere) << what;
    }
  }
}

// Equal data at neighbouring addresses is the worst case for a read-back: the reply to one read
// would look right for another, and a chunk never written could seem to be there.
TEST(LonUpgradeFaults, AReadBackReplyIsTakenOnlyForTheReadThatAskedIt) {
  // Chunks in equal pairs: 11 bytes at 4000 as at 400B, and so on.
  rig_setup_t setup;
  // The pairs begin at 4000, 4016 and 402C, each 22 bytes long: 11 bytes and the same 11 again at
  // 400B, 4021 and 4037. The second half is copied from the first, so both hold whatever fill()
  // puts there.
  for (std::uint16_t pair = 0; pair < 3; ++pair) {
    const auto first = static_cast<std::uint16_t>(0x4000 + 22 * pair);
    fill(setup.image, first, 11, static_cast<std::uint8_t>(0x31 + pair));
    for (std::uint16_t i = 0; i < 11; ++i)
      setup.image[static_cast<std::uint16_t>(first + 11 + i)] = setup.image[first + i];
  }
  // A late copy of the success of the write at 4000 stands for the write
  // at 400B, which is lost on its way: 400B is never written. Then a late
  // copy of any reply of the read-back, at any offset.
  const int lost = request_number(setup, write_memory_at(0x400B));
  // These two faults leave the chunk at 400B unwritten while the tool believes it written. Each
  // run below adds one late reply that might hide this.
  const std::vector<fault_t> missing{
      {fault_e::reply_repeated_late, reply_number(setup, write_memory_at(0x4000))},
      {fault_e::request_lost, lost}};
  upgrade_rig_t clean(setup);
  clean.run();
  // The ends of the search below: no reply beyond the last, and no copy so late that the run has
  // no request left for it to meet.
  const int replies = clean.relay.replies(), requests = clean.relay.requests();
  int played = 0;
  // Begins with the reply to the write at 4016, the first one after the lost write, and tries each
  // later reply at delays of one to six requests.
  for (int reply = reply_number(setup, write_memory_at(0x4016)); reply <= replies; ++reply)
    for (int late = 1; late <= 6 && clean.relay.answered()[reply - 1] + late <= requests; ++late) {
      std::vector<fault_t> faults = missing;
      // Numbers come from the run without faults, where the write at 400B had a reply. Here it has
      // none, so reply 40 of that run would be reply 39 of this one.
      faults.push_back({fault_e::reply_repeated_late, reply - 1, late});  // one frame fewer: 400B is lost
      upgrade_rig_t rig(setup);
      rig.relay.set_faults(faults);
      rig.run();
      // A run that fails early may end before the copy is due. Such a run says nothing about the
      // copy and is left out.
      if (!rig.relay.fault_played()) continue;
      ++played;
      // The outcome that must not happen is checked by itself, so a message that merely changed
      // its wording can be told from an upgrade wrongly called finished.
      EXPECT_NE(rig.ui.status(), L"Upgrade terminated") << "a late copy of reply " << reply << " by " << late;
      EXPECT_TRUE(contains(rig.ui.status(), L"memory at 400B differs"))
          << "a late copy of reply " << reply << " by " << late << ": " << narrow(rig.ui.status());
    }
  // Guards against a loop that skips nearly all its runs and passes without having tried anything.
  EXPECT_GT(played, 20);
}

// If the read-back were compared record by record, the first record's bytes at 4005 to 4010 would
// count as different though the panel holds exactly what the file asks for.
TEST(LonUpgradeFaults, OverlappingRecordsAreComparedWithTheImageTheyMakeTogether) {
  // Records over 4000-4020, then one that rewrites 4005-4010.
  memory_image_t first, later;
  fill(first, 0x4000, 33, 0x42);
  // Twelve bytes from 4005 reach 4010 and cross the 11-byte chunk border at 400B, so two chunks of
  // the first range are changed.
  fill(later, 0x4005, 12, 0x77);
  std::string text = intel_hex_text(first);
  // The end record of the first text is cut off and that of the second closes the whole. Left in
  // the middle, it would end the file before the later records.
  text = text.substr(0, text.rfind(":00000001FF")) + intel_hex_text(later);
  rig_setup_t setup;
  setup.image = first;
  // setup.image is what the panel should hold in the end, so it is merged in file order, the later
  // bytes over the earlier ones.
  for (const auto& [at, byte] : later) setup.image[at] = byte;  // the later record wins
  upgrade_rig_t rig(setup);
  // Written after the rig is built, so that this text with its overlapping records is the firmware
  // file the run reads.
  rig.folder.write("velm01.hex", text);
  rig.run();
  EXPECT_EQ(rig.ui.status(), L"Upgrade terminated") << narrow(rig.ui.status());
  EXPECT_TRUE(rig.panel_upgraded());
}

// Setting the file aside leaves neither a kept configuration nor one in the panel. The search must
// then stop with directions that can be followed, not merely report that nothing is there.
TEST(LonUpgradeFaults, AKeptFileSetAsideOverAPanelWithoutItsConfigurationLeavesAWayOn) {
  const rig_setup_t setup = velmar_setup();
  upgrade_rig_t rig(setup);
  rig.relay.set_fault({fault_e::reply_refused, reply_number(setup, write_memory_at(0x4000))});
  rig.run();
  ASSERT_TRUE(contains(rig.ui.status(), left_offline)) << narrow(rig.ui.status());
  const std::string name = rig.handler->panel_name();
  // Overwrites the good file which the failed upgrade left under the same name.
  rig.folder.write("kept/panel-" + name + ".cfg", "damaged");
  rig.relay.set_fault({});
  rig.kept = std::make_shared<net::lon::kept_configurations_t>(rig.kept->folder());
  rig.restart();
  rig.ui.clear();
  rig.ui.kept_answer = device_ui_t::kept_set_aside;
  rig.run();
  const std::wstring file = rig.kept->file_of(name);
  // The installer learns which file was set aside and under which name a
  // sound copy is taken, not to put back what was just set aside.
  EXPECT_EQ(rig.ui.state(), device_ui_t::state_restart);
  // The name asked for is the plain one, without the set-aside ending, because that is where a
  // search looks for a sound copy.
  EXPECT_TRUE(contains(rig.ui.status(), L"Move the file kept there (<" + file + L">) into <" +
                                            rig.kept->folder() +
                                            L">, leaving no copy behind, then click Restart."))
      << narrow(rig.ui.status());
  // The damaged file has to be named too, so that it is not mistaken for the copy to be moved in.
  EXPECT_TRUE(contains(rig.ui.status(), L"<" + file + L".set-aside-1>")) << narrow(rig.ui.status());
}

// Two panels that look alike from outside, offline and giving no configuration, need different
// advice: one still holds its own and just has to be started again, the other has none.
TEST(LonUpgradeFaults, ASearchThatRefusesSaysTheTruthAndTheWayOn) {
  const rig_setup_t setup = velmar_setup();
  {  // Configured and taken offline, never upgraded: its configuration is
     // there, it is only not given while the panel is offline.
    upgrade_rig_t rig(setup);
    // Sent to the panel directly and not through the relay, so it belongs to the scene and not to
    // the tool's own frames.
    rig.relay.bus().panel().on_explicit_message(0x6C, {0x00});
    // Counted after the panel was taken offline, so that this change is not laid to the tool.
    const std::size_t modes = rig.relay.bus().panel().state().modes.size();
    rig.run();
    EXPECT_EQ(rig.ui.state(), device_ui_t::state_restart);
    EXPECT_TRUE(contains(rig.ui.status(),
                         L"The panel is configured and offline: it does not give its "
                         L"configuration while it is offline, and none is kept for it in <" +
                             rig.kept->folder() + L">. Switch the panel off and on again"))
        << narrow(rig.ui.status());
    EXPECT_EQ(rig.relay.bus().panel().state().modes.size(), modes) << "the panel is not touched";
    // The way it says: started again, the panel is online and upgrades.
    rig.relay.bus().panel().restart();
    // On the same computer, with nothing kept: the upgrade has to succeed with the configuration
    // read from the panel itself.
    rig.start_again(false);
    EXPECT_EQ(rig.ui.status(), L"Upgrade terminated") << narrow(rig.ui.status());
    EXPECT_TRUE(rig.panel_upgraded());
  }
  {  // A kept file of a blank configuration can never be given back: the
     // installer sets it aside instead of meeting it at every Restart.
    upgrade_rig_t rig(setup);
    rig.relay.set_fault({fault_e::reply_refused, reply_number(setup, write_memory_at(0x4000))});
    rig.run();
    ASSERT_TRUE(contains(rig.ui.status(), left_offline)) << narrow(rig.ui.status());
    const std::string name = rig.panel_name();
    // A well-formed file with blank contents: eight records of the usual sizes, 21 bytes for the
    // main one and 5 for the others, all zero. Its form and checksum are in order, so it can be
    // turned down for its contents alone, not as damaged.
    net::lon::panel_configuration_t blank;
    blank.kind = "Velmar";
    blank.records.assign(8, std::vector<std::uint8_t>(5, 0));
    blank.records[0].assign(21, 0);
    rig.folder.write("kept/panel-" + name + ".cfg", net::lon::kept_file_text({name, blank}));
    rig.relay.set_fault({});
    rig.kept = std::make_shared<net::lon::kept_configurations_t>(rig.kept->folder());
    rig.restart();
    rig.ui.clear();
    rig.ui.kept_answer = device_ui_t::kept_set_aside;
    // The panel has lost its configuration as well, so after the file is set aside the search has
    // nothing to go on with and must stop.
    rig.run();
    const std::wstring file = rig.kept->file_of(name);
    ASSERT_EQ(rig.ui.questions().size(), 1u);
    EXPECT_TRUE(contains(rig.ui.questions()[0], L"The configuration kept for the panel in <" + file +
                                                    L"> is not whole: blank or written in part"))
        << narrow(rig.ui.questions()[0]);
    EXPECT_EQ(rig.ui.state(), device_ui_t::state_restart);
    EXPECT_TRUE(contains(rig.ui.status(), L"The panel is without an application and holds no configuration"))
        << narrow(rig.ui.status());
    EXPECT_TRUE(contains(rig.ui.status(), L"<" + file + L".set-aside-1>")) << narrow(rig.ui.status());
    // Asks the store itself, not the status: the file must really be gone from the name at which a
    // search looks.
    EXPECT_FALSE(rig.kept->holds(name)) << "the next Restart meets the blank file no more";
  }
}

// The last step of an upgrade is to remove the kept file. If that fails and the tool still said it
// was done, the next search would find the file and offer an old configuration for a panel that is
// complete.
TEST(LonUpgradeFaults, AKeptFileWhoseRemovalFailsKeepsTheUpgradeFromEnding) {
  const rig_setup_t setup = velmar_setup();
  // Run just for its number of requests, which marks the moment when the last reply comes and only
  // the removal remains.
  upgrade_rig_t clean(setup);
  clean.run();
  upgrade_rig_t rig(setup);
  // The name comes from the rig, since no search has yet told the handler which panel it is.
  const std::string file = rig.folder.path() + "/kept/panel-" + rig.panel_name() + ".cfg";
  // As the last reply comes, a folder stands where the kept file was.
  rig.relay.set_action(clean.relay.requests(), [&] {
    ::unlink(file.c_str());
    ::mkdir(file.c_str(), 0700);
  });
  // During this run the file is unlinked and a folder made under its name. A folder cannot be
  // removed as a file can, so the removal fails whatever rights the test runs with.
  rig.run();
  EXPECT_EQ(rig.ui.state(), device_ui_t::state_restart);
  EXPECT_TRUE(
      contains(rig.ui.status(),
               L"The upgrade did not end: the panel shows its new firmware and its configuration, but "
               L"the kept file is not settled. Remove it by hand: the panel needs nothing more. (Cannot "
               L"remove the configuration kept for the panel in <" +
                   wide(file) + L">: "))
      << narrow(rig.ui.status());
  // The failure concerns the file alone; the panel really is in the state the message gives it.
  EXPECT_TRUE(rig.panel_upgraded());
  // Removed by hand, nothing is offered at the next upgrade.
  ::rmdir(file.c_str());
  rig.restart();
  rig.ui.clear();
  rig.run();
  // With the folder gone there is nothing kept for the panel, so the search has no reason to ask.
  EXPECT_TRUE(rig.ui.questions().empty());
  EXPECT_EQ(rig.ui.status(), L"Upgrade terminated") << narrow(rig.ui.status());
}

// The installer has to choose between two configurations and needs to know where the kept one
// comes from. A copy can come back after it has served, because its original stays on the other
// computer, so the tool has to know one it has already given back.
TEST(LonUpgradeFaults, AKeptFileIsNamedByPanelDateAndOriginAndACopyGivenBackIsNotOfferedAgain) {
  const rig_setup_t setup = velmar_setup();
  // Made from the setup's own configuration, so that giving it back returns the panel to what
  // panel_upgraded() expects.
  const net::lon::panel_configuration_t original =
      held_configuration(setup.panel.config, panel_model_e::velmar);
  // The same date and last field are used again for the file kept here, so in the table the
  // account is what makes one of them a copy.
  const net::lon::kept_origin_t copied{"2026-01-05 14:02", "anna@laptop", "0123456789ABCDEF"};
  // The panel was configured anew since its configuration was kept.
  const struct {
    const char* what;
    std::string description;  // the panel's own now
    net::lon::kept_origin_t origin;
    std::wstring named;
  } cases[] = {
      {"a copy from another computer", "Entrance B", copied,
       L"(kept on 2026-01-05 14:02 by anna@laptop, on another computer or account), but the panel is "
       L"configured and online with another one (\"Entrance B\")"},
      {"a copy under the same description", "Entrance A", copied,
       L"(kept on 2026-01-05 14:02 by anna@laptop, on another computer or account), but the panel is "
       L"configured and online with another one (\"Entrance A\", the same description with other settings)"},
      {"a file kept here",
       "Entrance B",
       {"2026-01-05 14:02", net::lon::kept_configurations_t::this_account(), "0123456789ABCDEF"},
       L"(kept on 2026-01-05 14:02 by " + wide(net::lon::kept_configurations_t::this_account()) + L", here)"},
      {"a file kept before files told their origin",
       "Entrance B",
       {},
       L"(kept at a date its file does not tell)"},
  };
  for (const auto& c : cases) {
    upgrade_rig_t rig(setup);
    panel_config_t anew = setup.panel.config;
    anew.description = c.description;
    // One bit flipped in the main record makes the settings differ even where the description
    // stays "Entrance A"; without it that case would have nothing to ask about.
    anew.main_record[0] ^= 0x01;
    rig.relay.bus().panel().configure(anew);
    const std::string name = rig.panel_name();
    const std::string kept_file = net::lon::kept_file_text({name, original, c.origin});
    ::mkdir((rig.folder.path() + "/kept").c_str(), 0700);
    rig.folder.write("kept/panel-" + name + ".cfg", kept_file);
    // Reads the folder afresh, now that the file from outside has been put into it.
    rig.kept = std::make_shared<net::lon::kept_configurations_t>(rig.kept->folder());
    rig.restart();
    // No answer is set, so the rig's default one holds, under which the kept configuration is
    // given back and the upgrade goes to its end.
    rig.run();
    const std::wstring file = rig.kept->file_of(name);
    ASSERT_EQ(rig.ui.questions().size(), 1u) << c.what;
    EXPECT_TRUE(contains(rig.ui.questions()[0], L"A configuration (\"Entrance A\") is kept for the panel " +
                                                    wide(name) + L" in <" + file +
                                                    L"> from an upgrade that did not end " + c.named))
        << c.what << ": " << narrow(rig.ui.questions()[0]);
    EXPECT_EQ(rig.ui.status(), L"Upgrade terminated") << c.what << ": " << narrow(rig.ui.status());
    EXPECT_TRUE(rig.panel_upgraded()) << c.what;
    // The second half is about copies only. A file kept here, or one that tells no origin, is not
    // called a copy and ends its case at this point.
    if (!net::lon::kept_configurations_t::copied(c.origin)) continue;

    // The same copy put back (copied again from where its original stayed)
    // is settled: it is never offered again.
    const std::size_t modes = rig.relay.bus().panel().state().modes.size();
    // Exactly the same bytes as before, origin included, as a second copying from the other
    // computer would bring them.
    rig.folder.write("kept/panel-" + name + ".cfg", kept_file);
    rig.kept = std::make_shared<net::lon::kept_configurations_t>(rig.kept->folder());
    rig.restart();
    rig.ui.clear();
    rig.run();
    // The question still comes, since a file is there, but it must now say that this one was given
    // back already and no longer offer it as unfinished work.
    ASSERT_EQ(rig.ui.questions().size(), 1u) << c.what;
    EXPECT_TRUE(
        contains(rig.ui.questions()[0],
                 L"The configuration kept for the panel in <" + file +
                     L">, a copy of one kept on 2026-01-05 14:02 by anna@laptop, was given back to the "
                     L"panel here on "))
        << c.what << ": " << narrow(rig.ui.questions()[0]);
    EXPECT_EQ(rig.ui.state(), device_ui_t::state_restart) << c.what;
    // The panel already has this configuration, so the search stops without a further change of
    // mode.
    EXPECT_EQ(rig.relay.bus().panel().state().modes.size(), modes) << c.what << ": the panel is not touched";
  }
}

// Reads of different sizes can be told apart by the length of their replies, but only until a size
// comes round again. Two reads of the same size over equal bytes then have replies that look
// alike, and the tool still has to know which read each belongs to.
TEST(LonUpgradeFaults, AReadBackReplyIsTiedToItsOwnReadWhateverItsDistance) {
  // One byte throughout, over more reads than there are sizes in turn: a
  // read and the read as many reads later ask for the same bytes.
  rig_setup_t setup;
  // Fills 4000 to 495F, 2400 bytes. The counter is wider than an address and is narrowed only when
  // used as a key.
  for (unsigned address = 0x4000; address < 0x4000 + 2400; ++address)
    setup.image[static_cast<std::uint16_t>(address)] = 0x42;
  // Gives the read frames and the numbers of their replies; the rig that is disturbed is built
  // later, from the same setup.
  upgrade_rig_t clean(setup);
  clean.run();
  struct read_t {
    int frame;
    unsigned address, count;
  };
  std::vector<read_t> reads;
  const auto& log = clean.relay.request_log();
  // Takes address and count out of each memory read: the bytes at 11 and 12 are the address, high
  // byte first, and the one at 13 is the count. 40 0B there gives 400B.
  for (std::size_t i = 0; i < log.size(); ++i)
    if (explicit_request(0x6D)(log[i]))
      reads.push_back({static_cast<int>(i) + 1, unsigned{log[i][11]} << 8 | log[i][12], log[i][13]});
  // The first read that asks as much as one before it did.
  std::size_t again = 1;
  while (again < reads.size() && reads[again].count != reads[0].count) ++again;
  // Without a second read of the same size there would be no pair to confuse, and the index below
  // would lie past the end.
  ASSERT_LT(again, reads.size());
  const read_t& late = reads[again];
  // A write inside that read never lands: it is lost on its way, and a
  // late copy of the write before it stands for its success.
  const unsigned chunk = 0x4000 + 11 * ((late.address - 0x4000 + 10) / 11);
  // The lost chunk must lie wholly inside this one read, so that no neighbouring read can find the
  // difference in its place.
  ASSERT_LE(chunk + 11, late.address + late.count);
  // Zero stands for "not found yet" and ends the loop at the first match, as reply numbers begin
  // at 1.
  int first_reply = 0;
  for (std::size_t i = 0; i < clean.relay.answered().size() && first_reply == 0; ++i)
    if (clean.relay.answered()[i] == reads[0].frame) first_reply = static_cast<int>(i) + 1;
  // That read's request lost too, and a copy of the first read's reply
  // comes in its place.
  upgrade_rig_t rig(setup);
  // Four faults in two pairs. The first pair leaves one chunk unwritten but believed written. The
  // second takes away the request of the read that would show it and puts the first read's reply
  // in its place, delayed by the distance between the two frames.
  rig.relay.set_faults(
      {{fault_e::reply_repeated_late,
        reply_number(setup, write_memory_at(static_cast<std::uint16_t>(chunk - 11)))},
       {fault_e::request_lost, request_number(setup, write_memory_at(static_cast<std::uint16_t>(chunk)))},
       // (one reply fewer before it: the lost write has none)
       {fault_e::reply_repeated_late, first_reply - 1, late.frame - reads[0].frame},
       {fault_e::request_lost, late.frame}});
  rig.run();
  ASSERT_TRUE(rig.relay.fault_played());
  // The copied reply holds just the bytes the image has there, so the difference can come to light
  // only if that reply is turned down and the read is asked again.
  EXPECT_TRUE(
      contains(rig.ui.status(), L"the panel's memory at " + stdext::to_text(chunk, 16, 4) + L" differs"))
      << narrow(rig.ui.status());
  EXPECT_TRUE(contains(rig.ui.status(), left_offline)) << narrow(rig.ui.status());
}

// A check of memory right after the writes would pass here, since the firmware was there at that
// time. Only a look taken after the panel's last start sees what it really runs on.
TEST(LonUpgradeFaults, TheLastLookAtMemoryFollowsThePanelsLastStart) {
  // A panel whose loader, at its start with the new application, falls
  // back to the firmware it held before.
  const rig_setup_t setup = velmar_setup();
  upgrade_rig_t rig(setup);
  rig.relay.bus().panel().loader_falls_back();
  rig.run();
  EXPECT_NE(rig.ui.status(), L"Upgrade terminated");
  // No address is expected, as the older firmware may differ from the new one at more than one
  // place.
  EXPECT_TRUE(contains(rig.ui.status(), L"differs from the firmware written to it"))
      << narrow(rig.ui.status());
  EXPECT_TRUE(contains(rig.ui.status(), left_offline)) << narrow(rig.ui.status());
  // The upgrade has not ended, so the configuration must stay on disk for the Restart.
  EXPECT_TRUE(rig.configuration_kept());
}
