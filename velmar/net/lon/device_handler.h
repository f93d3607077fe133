// The tool's view of the one device it serves: it opens the protocol stack on
// a port, takes the adapter's frames apart, finds the device with the
// adapter's node search, chooses the configuration handler for its model,
// and runs the two jobs of the main dialog, the search and the firmware
// upgrade. It reports through a device_ui_t. One handler serves one search
// and the upgrade that follows it; each job opens the port afresh and closes
// it when it ends. Replies are taken only from the device that was asked.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "net/lon/config_handler.h"
#include "net/lon/device_list.h"
#include "net/lon/device_messages.h"
#include "net/lon/device_ui.h"
#include "net/packet.h"
#include "net/protocol.h"
#include "net/timed_queue.h"
#include "stdext/file_reader.h"

namespace net {
namespace lon {

// The bytes per Write Memory message.
constexpr std::size_t firmware_chunk_size = 11;

// One run of contiguous bytes of a firmware image, as the upgrade writes it
// with one Write Memory message, and how far into the file the reader was
// after it (0 to 100).
struct firmware_chunk_t {
  std::uint16_t address = 0;
  std::array<std::uint8_t, firmware_chunk_size> data{};
  std::size_t length = 0;
  long double percent = 0.0L;

  std::span<const std::uint8_t> bytes() const { return {data.data(), length}; }
};

// A checked firmware image. It is kept as the reader parsed it: every data
// byte of the file in one buffer, the records as offsets into it, so that
// the image costs little more than its own bytes; the chunks are cut from
// it as they are asked for, in file order.
class firmware_image_t {
 public:
  explicit firmware_image_t(std::unique_ptr<stdext::file_reader_t> reader) : reader_(std::move(reader)) {}

  // The next chunk; false after the last.
  bool next(firmware_chunk_t& chunk);
  // Starts again at the first chunk.
  void rewind() { reader_->rewind(); }

 private:
  std::unique_ptr<stdext::file_reader_t> reader_;
};

// Reads and checks a whole firmware file (Intel HEX, or S-records for the
// extension "s37"), to be handed out in chunks of at most 11 bytes. Raises
// "Firmware file <%1>: %2" with the reader's error (syntax, checksums,
// record lengths, a missing end record), "Cannot open firmware file <%1>",
// "Firmware file <%1> holds no data", and "Firmware file <%1> holds data
// outside the device memory" for data past address 0xFFFF, which a Write
// Memory message cannot reach.
firmware_image_t load_firmware_image(const std::wstring& file_name);

// The number of bytes of the image (and of its chunks, when asked), counted
// by a walk that leaves the image at its start.
std::size_t firmware_image_bytes(firmware_image_t& image, std::size_t* chunks = nullptr);

class device_handler_t {
 public:
  // The 17-byte device record of the search: program id (0-7), neuron id
  // (8-13), state, subnet, node.
  using device_record_t = std::array<std::uint8_t, 17>;
  // The adapter's welcome: length byte, program id (8), configured flag,
  // subnet, node, domain length (at most 6), domain id (6).
  using welcome_record_t = std::array<std::uint8_t, 19>;

  // Every wait for a reply or an event ends after this long.
  static constexpr std::chrono::milliseconds default_reply_wait{5000};

  // `ui` and `devices` are not owned and must outlive the handler.
  // `folder` is where the firmware files are looked for.
  device_handler_t(device_ui_t& ui, const device_list_t& devices, std::wstring folder = firmware_folder(),
                   std::chrono::milliseconds reply_wait = default_reply_wait);
  device_handler_t(const device_handler_t&) = delete;
  device_handler_t& operator=(const device_handler_t&) = delete;
  ~device_handler_t();

  // Opens the stack for the port (or the "emulate" trace), attaches this
  // handler above it, asks the adapter for its welcome and waits for it.
  // Raises "Welcome timeout" (naming the port and what to check) and the
  // port's errors. The replies of an
  // earlier job that were never taken are dropped. The stack delivers to
  // this handler, which must outlive it.
  std::shared_ptr<protocol_t> connect(const std::wstring& port_name);

  // Receives one adapter frame (command, length, data); runs on the bus
  // reader thread.
  void on_packet(const packet_t& packet);

