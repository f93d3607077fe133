// The firmware upgrade against the simulated panel: the image is read and
// checked whole before the panel is touched, written in its two phases and
// confirmed write by write; the panel ends configured, online and with its
// configuration back. And the failures: a bad or unsuitable file never
// reaches the panel, a write the panel does not confirm fails the upgrade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "net/lon/device_handler.h"
#include "sim/bench.h"
#include "stdext/message.h"

using namespace net::lon;
using velmar_sim::bench_t;
using velmar_sim::memory_image_t;

namespace {

// The second start is the one the last look at memory follows.
const std::vector<std::string> full_sequence{"offline", "applicationless", "reset", "configured",
                                             "reset",   "offline",         "online"};

// Set Node Mode requests before the first phase and before the second.
constexpr std::size_t first_phase = 2;
constexpr std::size_t second_phase = 3;

// A bench whose search has found the panel.
struct searched_t : bench_t {
  explicit searched_t(std::chrono::milliseconds reply_wait = device_handler_t::default_reply_wait)
      : bench_t({}, {}, reply_wait) {
    search();
    EXPECT_EQ(ui.state(), device_ui_t::state_next) << ui.status();
    ui.clear();
  }
};

// An image with a gap before 0x4000, so that a chunk starts there.
memory_image_t split_image() {
  memory_image_t image;
  velmar_sim::fill(image, 0x3E00, 200, 1);
  velmar_sim::fill(image, 0x4000, 300, 2);
  return image;
}

// The text up to the end of its `lines`th line: a file cut at a line end.
std::string first_lines(const std::string& text, int lines) {
  std::size_t end = 0;
  for (int i = 0; i < lines; ++i) end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

// What the installer reads when the upgrade stops with the panel offline,
// before the cause.
const std::wstring left_offline =
    L"The upgrade stopped before its end: the panel is left offline without a working firmware. Check the "
    L"cable and the serial interface adapter, then click Restart and run the upgrade again. (";

bool contains(const std::vector<std::wstring>& texts, const std::wstring& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::string error_of(const std::wstring& file) {
  try {
    load_firmware_image(file);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

}  // namespace

TEST(LonFirmwareImage, AFileIsReadWholeIntoChunksOfElevenBytes) {
  velmar_sim::scratch_folder_t folder;
  memory_image_t image;
  velmar_sim::fill(image, 0x0000, 48, 1);
  firmware_image_t loaded =
      load_firmware_image(velmar_sim::wide(folder.write("image.hex", velmar_sim::intel_hex_text(image))));
  std::vector<firmware_chunk_t> chunks;
  for (firmware_chunk_t chunk; loaded.next(chunk);) chunks.push_back(chunk);
  std::vector<std::pair<unsigned, std::size_t>> layout;
  for (const auto& chunk : chunks) layout.emplace_back(chunk.address, chunk.bytes().size());
  EXPECT_EQ(layout,
            (std::vector<std::pair<unsigned, std::size_t>>{{0, 11}, {11, 11}, {22, 11}, {33, 11}, {44, 4}}));
  EXPECT_EQ(chunks[1].bytes().front(), image.at(11));
  for (std::size_t i = 1; i < chunks.size(); ++i) EXPECT_LE(chunks[i - 1].percent, chunks[i].percent);
  EXPECT_LE(chunks.back().percent, 100.0L);

  // Walked again from the start, the image gives the same chunks.
  std::size_t count = 0;
  EXPECT_EQ(firmware_image_bytes(loaded, &count), 48u);
  EXPECT_EQ(count, chunks.size());
  firmware_chunk_t first;
  ASSERT_TRUE(loaded.next(first));
  EXPECT_EQ(first.address, 0u);
  EXPECT_EQ(std::vector<std::uint8_t>(first.bytes().begin(), first.bytes().end()),
            std::vector<std::uint8_t>(chunks[0].bytes().begin(), chunks[0].bytes().end()));
}

TEST(LonFirmwareImage, FilesTheDeviceCannotTakeAreRefused) {
  velmar_sim::scratch_folder_t folder;
  memory_image_t top;
  velmar_sim::fill(top, 0xFFF0, 16, 3);
  const std::string top_s37 = velmar_sim::srecord_text(top);
  memory_image_t block;
  velmar_sim::fill(block, 0x1000, 255, 4);
  std::string overlapping;
  const std::string record = velmar_sim::intel_hex_text(block, 255);
  const std::string data_record = record.substr(0, record.find('\n') + 1);
  for (int i = 0; i < 260; ++i) overlapping += data_record;
  overlapping += ":00000001FF\r\n";
  const struct {
    const char* name;
    std::string text;
    std::string error;  // the file's path is appended by the test where it shows
  } cases[] = {
      {"empty.hex", ":00000001FF\n", "holds no data"},
      {"segment.hex", ":020000021000EC\n:0100000055AA\n:00000001FF\n",
       "Data outside the device memory at address 10000, placed there by the extended segment address "
       "record 1000 of line 1 (line 2)"},
      {"wrap.s37", "S3091000000001020304DC\nS70500000000FA\n",
       "Data outside the device memory at address 10000000 (line 1)"},
      {"crc.hex", ":0100000055AB\n:00000001FF\n", "Invalid CRC in HEX file (line 1)"},
      {"top.s37", top_s37, ""},
      // S1 and S2 data records count like S3 ones.
      {"s1.s37", "S10B00100102030405060708C0\nS9030010EC\n", ""},
      {"s2.s37", "S207012345090A0B71\nS804000000FB\n",
       "Data outside the device memory at address 12345 (line 1)"},
      {"s2_low.s37", "S2070000F0090A0BEA\nS804000000FB\n", ""},
      // 260 overlapping records of 255 bytes: more than the memory holds.
      {"overlapping.hex", overlapping, "More data than the 65536 bytes the device memory holds (line 258)"},
  };
  for (const auto& c : cases) {
    const std::wstring file = velmar_sim::wide(folder.write(c.name, c.text));
    const std::string error = error_of(file);
    if (c.error.empty())
      EXPECT_EQ(error, "") << c.name;
    else
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
  EXPECT_EQ(error_of(folder.wpath() + L"/missing.hex"),
            "Cannot open firmware file <" + folder.path() + "/missing.hex>");
}

TEST(LonFirmwareUpgrade, TheImageGoesInTwoPhasesAndThePanelComesBackWithItsConfiguration) {
  searched_t bench;
  const memory_image_t image = split_image();
  bench.write_firmware("VELM_split.hex", velmar_sim::intel_hex_text(image));
  bench.upgrade(L"VELM_split.hex");  // the family is compared without regard to case

  EXPECT_EQ(bench.ui.status(), L"Upgrade terminated");
  EXPECT_EQ(bench.ui.states(), std::vector<int>{device_ui_t::state_start});
  EXPECT_EQ(bench.ui.statuses(),
            (std::vector<std::wstring>{L"Reading current configuration", L"Looking for firmware file",
                                       L"Slaughtering device", L"Writing new firmware",
                                       L"Taking device back to working state", L"Writing configuration",
                                       L"Checking the configuration written", L"Upgrade terminated"}));

  const velmar_sim::panel_state_t panel = bench.adapter.panel_state();
  EXPECT_EQ(panel.image, image);
  EXPECT_EQ(panel.modes, full_sequence);
  EXPECT_TRUE(panel.online);
  EXPECT_FALSE(panel.applicationless);
  EXPECT_EQ(panel.config, velmar_sim::sample_config());
  ASSERT_FALSE(panel.writes.empty());
  for (const auto& write : panel.writes) {
    EXPECT_TRUE(write.count >= 1 && write.count <= 11) << write.address;
    EXPECT_EQ(write.after_modes, write.address < 0x4000 ? first_phase : second_phase) << write.address;
  }
  const auto second = std::find_if(panel.writes.begin(), panel.writes.end(),
                                   [](const auto& write) { return write.after_modes == second_phase; });
  ASSERT_NE(second, panel.writes.end());
  EXPECT_EQ(second->address, 0x4000);

  // Progress only in the second phase, only when it changes, counting down.
  const std::vector<int> progress = bench.ui.progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_LT(progress.front(), 10000);
  EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end(), std::less_equal<int>()), progress.end());
}

TEST(LonFirmwareUpgrade, WhereTheImageMeetsAddress4000DecidesThePhases) {
  const struct {
    const char* what;
    std::uint16_t first;
    std::size_t count;
    std::size_t phase_one_writes;
  } cases[] = {
      {"starts at 0x4000: everything after the reset", 0x4000, 100, 0},
      {"runs over 0x4000 without a chunk there: everything before it", 0x3F00, 400, 37},
  };
  for (const auto& c : cases) {
    searched_t bench;
    memory_image_t image;
    velmar_sim::fill(image, c.first, c.count, 5);
    bench.write_firmware("velm01.hex", velmar_sim::intel_hex_text(image));
    bench.upgrade();  // no name: the record's default image
    EXPECT_EQ(bench.ui.status(), L"Upgrade terminated") << c.what;
    const velmar_sim::panel_state_t panel = bench.adapter.panel_state();
    EXPECT_EQ(panel.image, image) << c.what;
    EXPECT_EQ(panel.modes, full_sequence) << c.what;
    const auto phase_one = std::count_if(panel.writes.begin(), panel.writes.end(),
                                         [](const auto& write) { return write.after_modes == first_phase; });
    EXPECT_EQ(static_cast<std::size_t>(phase_one), c.phase_one_writes) << c.what;
    EXPECT_TRUE(std::all_of(panel.writes.begin(), panel.writes.end(),
                            [](const auto& write) { return write.count > 0; }))
        << c.what << ": no empty write";
  }
}

TEST(LonFirmwareUpgrade, AFileThatDoesNotSuitIsRefusedBeforeThePanelIsTouched) {
  searched_t bench;
  bench.write_firmware("other.hex", velmar_sim::intel_hex_text(split_image()));
  bench.write_firmware("velm_crc.hex", ":100000000102030405060708090A0B0C0D0E0F1077\n:00000001FF\n");
  bench.write_firmware("velm_empty.hex", ":00000001FF\n");
  bench.write_firmware("velm_high.hex", ":020000021000EC\n:0100000055AA\n:00000001FF\n");
  // Cut at a line end: every record that is there reads well.
  bench.write_firmware("velm_cut.hex", first_lines(velmar_sim::intel_hex_text(split_image()), 10));
  bench.write_firmware("velm_cut.s37", first_lines(velmar_sim::srecord_text(split_image()), 5));
  const std::wstring folder = bench.folder.wpath();
  const struct {
    const wchar_t* name;
    std::wstring error;
  } cases[] = {
      {L"other.hex", L"Cannot upgrade devices of type <Velm01> with file <other.hex>"},
      {L"velm_crc.hex", L"Firmware file <" + folder + L"/velm_crc.hex>: Invalid CRC in HEX file (line 1)"},
      {L"velm_cut.hex",
       L"Firmware file <" + folder + L"/velm_cut.hex>: No end record in HEX file (the file is incomplete)"},
      {L"velm_cut.s37",
       L"Firmware file <" + folder + L"/velm_cut.s37>: No end record in S37 file (the file is incomplete)"},
      {L"velm_empty.hex", L"Firmware file <" + bench.folder.wpath() + L"/velm_empty.hex> holds no data"},
      {L"velm_high.hex",
       L"Firmware file <" + folder +
           L"/velm_high.hex>: Data outside the device memory at address 10000, placed there by "
           L"the extended segment address record 1000 of line 1 (line 2)"},
      {L"velm_missing.hex", L"Cannot open firmware file <" + bench.folder.wpath() + L"/velm_missing.hex>"},
  };
  for (const auto& c : cases) {
    bench.ui.clear();
    bench.upgrade(c.name);
    EXPECT_EQ(bench.ui.status(), c.error) << c.name;
    EXPECT_EQ(bench.ui.states(), std::vector<int>{device_ui_t::state_restart}) << c.name;
    const velmar_sim::panel_state_t panel = bench.adapter.panel_state();
    EXPECT_TRUE(panel.explicit_codes.empty()) << c.name << ": nothing but the configuration read was sent";
    EXPECT_EQ(panel.config, velmar_sim::sample_config()) << c.name;
    EXPECT_TRUE(panel.online) << c.name;
  }
}

TEST(LonFirmwareUpgrade, APanelThatStopsConfirmingWritesFailsTheUpgrade) {
  searched_t bench(std::chrono::milliseconds(1000));
  bench.write_firmware("velm01.hex", velmar_sim::intel_hex_text(split_image()));
  bench.adapter.change_panel([](velmar_sim::simulated_panel_t& panel) { panel.fall_silent_after_writes(5); });
  bench.upgrade();
  EXPECT_EQ(bench.ui.status(),
            left_offline + L"Read timed out: the panel did not answer Write Memory at 3E37)");
  EXPECT_EQ(bench.ui.states(), std::vector<int>{device_ui_t::state_restart});
  EXPECT_FALSE(contains(bench.ui.statuses(), L"Upgrade terminated"));
  const velmar_sim::panel_state_t panel = bench.adapter.panel_state();
  EXPECT_EQ(panel.writes.size(), 5u);  // the sixth went unanswered, and nothing followed it
  EXPECT_EQ(panel.modes, (std::vector<std::string>{"offline", "applicationless"}));
}

TEST(LonFirmwareUpgrade, AWriteThePanelRefusesFailsTheUpgradeThere) {
  searched_t bench;
  bench.write_firmware("velm01.hex", velmar_sim::intel_hex_text(split_image()));
  bench.adapter.change_panel([](velmar_sim::simulated_panel_t& panel) { panel.refuse_writes_after(3); });
  bench.upgrade();
  EXPECT_EQ(bench.ui.status(), left_offline + L"The panel refused Write Memory at 3E21)");
  EXPECT_EQ(bench.ui.states(), std::vector<int>{device_ui_t::state_restart});
  EXPECT_FALSE(contains(bench.ui.statuses(), L"Upgrade terminated"));
  const velmar_sim::panel_state_t panel = bench.adapter.panel_state();
  EXPECT_EQ(panel.modes, (std::vector<std::string>{"offline", "applicationless"}));
  EXPECT_EQ(panel.explicit_codes.back(), 0x6E);
}

TEST(LonFirmwareUpgrade, APortThatVanishesMidwaySaysThePanelIsLeftOfflineAndWhatToDo) {
  searched_t bench(std::chrono::milliseconds(1000));
  bench.write_firmware("velm01.hex", velmar_sim::intel_hex_text(split_image()));
  bench.adapter.unplug_after_writes(7);
  bench.upgrade();
  const std::wstring status = bench.ui.status();
  EXPECT_EQ(status.rfind(left_offline, 0), 0u) << status;
  // The system's own word follows: the write fails on the line that hung
  // up, or, when the line went between a write and its answer, the answer
  // never comes.
  const std::wstring cause = status.substr(std::min(status.size(), left_offline.size()));
  EXPECT_TRUE(cause == stdext::system_error_text(EIO) + L")" || cause.rfind(L"Read timed out", 0) == 0)
      << status;
  EXPECT_EQ(bench.ui.states(), std::vector<int>{device_ui_t::state_restart});
  EXPECT_FALSE(contains(bench.ui.statuses(), L"Upgrade terminated"));
  const velmar_sim::panel_state_t panel = bench.adapter.panel_state();
  EXPECT_EQ(panel.modes, (std::vector<std::string>{"offline", "applicationless"}));
  EXPECT_FALSE(panel.online);
}
