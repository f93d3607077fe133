// The firmware upgrade job: the configuration is read (or the kept one
// taken), the image is read and checked whole, the configuration is kept
// safe, the device is taken offline and made applicationless, the image is
// written with Write Memory messages in two phases split at address 0x4000,
// its checksum recalculated, the device configured and started, the panel's
// memory read back (after that start) over every range written and compared
// with the image, the device brought back online (each state confirmed by
// Query Status), its configuration written back and compared, and the kept
// configuration removed. Write Memory and Set Node Mode successes name
// neither address nor mode: they confirm nothing on their own, the read-back
// does.
#include <algorithm>
#include <exception>
#include <memory>
#include <set>

#include "net/lon/device_handler.h"
#include "stdext/file_reader.h"
#include "stdext/message.h"
#include "stdext/sleep.h"
#include "stdext/text.h"

namespace net {
namespace lon {
namespace {

// Node modes and states of Set Node Mode.
constexpr std::uint8_t mode_offline = 0x00;
constexpr std::uint8_t mode_online = 0x01;
constexpr std::uint8_t mode_reset = 0x02;
constexpr std::uint8_t mode_change_state = 0x03;
constexpr std::uint8_t state_applicationless = 0x03;
constexpr std::uint8_t state_configured = 0x04;

// Where the second phase of the image starts.
constexpr std::uint32_t second_phase_address = 0x4000;

// The read-back's largest Read Memory, and how many sizes (down from it)
// its reads take in turn.
constexpr std::size_t read_back_largest = 64;
constexpr std::size_t read_back_sizes = 32;

std::wstring quoted(const wchar_t* text, const std::wstring& value) {
  return (stdext::format_text_t(stdext::translate(text)) % value).str();
}

}  // namespace

stdext::image_limits_t panel_image_limits() {
  stdext::image_limits_t limits;
  limits.memory_end = panel_memory_size;
  limits.max_bytes = panel_memory_size;
  // A record of one byte with an extended address record before it takes
  // about 32 characters: no file of records for this memory is longer.
  limits.max_file_size = 64 * std::size_t{panel_memory_size};
  return limits;
}

bool firmware_image_t::next(firmware_chunk_t& chunk) {
  std::uint32_t start = 0;
  chunk.length = reader_->read(chunk.data.data(), chunk.data.size(), start);
  chunk.address = static_cast<std::uint16_t>(start);
  chunk.percent = reader_->percent();
  return chunk.length != 0;
}

std::size_t firmware_image_bytes(firmware_image_t& image, std::size_t* chunks) {
  std::size_t bytes = 0, count = 0;
  firmware_chunk_t chunk;
  image.rewind();
  while (image.next(chunk)) bytes += chunk.length, ++count;
  image.rewind();
  if (chunks != nullptr) *chunks = count;
  return bytes;
}

firmware_image_t load_firmware_image(const std::wstring& file_name) {
  std::unique_ptr<stdext::file_reader_t> reader;
  try {
    reader = stdext::make_file_reader(file_name, panel_image_limits());
  } catch (const std::exception& error) {
    // The reader knows what is wrong; the installer must also know which file.
    stdext::raise_error((stdext::format_text_t(stdext::translate(L"Firmware file <%1>: %2")) % file_name %
                         stdext::from_utf8(error.what()))
                            .str());
  }
  if (!reader->is_open()) stdext::raise_error(quoted(L"Cannot open firmware file <%1>", file_name));
  std::uint8_t buffer[firmware_chunk_size];
  std::uint32_t start = 0;
  if (reader->read(buffer, firmware_chunk_size, start) == 0)
    stdext::raise_error(quoted(L"Firmware file <%1> holds no data", file_name));
  reader->rewind();
  return firmware_image_t(std::move(reader));
}

void device_handler_t::upgrade(const std::wstring& port_name) {
  // A panel resumed is left without a working firmware until an upgrade
  // ends well, whatever this run did to it.
  stage_ = resuming_ ? stage_e::offline : stage_e::untouched;
  const wchar_t* const left_offline_failed =
      L"The upgrade stopped before its end: the panel is left offline without a working firmware. Check the "
      L"cable and the serial interface adapter, then click Restart and run the upgrade again. (%1)";
  const wchar_t* const left_offline_cancelled =
      L"Upgrade cancelled: the panel is left offline without a working firmware. Click Restart and run the "
      L"upgrade again.";
  const wchar_t* const left_unconfigured_failed =
      L"The upgrade stopped before its end: the panel has its new firmware but not yet its configuration. "
      L"Check the cable and the serial interface adapter, then click Restart to finish the upgrade with the "
      L"configuration kept. (%1)";
  const wchar_t* const left_unconfigured_cancelled =
      L"Upgrade cancelled: the panel has its new firmware but not yet its configuration. Click Restart to "
      L"finish the upgrade with the configuration kept.";
  // The panel is done; only the kept file is not settled, and a file left
  // would be offered over the panel's configuration at a later upgrade.
  const wchar_t* const not_settled =
      L"The upgrade did not end: the panel shows its new firmware and its configuration, but the kept file "
      L"is not settled. Remove it by hand: the panel needs nothing more. (%1)";
  try {
    run_upgrade(port_name);
  } catch (const cancelled_error_t&) {
    switch (stage_) {
      case stage_e::untouched:
        stdext::raise_error(stdext::translate(L"Upgrade cancelled: the panel was not changed"));
      case stage_e::offline:
        stdext::raise_error(stdext::translate(left_offline_cancelled));
      case stage_e::firmware_written:
        stdext::raise_error(stdext::translate(left_unconfigured_cancelled));
      case stage_e::configured:
        stdext::raise_error(quoted(not_settled, stdext::translate(L"Cancelled")));
    }
  } catch (const std::exception& error) {
    // Once the device is touched the installer must know what state it is
    // left in, and what to do.
    switch (stage_) {
      case stage_e::untouched:
        throw;
      case stage_e::offline:
        stdext::raise_error(quoted(left_offline_failed, stdext::from_utf8(error.what())));
      case stage_e::firmware_written:
        stdext::raise_error(quoted(left_unconfigured_failed, stdext::from_utf8(error.what())));
      case stage_e::configured:
        stdext::raise_error(quoted(not_settled, stdext::from_utf8(error.what())));
    }
  }
}

void device_handler_t::run_upgrade(const std::wstring& port_name) {
  std::shared_ptr<protocol_t> stack = connect(port_name);
  device_address_t address = make_address(stack);
  std::shared_ptr<config_handler_t> handler = config_handler();
  if (!handler) stdext::raise_error(quoted(L"Cannot upgrade devices of type <%1>", program_id()));
  // A kept configuration is the panel's own; a panel whose upgrade did not
  // end may hold one not whole by now.
  if (!resuming_) handler->read_again(address, *this);
  // What is not whole is never a panel's own: keeping it and writing it
  // back would end the upgrade over a configuration the panel lost.
  if (!handler->holds_whole())
    stdext::raise_error(resuming_ ? quoted(L"The configuration kept for the panel in <%1> is not whole: it "
                                           L"cannot be given back to the panel",
                                           kept_->file_of(panel_name()))
                                  : lost_configuration_text());
  firmware_image_t image = choose_firmware();

  // Safe before the panel is touched: a Restart gives it back from here.
  if (handler->has_configuration()) kept_->keep(panel_name(), handler->configuration());
  resuming_ = handler->has_configuration();

  write_firmware(address, image);
  stage_ = stage_e::firmware_written;
  handler->restore(address, *this);
  stage_ = stage_e::configured;

  // The upgrade ends only once nothing of it is left to offer later.
  kept_->forget(panel_name());
  resuming_ = false;
  ui_.set_status(stdext::translate(L"Upgrade terminated"));
  ui_.set_state(device_ui_t::state_start);
}

firmware_image_t device_handler_t::choose_firmware() {
  ui_.set_status(stdext::translate(L"Looking for firmware file"));
  const device_info_t record = config_handler()->record();
  std::wstring file;
  if (!firmware_name_.empty()) {
    const std::wstring family = widen(record.prefix);
    if (stdext::to_lower_ascii(family.substr(0, 4)) != stdext::to_lower_ascii(firmware_name_.substr(0, 4)))
      stdext::raise_error(
          (stdext::format_text_t(stdext::translate(L"Cannot upgrade devices of type <%1> with file <%2>")) %
           family % firmware_name_)
              .str());
    file = path_in_folder(folder_, firmware_name_);
  } else {
    file = path_in_folder(folder_, widen(record.firmware));
  }
  // The whole file is read and checked here, before the device is touched.
  return load_firmware_image(file);
}

void device_handler_t::set_node_mode(device_address_t& address, std::initializer_list<std::uint8_t> mode,
                                     const wchar_t* name) {
  ask_explicit(address, explicit_set_node_mode, packet_t(mode), stdext::translate(name));
}

void device_handler_t::write_memory(device_address_t& address, const firmware_chunk_t& chunk,
                                    unsigned pause_ms) {
  packet_ostream_t data;
  data << std::uint8_t{0x00} << chunk.address << static_cast<std::uint8_t>(chunk.length)
       << std::uint8_t{0x00};
  for (std::uint8_t byte : chunk.bytes()) data << byte;
  ask_explicit(address, explicit_write_memory, data,
               quoted(L"Write Memory at %1", stdext::to_text(chunk.address, 16, 4)), pause_ms);
}

void device_handler_t::read_back(device_address_t& address, firmware_image_t& image) {
  // Each address's last byte written, -1 where nothing is.
  std::vector<std::int16_t> expected(panel_memory_size, -1);
  firmware_chunk_t chunk;
  for (image.rewind(); image.next(chunk);)
    for (std::size_t i = 0; i < chunk.length; ++i) expected[std::size_t{chunk.address} + i] = chunk.data[i];
  // A reply names no address: a late copy of another read's reply is told
  // apart only by its size and its bytes. The sizes are taken in turn, so
  // that reads near one another ask for different sizes; a reply equal to
  // one taken before, however far back, is taken only with a second
  // (confirm_memory).
  std::set<std::string> taken;
  std::size_t reads = 0;
  for (std::size_t at = 0; at < panel_memory_size;) {
    if (expected[at] < 0) {
      ++at;
      continue;
    }
    const std::size_t count = std::min(read_back_largest - reads % read_back_sizes, panel_memory_size - at);
    confirm_memory(address, expected, static_cast<std::uint16_t>(at), count, taken);
    at += count;
    ++reads;
  }
}

void device_handler_t::confirm_memory(device_address_t& address, const std::vector<std::int16_t>& expected,
                                      std::uint16_t first, std::size_t count, std::set<std::string>& taken) {
  packet_ostream_t data;
  data << std::uint8_t{0x00} << first << static_cast<std::uint8_t>(count);
  const std::wstring where = stdext::to_text(first, 16, 4);
  // Where the panel differs; the first byte for a reply of another size.
  std::size_t differs = first;
  // A late copy of an earlier read's reply that got past its size answers
  // this one with other bytes: only a read that keeps differing is a
  // difference. One with the very bytes of a reply taken before may be its
  // copy, the panel's own reply to this read lost: it confirms this read
  // only with another reply of this read that agrees. The reply is
  // awaited, which is all the pace the panel asks.
  bool agreed_once = false, agreed_last = false;
  for (int attempt = 0; attempt < request_tries; ++attempt) {
    const packet_t read =
        ask_explicit(address, explicit_read_memory, data, quoted(L"Read Memory at %1", where), 0);
    differs = first;
    agreed_last = false;
    if (read.size() != count) continue;
    std::size_t i = 0;
    while (i < count && (expected[first + i] < 0 || read[i] == expected[first + i])) ++i;
    if (i == count) {
      if (taken.insert(std::string(read.begin(), read.end())).second || agreed_once) return;
      agreed_once = agreed_last = true;
      continue;
    }
    differs = first + i;
  }
  if (agreed_last)
    stdext::raise_error(quoted(
        L"Read Memory at %1: the panel's reply agrees with the firmware, but no second one came to tell "
        L"it from a copy of an earlier read's reply",
        where));
  stdext::raise_error(
      (stdext::format_text_t(stdext::translate(
           L"Read Memory at %1: the panel's memory at %2 differs from the firmware written to it")) %
       where % stdext::to_text(differs, 16, 4))
          .str());
}

void device_handler_t::confirm_node_state(device_address_t& address, std::uint8_t expected) {
  std::uint8_t state = 0;
  // A late copy of an earlier Query Status reply may tell an earlier state:
  // only a state that keeps differing is a difference.
  for (int attempt = 0; attempt < request_tries; ++attempt) {
    const packet_t status =
        ask_explicit(address, explicit_query_status, packet_t{}, stdext::translate(L"Query Status"));
    if (status.size() <= query_status_state_offset)
      stdext::raise_error(stdext::translate(L"The panel's reply to Query Status is incomplete"));
    state = status[query_status_state_offset];
    if (state == expected) return;
  }
  stdext::raise_error((stdext::format_text_t(stdext::translate(L"Query Status: the panel is %1, not %2")) %
                       node_state_name(state) % node_state_name(expected))
                          .str());
}

void device_handler_t::report_progress(const firmware_chunk_t& chunk) {
  const int remaining = static_cast<int>((100.0L - chunk.percent) * 100.0L);
  if (remaining == last_progress_) return;
  last_progress_ = remaining;
  ui_.set_progress(remaining);
}

void device_handler_t::write_firmware(device_address_t& address, firmware_image_t& image) {
  ui_.set_status(stdext::translate(L"Slaughtering device"));
  check_cancel();
  // From here on the device may have no application until the image is
  // whole and it is back online.
  stage_ = stage_e::offline;
  set_node_mode(address, {mode_offline}, L"Set Node Mode (offline)");
  set_node_mode(address, {mode_change_state, state_applicationless}, L"Set Node Mode (applicationless)");

  firmware_chunk_t chunk;
  bool more = image.next(chunk);
  for (; more && chunk.address != second_phase_address; more = image.next(chunk))
    write_memory(address, chunk, 300);
  set_node_mode(address, {mode_reset}, L"Set Node Mode (reset)");

  ui_.set_status(stdext::translate(L"Writing new firmware"));
  last_progress_ = 100;
  for (; more; more = image.next(chunk)) {
    write_memory(address, chunk, 50);
    pause(1);
    report_progress(chunk);
  }

  ui_.set_status(stdext::translate(L"Taking device back to working state"));
  pause(1000);
  ask_explicit(address, explicit_checksum_recalculate, packet_t{0x01},
               stdext::translate(L"Checksum Recalculate"));
  set_node_mode(address, {mode_change_state, state_configured}, L"Set Node Mode (configured)");
  // The panel starts here as it will at every start from now on: what its
  // loader takes at a start is what it runs. The last look at its memory
  // follows this start, and it is read, not counted from the replies.
  set_node_mode(address, {mode_reset}, L"Set Node Mode (reset)");
  set_node_mode(address, {mode_offline}, L"Set Node Mode (offline)");
  confirm_node_state(address, node_configured_offline);
  read_back(address, image);
  set_node_mode(address, {mode_online}, L"Set Node Mode (online)");
  confirm_node_state(address, node_configured);
}

}  // namespace lon
}  // namespace net
