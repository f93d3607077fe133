// The firmware upgrade job: the image is read and checked whole, the device
// is taken offline and made applicationless, the image is written with
// Write Memory messages in two phases split at address 0x4000, the device is
// brought back to its working state and its configuration written back.
#include <exception>
#include <memory>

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
// One past the last address a Write Memory message reaches.
constexpr std::uint32_t memory_end = 0x10000;

// An explicit-message result as queued (the frame from offset 7): the last
// byte of the source id, the status (0: no response came), the response
// code, the response data.
bool confirms(const packet_t& result, std::uint8_t request_code) {
  return result.size() >= 3 && result[1] != 0 && result[2] == success_response(request_code);
}

std::wstring quoted(const wchar_t* text, const std::wstring& value) {
  return (stdext::format_text_t(stdext::translate(text)) % value).str();
}

}  // namespace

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
    reader = stdext::make_file_reader(file_name);
  } catch (const std::exception& error) {
    // The reader knows what is wrong; the installer must also know which file.
    stdext::raise_error((stdext::format_text_t(stdext::translate(L"Firmware file <%1>: %2")) % file_name %
                         stdext::from_utf8(error.what()))
                            .str());
  }
  if (!reader->is_open()) stdext::raise_error(quoted(L"Cannot open firmware file <%1>", file_name));
  // One walk checks every chunk before any is used.
  std::uint8_t buffer[firmware_chunk_size];
  bool any = false;
  for (;;) {
    std::uint32_t start = 0;
    const std::size_t count = reader->read(buffer, firmware_chunk_size, start);
    if (count == 0) break;
    if (start >= memory_end || count > memory_end - start)
      stdext::raise_error(quoted(L"Firmware file <%1> holds data outside the device memory", file_name));
    any = true;
  }
  if (!any) stdext::raise_error(quoted(L"Firmware file <%1> holds no data", file_name));
  reader->rewind();
  return firmware_image_t(std::move(reader));
}

void device_handler_t::upgrade(const std::wstring& port_name) {
  std::shared_ptr<protocol_t> stack = connect(port_name);
  device_address_t address = make_address(stack);
  std::shared_ptr<config_handler_t> handler = config_handler();
  if (!handler) stdext::raise_error(quoted(L"Cannot upgrade devices of type <%1>", program_id()));
  handler->read(address, *this);
  write_firmware(address);
  handler->write(address, *this);
  ui_.set_status(stdext::translate(L"Upgrade terminated"));
  ui_.set_state(device_ui_t::state_start);
}

void device_handler_t::request(device_address_t& address, std::uint8_t code,
                               std::initializer_list<std::uint8_t> data) {
  device_proxy_t message = make_explicit_message(address, code, 300);
  for (std::uint8_t byte : data) message << byte;
  message.send();
  read_explicit_reply();
}

void device_handler_t::write_memory(device_address_t& address, const firmware_chunk_t& chunk,
                                    unsigned pause_ms) {
  write_address_ = chunk.address;
  device_proxy_t message = make_explicit_message(address, explicit_write_memory, pause_ms);
  message << std::uint8_t{0x00} << chunk.address << static_cast<std::uint8_t>(chunk.length)
          << std::uint8_t{0x00};
  for (std::uint8_t byte : chunk.bytes()) message << byte;
  message.send();
  if (!confirms(read_explicit_reply(), explicit_write_memory))
    stdext::raise_error(quoted(L"The device did not confirm the write at address %1",
                               stdext::to_text(static_cast<unsigned>(write_address_), 16, 4)));
}

void device_handler_t::report_progress(const firmware_chunk_t& chunk) {
  const int remaining = static_cast<int>((100.0L - chunk.percent) * 100.0L);
  if (remaining == last_progress_) return;
  last_progress_ = remaining;
  ui_.set_progress(remaining);
}

void device_handler_t::write_firmware(device_address_t& address) {
  write_address_ = 0;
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
  firmware_image_t image = load_firmware_image(file);

  ui_.set_status(stdext::translate(L"Slaughtering device"));
  bool offline_sent = false;
  try {
    device_proxy_t offline = make_explicit_message(address, explicit_set_node_mode, 300);
    offline << mode_offline;
    offline.send();
    offline_sent = true;
    read_explicit_reply();
    write_image(address, image);
  } catch (const std::exception& error) {
    if (!offline_sent) throw;
    // From here on the device has no application until the image is whole
    // and it is back online: the installer must know what that means.
    stdext::raise_error(
        quoted(L"The upgrade stopped before its end: the panel is left offline without a "
               L"working firmware. Check the cable and the serial interface adapter, then "
               L"click Restart and run the upgrade again. (%1)",
               stdext::from_utf8(error.what())));
  }
}

void device_handler_t::write_image(device_address_t& address, firmware_image_t& image) {
  request(address, explicit_set_node_mode, {mode_change_state, state_applicationless});

  firmware_chunk_t chunk;
  bool more = image.next(chunk);
  for (; more && chunk.address != second_phase_address; more = image.next(chunk))
    write_memory(address, chunk, 300);
  request(address, explicit_set_node_mode, {mode_reset});

  ui_.set_status(stdext::translate(L"Writing new firmware"));
  last_progress_ = 100;
  for (; more; more = image.next(chunk)) {
    write_memory(address, chunk, 50);
    stdext::sleep_ms(1);
    report_progress(chunk);
  }

  ui_.set_status(stdext::translate(L"Taking device back to working state"));
  stdext::sleep_ms(1000);
  request(address, explicit_checksum_recalculate, {0x01});
  request(address, explicit_set_node_mode, {mode_change_state, state_configured});
  request(address, explicit_set_node_mode, {mode_offline});
  request(address, explicit_query_status, {});
  request(address, explicit_set_node_mode, {mode_online});
}

}  // namespace lon
}  // namespace net
