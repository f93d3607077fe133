// The tool's view of the one device it serves: it opens the protocol stack on
// a port, takes the adapter's frames apart, finds the device with the
// adapter's node search, chooses the configuration handler for its model,
// and runs the two jobs of the main dialog, the search and the firmware
// upgrade. It reports through a device_ui_t. One handler serves one search
// and the upgrade that follows it; each job opens the port afresh and closes
// it when it ends.
//
// Every request to the panel goes through one door (ask_explicit,
// ask_device): replies left over from earlier requests are dropped before
// it is sent, it takes only a reply meant for it (from the device found,
// with its response or message code), a refusal is a failure that names the
// request, and a reply that does not come is asked for again a bounded
// number of times, since every request the tool asks again is harmless to
// repeat. A success that cannot name its step (Write Memory, Set Node Mode)
// confirms nothing on its own: the upgrade's last stage reads the panel
// back. A Cancel stops a job at its next request or pause.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/lon/config_handler.h"
#include "net/lon/device_list.h"
#include "net/lon/device_messages.h"
#include "net/lon/device_ui.h"
#include "net/lon/kept_configurations.h"
#include "net/packet.h"
#include "net/protocol.h"
#include "net/timed_queue.h"
#include "stdext/file_reader.h"

namespace net {
namespace lon {

// The bytes per Write Memory message.
constexpr std::size_t firmware_chunk_size = 11;

// The panel's memory as a Write Memory message reaches it (16-bit
// addresses): no image may hold data outside it or more data than it.
constexpr std::uint32_t panel_memory_size = 0x10000;
// The limits a firmware file is read under: the panel's memory, and a text
// no longer than any file of records for that memory can be.
stdext::image_limits_t panel_image_limits();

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
// extension "s37") under panel_image_limits, to be handed out in chunks of
// at most 11 bytes. Raises "Firmware file <%1>: %2" with the reader's error
// (syntax, checksums, record lengths, data outside the panel's memory or
// more than it holds, each naming its line; a missing end record; a file
// too long), "Cannot open firmware file <%1>" and "Firmware file <%1> holds
// no data".
firmware_image_t load_firmware_image(const std::wstring& file_name);

// The number of bytes of the image (and of its chunks, when asked), counted
// by a walk that leaves the image at its start.
std::size_t firmware_image_bytes(firmware_image_t& image, std::size_t* chunks = nullptr);

// What a job raises when it stops at a Cancel.
class cancelled_error_t : public std::runtime_error {
 public:
  cancelled_error_t();
};

// One reply a connection message asks for: its message code, the least
// number of data bytes it must carry, and whether it is a text, which came
// whole only with its closing zero byte.
struct reply_shape_t {
  std::uint8_t code;
  std::size_t length;
  bool text = false;
};

// What a node state (node_state_e) is called in a failure text.
std::wstring node_state_name(std::uint8_t state);

class device_handler_t {
 public:
  // The 17-byte device record of the search: program id (0-7), neuron id
  // (8-13), state, subnet, node.
  using device_record_t = std::array<std::uint8_t, 17>;
  // The adapter's welcome: length byte, program id (8), configured flag,
  // subnet, node, domain length (at most 6), domain id (6).
  using welcome_record_t = std::array<std::uint8_t, 19>;
  // Makes the bottom layer of the stack for a port name (make_transport by
  // default).
  using transport_maker_t = std::function<std::shared_ptr<protocol_t>(const std::wstring& port_name)>;

  // Every wait for a reply or an event ends after this long.
  static constexpr std::chrono::milliseconds default_reply_wait{5000};
  // How many times a request is sent before its silence fails the job.
  static constexpr int request_tries = 3;

  // `ui` and `devices` are not owned and must outlive the handler.
  // `folder` is where the firmware files are looked for.
  device_handler_t(device_ui_t& ui, const device_list_t& devices, std::wstring folder = firmware_folder(),
                   std::chrono::milliseconds reply_wait = default_reply_wait);
  device_handler_t(const device_handler_t&) = delete;
  device_handler_t& operator=(const device_handler_t&) = delete;
  ~device_handler_t();

  // Where the configurations of panels under upgrade are kept; shared by
  // the handlers of one run of the tool, so that a Restart finds them. By
  // default the handler keeps them in memory only.
  void set_kept_configurations(std::shared_ptr<kept_configurations_t> kept);
  // Replaces make_transport (tests put a relay there).
  void set_transport_maker(transport_maker_t maker) { transport_maker_ = std::move(maker); }

  // Opens the stack for the port (or the "emulate" trace), attaches this
  // handler above it, asks the adapter for its welcome (again, when it does
  // not come) and waits for it. Raises "Welcome timeout" (naming the port
  // and what to check) and the port's errors. The replies of an earlier job
  // that were never taken are dropped. The stack delivers to this handler,
  // which must outlive it.
  std::shared_ptr<protocol_t> connect(const std::wstring& port_name);