  // The search job: finds the one device on the bus and reads its
  // configuration; ends in state 1 when exactly one device was found and
  // read, else in state 2.
  void search(const std::wstring& port_name);
  // The upgrade job: re-reads the configuration of the device found by the
  // search, loads the firmware into it and writes the configuration back.
  // The firmware file is read and checked whole before the device is taken
  // offline, and each Write Memory must be confirmed by the device (else
  // "The device did not confirm the write at address %1", or "Read timed
  // out" when no answer comes). Ends with "Upgrade terminated" and state 0
  // only when every step succeeded; an error ends it where it happened.
  void upgrade(const std::wstring& port_name);

  // Runs a job; a standard exception it throws sets state 2 and shows its
  // text as the status.
  void run_job(void (device_handler_t::*job)(const std::wstring&), const std::wstring& port_name);
  // The two jobs as the main dialog queues them.
  void search_job(const std::wstring& port_name);
  void upgrade_job(const std::wstring& port_name, const std::wstring& firmware_name);

  // The configuration handler's name, or "Unknown" without one.
  std::wstring device_name() const;
  // The third field of the configuration handler's record, or "Unknown".
  std::wstring device_type() const;

  // --- used by the configuration handlers and the upgrade ---

  device_ui_t& ui() { return ui_; }
  const device_list_t& device_list() const { return devices_; }
  // The next device message (its data, after header, code and source id);
  // raises "Read timed out".
  packet_istream_t read_device_message();
  // The next explicit-message result (the frame from offset 7); raises
  // "Read timed out".
  packet_t read_explicit_reply();

  int found() const;
  device_record_t device_record() const;
  // The device record's program id as text (up to its first zero byte).
  std::wstring program_id() const;
  welcome_record_t welcome_record() const;
  std::shared_ptr<config_handler_t> config_handler() const;
  void set_config_handler(std::shared_ptr<config_handler_t> handler);
  const std::wstring& firmware_name() const { return firmware_name_; }

 private:
  using packet_queue_t = timed_queue_t<packet_t>;
  using event_queue_t = timed_queue_t<int>;

  // Waits for the next interface event; false when none came in time.
  bool wait_event(int& event);
  // A device address for the current device record and the stack.
  device_address_t make_address(const std::shared_ptr<protocol_t>& stack) const;
  // Sends an explicit message and takes its result, whatever it holds.
  void request(device_address_t& address, std::uint8_t code, std::initializer_list<std::uint8_t> data);
  // Writes the firmware image (the upgrade's main sequence). A failure once
  // the device was asked to go offline is raised as one that says the
  // device is left offline without a working firmware, with the cause.
  void write_firmware(device_address_t& address);
  // The sequence after the device went offline: applicationless, the image
  // in its two phases, then back to configured and online.
  void write_image(device_address_t& address, firmware_image_t& image);
  // One Write Memory of a chunk, with its pause; the device must confirm it.
  void write_memory(device_address_t& address, const firmware_chunk_t& chunk, unsigned pause_ms);
  void report_progress(const firmware_chunk_t& chunk);
  // True when the frame's 6 bytes at `offset` are the device's neuron id
  // (under mutex_).
  bool from_device(const packet_t& frame, std::size_t offset) const;
  void make_queues();
  std::shared_ptr<packet_queue_t> device_messages() const;
  std::shared_ptr<packet_queue_t> explicit_replies() const;
  std::shared_ptr<event_queue_t> events() const;

  device_ui_t& ui_;
  const device_list_t& devices_;
  const std::wstring folder_;
  const std::chrono::milliseconds reply_wait_;

  // Guards what the reader thread and the jobs share (below).
  mutable std::mutex mutex_;
  // Made afresh by connect; a reader thread of an earlier stack that is
  // still running fills the queues it took, which nobody reads any more.
  std::shared_ptr<packet_queue_t> device_messages_;
  std::shared_ptr<packet_queue_t> explicit_replies_;
  std::shared_ptr<event_queue_t> events_;
  int found_ = 0;
  device_record_t device_record_{};
  welcome_record_t welcome_record_{};
  std::shared_ptr<config_handler_t> config_handler_;

  // Job state (worker thread only).
  int write_address_ = 0;
  int last_progress_ = 100;
  std::wstring firmware_name_;
};

}  // namespace lon
}  // namespace net