  // Receives one adapter frame (command, length, data); runs on the bus
  // reader thread.
  void on_packet(const packet_t& packet);

  // The search job: finds the one device on the bus (each domain asked
  // again before no device is said) and takes its configuration: the one
  // kept from an upgrade of that panel that did not end (resuming() is then
  // true; a damaged kept file, or one kept for a panel configured and
  // online with another configuration, is the installer's choice), else
  // the one it reads from the panel, which only a panel configured and
  // online holds. Ends in state 1 when exactly one device was found and its
  // configuration had, else in state 2; a failure over a panel whose
  // upgrade did not end says it is left offline.
  void search(const std::wstring& port_name);
  // The upgrade job: re-reads the configuration of the device found by the
  // search (unless it resumes a kept one), reads and checks the firmware
  // file whole, keeps the configuration safe, loads the firmware into the
  // device, starts it and reads its memory back, confirms its states with
  // Query Status, writes the configuration back and reads it back to
  // compare, and removes the kept configuration. Ends with "Upgrade
  // terminated" and state 0 only when the panel showed all of it and the
  // kept file is gone; a failure once the device was touched (or over a
  // panel resumed) says in which state it is left and what to do.
  void upgrade(const std::wstring& port_name);

  // Runs a job; a standard exception it throws sets state 2 and shows its
  // text as the status.
  void run_job(void (device_handler_t::*job)(const std::wstring&), const std::wstring& port_name);
  // The two jobs as the main dialog queues them.
  void search_job(const std::wstring& port_name);
  void upgrade_job(const std::wstring& port_name, const std::wstring& firmware_name);

  // Asks the job that runs to stop at its next request or pause; from any
  // thread. The next job starts afresh.
  void cancel();

  // The configuration handler's name, or "Unknown" without one.
  std::wstring device_name() const;
  // The third field of the configuration handler's record, or "Unknown".
  std::wstring device_type() const;
  // True when the search took the configuration kept from an upgrade of
  // this panel that did not end: the upgrade then gives the panel that one.
  bool resuming() const { return resuming_; }

  // --- used by the configuration handlers and the upgrade ---

  device_ui_t& ui() { return ui_; }
  const device_list_t& device_list() const { return devices_; }

  // Sends the explicit message `code` with the payload (then the pause)
  // and returns the panel's success response to it (after the response
  // code). A response of another request is passed over; a failure
  // response raises "The panel refused %1" (the request's name); a read's
  // (Query Status, Read Memory) success with another response to the same
  // code already behind it (one of them a late copy) makes the request
  // asked again; no response raises "Read timed out: the panel did not
  // answer %1" after request_tries tries.
  packet_t ask_explicit(device_address_t& address, std::uint8_t code, const packet_t& payload,
                        const std::wstring& name, unsigned pause_ms = 300);
  // Sends the connection message `code` without payload and returns the
  // replies it asks for, in order, each the data after its message code.
  // A device message of another code is passed over; a reply shorter than
  // its shape, a text without its end, a reply of the set that comes once
  // too often, or a reply
  // that does not come makes the request asked again, and after
  // request_tries tries raises "The panel's reply to %1 is incomplete" or
  // "Read timed out: the panel did not answer %1".
  std::vector<packet_t> ask_device(device_address_t& address, std::uint8_t code,
                                   const std::vector<reply_shape_t>& replies, const std::wstring& name);
  // Raises cancelled_error_t when a Cancel was asked.
  void check_cancel() const;
  // Pauses the job, raising cancelled_error_t at a Cancel.
  void pause(unsigned ms) const;

  // The next device message (its code, then its data); raises "Read timed
  // out".
  packet_t read_device_message();
  // The next explicit-message result (status, response code, data); raises
  // "Read timed out".
  packet_t read_explicit_reply();

  int found() const;
  device_record_t device_record() const;
  // The device record's program id as text (up to its first zero byte).
  std::wstring program_id() const;
  // The device record's neuron id in hex (12 digits): the name its
  // configuration is kept under.
  std::string panel_name() const;
  welcome_record_t welcome_record() const;
  std::shared_ptr<config_handler_t> config_handler() const;
  void set_config_handler(std::shared_ptr<config_handler_t> handler);
  const std::wstring& firmware_name() const { return firmware_name_; }
  kept_configurations_t& kept_configurations() { return *kept_; }

 private:
  using packet_queue_t = timed_queue_t<packet_t>;
  using event_queue_t = timed_queue_t<int>;

  // How far the upgrade has taken the device, for what a failure says.
  enum class stage_e { untouched, offline, firmware_written, configured };

  // Waits for an interface event of the kind; false when none came in
  // time. Events of other kinds are passed over.
  bool wait_event(int kind);
  // Takes the next packet of the queue until the deadline; false when none
  // came. Raises cancelled_error_t at a Cancel.
  bool take(packet_queue_t& queue, timed_queue_t<packet_t>::clock_t::time_point deadline, packet_t& out);
  // A device address for the current device record and the stack.
  device_address_t make_address(const std::shared_ptr<protocol_t>& stack) const;
  // The search's steps; search adds what a Cancel or a failure says.
  void find_device(const std::wstring& port_name);
  // The configuration kept for the panel found, as the installer chooses
  // when the kept file is damaged, not whole or not the panel's, or the
  // panel, configured and online, holds another one (which is then read,
  // and `read` set); nothing when none is kept or it was set aside. Raises
  // what the installer's stop says.
  std::optional<panel_configuration_t> choose_kept(device_address_t& address, config_handler_t& handler,
                                                   bool& read);
  // What a search that stopped says of the panel, around `text` (what
  // stopped it): nothing more when no configuration is kept for it (for any
  // panel, before one was found); else that its last upgrade did not end,
  // left offline or, when it reports itself configured and online, maybe
  // without its configuration yet, and what to do.
  std::wstring search_stopped_text(const std::wstring& text, bool cancelled) const;
  // When, by whom and where the configuration kept for the panel found was
  // kept, as the questions over it name it.
  std::wstring kept_origin_text() const;
  // What a stop over a panel found in `state`, other than configured and
  // online, with nothing kept for it says: taken offline, how to bring it
  // back online (or where a kept file goes when its upgrade did not end);
  // without an application, that it lost its configuration and where the
  // kept file goes; and the files set aside for it.
  std::wstring not_online_text(std::uint8_t state) const;
  // What a stop over a panel whose configuration is not whole says: it lost
  // its own, where a kept one may be, and the files set aside for it.
  std::wstring lost_configuration_text() const;
  // " Files kept for it before were set aside: ..." naming them, or "".
  std::wstring set_aside_text() const;
  // The upgrade's steps; upgrade adds what a failure says of the device.
  void run_upgrade(const std::wstring& port_name);
  // The firmware file: the chosen one or the record's default, checked.
  firmware_image_t choose_firmware();
  // Writes the firmware image: offline, applicationless, the image in its
  // two phases, its checksum, configured, a start (the loader takes what
  // it will run), offline, its read-back, then online, each state
  // confirmed by Query Status.
  void write_firmware(device_address_t& address, firmware_image_t& image);
  // One Write Memory of a chunk, with its pause; the device must confirm it.
  void write_memory(device_address_t& address, const firmware_chunk_t& chunk, unsigned pause_ms);
  void set_node_mode(device_address_t& address, std::initializer_list<std::uint8_t> mode,
                     const wchar_t* name);
  // Reads the panel's memory back over every address the image writes,
  // and compares it with the image as the panel holds it once every chunk
  // is written (a later record wins over an earlier one).
  void read_back(device_address_t& address, firmware_image_t& image);
  // Reads [first, first + count) back with one Read Memory and compares the
  // written bytes; a reply equal to one in `taken` (the replies this
  // read-back took) counts only with a second that agrees, and the reply
  // taken joins them. Raises "Read Memory at %1: the panel's memory at %2
  // differs from the firmware written to it" when it keeps differing.
  void confirm_memory(device_address_t& address, const std::vector<std::int16_t>& expected,
                      std::uint16_t first, std::size_t count, std::set<std::string>& taken);
  // Asks Query Status; raises "Query Status: the panel is %1, not %2" when
  // the node state it keeps reporting is not `expected`.
  void confirm_node_state(device_address_t& address, std::uint8_t expected);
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
  transport_maker_t transport_maker_;
  std::shared_ptr<kept_configurations_t> kept_;

  // Guards what the reader thread and the jobs share (below).
  mutable std::mutex mutex_;
  // Made afresh by connect; a reader thread of an earlier stack that is
  // still running fills the queues it took, which nobody reads any more.
  std::shared_ptr<packet_queue_t> device_messages_;
  std::shared_ptr<packet_queue_t> explicit_replies_;
  std::shared_ptr<event_queue_t> events_;
  int found_ = 0;
  std::vector<std::array<std::uint8_t, 6>> found_ids_;  // the neuron ids counted in found_
  device_record_t device_record_{};
  welcome_record_t welcome_record_{};
  std::shared_ptr<config_handler_t> config_handler_;

  std::atomic<bool> cancelled_{false};
  // Set once a search has ended its node search: answers to a node search
  // are passed over from then on.
  std::atomic<bool> device_fixed_{false};

  // Job state (worker thread only).
  bool resuming_ = false;
  stage_e stage_ = stage_e::untouched;
  int last_progress_ = 100;
  std::wstring firmware_name_;
};

}  // namespace lon
}  // namespace net
