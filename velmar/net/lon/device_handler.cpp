// The device handler: connection, the adapter's frames and the search.
#include "net/lon/device_handler.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <tuple>

#include "net/channel.h"
#include "net/stack.h"
#include "stdext/message.h"
#include "stdext/sleep.h"
#include "stdext/text.h"

namespace net {
namespace lon {
namespace {

// Interface events of the event queue.
constexpr int event_welcome = 1;
constexpr int event_found = 2;
constexpr int event_no_more_nodes = 3;

// Domain bytes of the two systems the adapter may be set to.
constexpr std::uint8_t domain_vyr = 0x11;
constexpr std::uint8_t domain_dalen = 0x22;

// Where the fields start in the adapter's frames (command byte at 0).
constexpr std::size_t explicit_source_offset = 2;
// The six source bytes fill offsets 2 to 7, so the status follows at 8 and the response code at 9.
constexpr std::size_t explicit_status_offset = 8;
constexpr std::size_t update_code_offset = 5;
constexpr std::size_t update_source_offset = 6;
// The message code is at 5 and the six source bytes fill 6 to 11, so the data starts at 12.
constexpr std::size_t update_data_offset = 12;

// The node state in the search's device record.
constexpr std::size_t record_state = 14;

constexpr std::size_t welcome_domain_length = 12;
constexpr std::size_t welcome_first_domain_byte = 13;
// With the first domain byte at index 13, this limit makes 18 the last index a welcome can fill.
constexpr std::size_t max_domain_length = 6;

// Each domain byte other than domain_vyr is shown as the second system.
std::wstring searching_text(std::uint8_t domain) {
  return stdext::translate(L"Searching system ") + (domain == domain_vyr ? L"Vyr" : L"Dalen") +
         stdext::translate(L" devices...");
}

// Translates the text first and then fills %1, so a translation may put the name where its
// language needs it.
std::wstring named(const wchar_t* text, const std::wstring& name) {
  return (stdext::format_text_t(stdext::translate(text)) % name).str();
}

// The search stopped at the installer's word over a kept configuration.
class installer_stop_t : public std::runtime_error {
 public:
  // The type is of its own so that search can pass this error on unchanged. The text is held as
  // UTF-8, which run_job turns back into wide text.
  explicit installer_stop_t(const std::wstring& text) : std::runtime_error(stdext::to_utf8(text)) {}
};

}  // namespace

cancelled_error_t::cancelled_error_t()
    : std::runtime_error(stdext::to_utf8(stdext::translate(L"Cancelled"))) {}

device_handler_t::device_handler_t(device_ui_t& ui, const device_list_t& devices, std::wstring folder,
                                   std::chrono::milliseconds reply_wait)
    : ui_(ui),
      devices_(devices),
      folder_(std::move(folder)),
      reply_wait_(reply_wait),
      kept_(std::make_shared<kept_configurations_t>()) {
  // The queues exist from construction on, so cancel can wake them even before the first connect.
  make_queues();
}

device_handler_t::~device_handler_t() = default;

void device_handler_t::set_kept_configurations(std::shared_ptr<kept_configurations_t> kept) {
  if (kept) kept_ = std::move(kept);
}

// Replaces the queues instead of clearing them. A request that still holds an old queue keeps it
// alive through its shared pointer, while packets that arrive later go to the new one.
void device_handler_t::make_queues() {
  std::lock_guard<std::mutex> lock(mutex_);
  device_messages_ = std::make_shared<packet_queue_t>(reply_wait_);
  explicit_replies_ = std::make_shared<packet_queue_t>(reply_wait_);
  events_ = std::make_shared<event_queue_t>(reply_wait_);
}

std::shared_ptr<device_handler_t::packet_queue_t> device_handler_t::device_messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_messages_;
}

std::shared_ptr<device_handler_t::packet_queue_t> device_handler_t::explicit_replies() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return explicit_replies_;
}

std::shared_ptr<device_handler_t::event_queue_t> device_handler_t::events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

// Starts with fresh queues, builds the stack, attaches the receive routine and then asks for the
// welcome up to request_tries times. Returning the stack means that the adapter has answered and
// welcome_record_ is filled.
std::shared_ptr<protocol_t> device_handler_t::connect(const std::wstring& port_name) {
  make_queues();
  std::shared_ptr<protocol_t> stack =
      assemble_stack(transport_maker_ ? transport_maker_(port_name) : make_transport(port_name));
  // The channel holds a plain pointer to this handler, so the handler must outlive the stack. It
  // is attached before the first command goes out, as an answer would otherwise find no receiver.
  stack->set_upper(
      std::make_unique<details::channel_mem_fun_t<device_handler_t>>(this, &device_handler_t::on_packet));
  device_address_t address = make_address(stack);
  // Asking the adapter again for its welcome is harmless.
  for (int attempt = 0; attempt < request_tries; ++attempt) {
    check_cancel();
    (make_command(address, command_update) << std::uint8_t{0x01} << std::uint8_t{0x02}).send();
    if (wait_event(event_welcome)) return stack;
  }
  // A cancel must end as a cancel, not as the welcome timeout raised below.
  check_cancel();
  stdext::raise_error(
      (stdext::format_text_t(stdext::translate(
           L"Welcome timeout: the serial interface adapter on %1 did not answer the "
           L"Welcome request. Check the cable to the adapter, that %1 is the adapter's port, and "
           L"that the adapter and the panel are powered.")) %
       port_name)
          .str());
}

// Compares six bytes of the frame with bytes 8 to 13 of the device record. The caller must hold
// mutex_, because the record is read here without locking. A frame too short for the id counts as
// coming from another device.
bool device_handler_t::from_device(const packet_t& frame, std::size_t offset) const {
  return frame.size() >= offset + 6 &&
         std::equal(frame.begin() + offset, frame.begin() + offset + 6, device_record_.begin() + 8);
}

// Sorts incoming frames by their command byte into the queues on which the requests wait. The lock
// is held only around shared fields and is released before a queue is fetched, since the queue
// getters lock the same non-recursive mutex.
void device_handler_t::on_packet(const packet_t& packet) {
  if (packet.empty()) return;
  switch (packet[0]) {
    case command_no_more_nodes:
      events()->push(event_no_more_nodes);
      break;

    case command_welcome: {
      packet_istream_t in(packet.tail(1));
      welcome_record_t record{};
      for (std::size_t i = 0; i < welcome_domain_length; ++i) in >> record[i];
      std::uint8_t length = 0;
      in >> length;
      // Bounds the loop below and the stored count alike: a length byte of 9 is taken as 6.
      length = std::min<std::uint8_t>(length, max_domain_length);
      record[welcome_domain_length] = length;
      for (std::size_t i = 0; i < length; ++i) in >> record[welcome_first_domain_byte + i];
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored before the event is pushed, so whoever is woken by the welcome finds its data in
        // place.
        welcome_record_ = record;
      }
      events()->push(event_welcome);
      break;
    }

    case command_explicit: {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Responses of other nodes are dropped here, so ask_explicit never has to tell devices
        // apart.
        if (!from_device(packet, explicit_source_offset)) return;
      }
      // The queued packet starts with the status, then the response code, then the data. It may be
      // empty, as the check above only assures eight bytes; ask_explicit passes over results
      // shorter than two.
      explicit_replies()->push(packet.tail(explicit_status_offset));
      break;
    }

    case command_find: {
      // Once a search has found its device, it does not change: not under
      // the reads of the search, not under the upgrade.
      if (device_fixed_) return;
      // A reply cut short would name a device that is not there.
      if (packet.size() < 2 + std::tuple_size_v<device_record_t>) return;
      // The 2 skipped bytes are the same 2 that the size check adds to the record's length.
      packet_istream_t in(packet.tail(2));
      device_record_t record{};
      for (std::uint8_t& byte : record) in >> byte;
      // Only nodes whose program id starts with these four characters are counted or can become
      // the device; others merely show that the search goes on.
      const bool velm = std::memcmp(record.data(), "Velm", 4) == 0;
      int count = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // A node that answers twice (a repeated reply) is still one device.
        std::array<std::uint8_t, 6> id;
        std::copy(record.begin() + 8, record.begin() + 14, id.begin());
        // The record changes only with a new id. If a node with id A answers twice, found_ stays
        // 1; a second node with id B makes it 2 and leaves B's record here, which find_device does
        // not use, as it goes on only with a count of 1.
        if (velm && std::find(found_ids_.begin(), found_ids_.end(), id) == found_ids_.end()) {
          found_ids_.push_back(id);
          ++found_;
          device_record_ = record;
        }
        // Copied under the lock so that the status text can be made and shown after its release.
        count = found_;
      }
      if (velm) {
        stdext::debug_line_t line;
        line << L"Found device ";
        for (std::size_t i = 0; i < 8; ++i) line << static_cast<wchar_t>(record[i]);
        line << L'\n';
      }
      // Pushed for repeated and uncounted nodes too, since each event starts the wait for the end
      // of the search again.
      events()->push(event_found);
      ui_.set_status(
          (stdext::format_text_t(stdext::translate(L"Found %1 devices")) % stdext::to_text(count, 10, 1))
              .str());
      break;
    }

    case command_update: {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!from_device(packet, update_source_offset)) return;
      }
      // The message code, then the data (the source id is the device's).
      packet_t message{packet[update_code_offset]};
      // The source check above assures at least 12 bytes, so this start is at most the end of the
      // packet. A message without data is queued as its code alone.
      message.append(packet.begin() + update_data_offset, packet.end());
      device_messages()->push(message);
      break;
    }

    default:
      break;
  }
}

// Takes events until the wanted kind comes, and drops the others for good. False means that
// nothing came for a whole reply_wait_; a cancel raises instead.
bool device_handler_t::wait_event(int kind) {
  std::shared_ptr<event_queue_t> queue = events();
  // Each event passed over starts the wait again, as the end of a search
  // comes after the answers of every node.
  for (int event = 0; queue->pop_until(event, event_queue_t::clock_t::now() + reply_wait_, &cancelled_);)
    if (event == kind) return true;
  check_cancel();
  return false;
}

// The deadline is a fixed point in time, so messages that the caller passes over do not lengthen
// its wait. The cancel check runs even when a packet was taken, so a cancel wins over a reply that
// arrives at the same moment.
bool device_handler_t::take(packet_queue_t& queue, packet_queue_t::clock_t::time_point deadline,
                            packet_t& out) {
  const bool taken = queue.pop_until(out, deadline, &cancelled_);
  check_cancel();
  return taken;
}

// The flag is set before anyone is woken, so that a woken waiter finds it set. Queues and sleepers
// are woken separately, because a job may be waiting in either.
void device_handler_t::cancel() {
  cancelled_ = true;
  for (const auto& queue : {device_messages(), explicit_replies()}) queue->wake();
  events()->wake();
  stdext::wake_sleepers();
}

void device_handler_t::check_cancel() const {
  if (cancelled_) throw cancelled_error_t();
}

// The sleep ends early when cancelled_ is set, and that early end becomes the cancel error, so
// callers need no check of their own afterwards.
void device_handler_t::pause(unsigned ms) const {
  if (!stdext::sleep_ms_unless(ms, cancelled_)) throw cancelled_error_t();
}

// Sends one explicit request and returns the data behind status and response code. A refusal
// raises at once; silence, a status of 0 and a doubled read response each use up one of the
// request_tries attempts. When these run out, the timeout text is raised, whichever of the three
// it was.
packet_t device_handler_t::ask_explicit(device_address_t& address, std::uint8_t code, const packet_t& payload,
                                        const std::wstring& name, unsigned pause_ms) {
  std::shared_ptr<packet_queue_t> replies = explicit_replies();
  for (int attempt = 0; attempt < request_tries; ++attempt) {
    check_cancel();
    replies->clear();  // what is left there answered an earlier request
    (make_explicit_message(address, code, pause_ms) << payload).send();
    // One deadline covers the whole attempt, however many foreign responses are passed over.
    const auto deadline = packet_queue_t::clock_t::now() + reply_wait_;
    // The result: status (0: the device did not respond), response code,
    // data. Another request's response is passed over.
    for (packet_t result; take(*replies, deadline, result);) {
      // Status and response code are both read below, so a shorter result cannot be judged.
      if (result.size() < 2) continue;
      if (result[0] == 0) break;  // the adapter says the panel did not respond: ask again
      if (result[1] == failure_response(code)) stdext::raise_error(named(L"The panel refused %1", name));
      if (result[1] != success_response(code)) continue;
      // A read's reply is all it confirms. A second response to its code
      // already there means one of them answered an earlier request (a late
      // copy): which one answers this one cannot be told, so it is asked
      // again. (A write's success confirms nothing: the read-back does.)
      if (code != explicit_query_status && code != explicit_read_memory) return result.tail(2);
      bool twice = false;
      // With the present moment as its deadline, the queue only gives what is already there; the
      // check adds no wait to a normal read.
      for (packet_t extra; replies->pop_until(extra, packet_queue_t::clock_t::now(), nullptr);)
        twice = twice || (extra.size() >= 2 && extra[0] != 0 &&
                          (extra[1] == success_response(code) || extra[1] == failure_response(code)));
      if (!twice) return result.tail(2);
      // Leaves only the inner loop. The next attempt clears the queue and sends the request again.
      break;
    }
  }
  stdext::raise_error(named(L"Read timed out: the panel did not answer %1", name));
}

// Sends one request and collects one reply for each shape, in the order of `shapes`. The set is
// all or nothing: a missing, short or doubled reply discards what was collected and repeats the
// request, so a returned vector always has as many packets as there are shapes.
std::vector<packet_t> device_handler_t::ask_device(device_address_t& address, std::uint8_t code,
                                                   const std::vector<reply_shape_t>& shapes,
                                                   const std::wstring& name) {
  std::shared_ptr<packet_queue_t> messages = device_messages();
  bool incomplete = false;  // the last try had replies, but not the right ones
  for (int attempt = 0; attempt < request_tries; ++attempt) {
    check_cancel();
    incomplete = false;
    messages->clear();  // what is left there answered an earlier request
    make_connection_message(address, code).send();
    std::vector<packet_t> replies;
    bool whole = true;
    for (const reply_shape_t& shape : shapes) {
      // Each reply has a wait of its own, so a set of eight records may take up to eight times
      // reply_wait_ in one attempt.
      const auto deadline = packet_queue_t::clock_t::now() + reply_wait_;
      packet_t message;
      bool found = false;
      // Messages with another code are taken out and lost. A reply that comes ahead of its turn is
      // therefore missing later, which is why the shapes must stand in the panel's sending order.
      while (!found && take(*messages, deadline, message))
        found = !message.empty() && message[0] == shape.code;
      // The code byte does not count: a 21-byte record needs a message of at least 22 bytes. For a
      // text, a zero byte must follow somewhere behind the code, and a longer message is accepted.
      const bool cut =
          found && (message.size() - 1 < shape.length ||
                    (shape.text && std::find(message.begin() + 1, message.end(), 0) == message.end()));
      if (!found || cut) {
        whole = false;
        // Tells a reply that was cut from one that never came, for the error text after the last
        // attempt.
        incomplete = found;
        break;
      }
      // The code byte is dropped, so callers find the first data byte at index 0.
      replies.push_back(message.tail(1));
    }
    // One reply of the set too many means that one came twice: which of
    // them is which cannot be told.
    for (packet_t extra; whole && messages->pop_until(extra, packet_queue_t::clock_t::now(), nullptr);)
      for (const reply_shape_t& shape : shapes)
        if (!extra.empty() && extra[0] == shape.code) whole = false, incomplete = true;
    if (whole) return replies;
  }
  stdext::raise_error(named(
      incomplete ? L"The panel's reply to %1 is incomplete" : L"Read timed out: the panel did not answer %1",
      name));
}

// Takes a copy of the device record as it is now. An address made before the search does not
// follow what the search finds; find_device copies the id into it afterwards.
device_address_t device_handler_t::make_address(const std::shared_ptr<protocol_t>& stack) const {
  device_address_t address;
  device_record_t record = device_record();
  std::copy(record.begin(), record.end(), address.record.begin());
  address.stack = stack;
  return address;
}

// Runs the search and rewords its errors, so that the installer learns what state the panel may be
// in. The order of the handlers matters: the two special errors are runtime errors as well, and
// the general handler would catch them if it came first.
void device_handler_t::search(const std::wstring& port_name) {
  try {
    find_device(port_name);
  } catch (const installer_stop_t&) {
    throw;  // says itself what it left
  } catch (const cancelled_error_t&) {
    stdext::raise_error(search_stopped_text({}, true));
  } catch (const std::exception& error) {
    stdext::raise_error(search_stopped_text(stdext::from_utf8(error.what()), false));
  }
}

// Picks the text by what is known of the panel. With no kept configuration that could concern it,
// the plain error or cancel text is enough. With one, a single panel that is configured and online
// is told to finish its upgrade, and all other cases are treated as a panel without working
// firmware. `text` is not used for a cancel.
std::wstring device_handler_t::search_stopped_text(const std::wstring& text, bool cancelled) const {
  // Only a kept configuration tells; without a panel found, any panel whose
  // upgrade did not end may be the one on the line.
  const bool one = found() == 1;
  if (!(one ? kept_->holds(panel_name()) : kept_->holds_any()))
    return cancelled ? stdext::translate(L"Search cancelled: the panel was not changed") : text;
  if (one && device_record()[record_state] == node_configured)
    return cancelled
               ? stdext::translate(
                     L"Search cancelled: the panel's last upgrade did not end and it may not hold its "
                     L"configuration yet. Click Restart to finish the upgrade with the configuration kept.")
               : named(
                     L"The search stopped: the panel's last upgrade did not end and it may not hold its "
                     L"configuration yet. Check the cable and the serial interface adapter, then click "
                     L"Restart to finish the upgrade with the configuration kept. (%1)",
                     text);
  return cancelled
             ? stdext::translate(
                   L"Search cancelled: the panel is left offline without a working firmware. Click Restart "
                   L"and run the upgrade again.")
             : named(
                   L"The search stopped: the panel is left offline without a working firmware, as its "
                   L"last upgrade did not end. Check the cable and the serial interface adapter, then "
                   L"click Restart and run the upgrade again. (%1)",
                   text);
}

// Connects, searches both domains in turn, and goes on only with exactly one device. For that one
// it chooses the handler and makes sure that a whole configuration is held, either the kept one or
// the panel's own. Errors leave by exception, so the Next state at the end is reached only when
// all of this succeeded.
void device_handler_t::find_device(const std::wstring& port_name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    found_ = 0;
    found_ids_.clear();
  }
  // Lets find replies in again, after the count and the ids were cleared, so that they are counted
  // from zero.
  device_fixed_ = false;
  resuming_ = false;
  std::shared_ptr<protocol_t> stack = connect(port_name);
  device_address_t address = make_address(stack);
  pause(400);

  // One search of the domain; false when its end did not come.
  auto find_all = [&](std::uint8_t domain) {
    ui_.set_status(searching_text(domain));
    check_cancel();
    events()->clear();  // what is left there ended an earlier search
    (make_command(address, command_find) << std::uint8_t{0x00}).send();
    return wait_event(event_no_more_nodes);
  };
  auto switch_domain = [&](std::uint8_t& domain) {
    // Toggles between the two domains; a byte that is neither of them becomes domain_vyr.
    domain = domain == domain_vyr ? domain_dalen : domain_vyr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      welcome_record_[welcome_first_domain_byte] = domain;
    }
    check_cancel();
    (make_command(address, command_domain) << domain_code_data(domain)).send();
    pause(400);
  };

  // A find reply or the end of a search may be lost on the line: each
  // domain is asked again before no device or no end is said.
  std::uint8_t domain = welcome_record()[welcome_first_domain_byte];
  // Stays false while a search has not ended, and the loop then repeats the same domain instead of
  // switching.
  bool ended = false;
  // Starting at 0x11 with searches that end empty, the domains asked are 0x11, 0x22, 0x11 and so
  // on, request_tries times each. The count is not reset between rounds, and found_ids_ keeps a
  // node that answers in several rounds from being counted twice.
  for (int search = 0; search < 2 * request_tries; ++search) {
    if (search > 0 && ended) switch_domain(domain);
    ended = find_all(domain);
    // A device alone does not end the loop: without the end of the search, another node might
    // still have to answer, and the count of one would not be certain.
    if (ended && found() > 0) break;
  }
  // Set before the count and the record are read, so that a late find reply cannot exchange the
  // device under the steps below.
  device_fixed_ = true;
  if (!ended)
    stdext::raise_error(
        stdext::translate(L"Discovery timeout: the serial interface adapter did not end the search for "
                          L"devices. Check the cable "
                          L"to the adapter and that it is powered, then click Restart."));

  const int count = found();
  if (count == 1) {
    device_record_t record = device_record();
    // The address was made before the search, so its id bytes are still those of the earlier
    // record. Without this copy, the requests below would carry the wrong id.
    std::copy(record.begin() + 8, record.begin() + 14, address.record.begin() + 8);
    choose_config_handler(*this);
    std::shared_ptr<config_handler_t> handler = config_handler();
    // A panel whose upgrade did not end may have lost its configuration:
    // it gets back the one kept before it was touched, never one read now.
    bool read = false;
    std::optional<panel_configuration_t> kept;
    if (handler->has_configuration()) kept = choose_kept(address, *handler, read);
    // True from here on means that the handler holds the kept configuration, not one read from the
    // panel in this search.
    resuming_ = kept.has_value();
    // Only a configured panel with its application holds a configuration
    // of its own; what any other answers is not whole.
    if (!resuming_ && handler->has_configuration() && record[record_state] != node_configured)
      stdext::raise_error(not_online_text(record[record_state]));
    // choose_kept may have read the panel already to compare it with the kept file; `read` saves a
    // second read.
    if (!resuming_ && !read) handler->read(address, *this);
    // A kept configuration needs no test here, as choose_kept returns only one that was adopted
    // and found whole.
    if (!resuming_ && !handler->holds_whole()) stdext::raise_error(lost_configuration_text());
    // A Cancel pressed as the search's last request went out still stops it.
    check_cancel();
  } else if (count == 0) {
    const std::wstring none = stdext::translate(
        L"No device found. Check the cable to the panel and that the panel is powered, then click Restart.");
    ui_.set_status(search_stopped_text(none, false));
  } else {
    ui_.set_status(stdext::translate(L"This procedure requires just one device connected"));
  }
  // Comes after the status text. Neither no device nor several devices lead on to the upgrade.
  ui_.set_state(count == 1 ? device_ui_t::state_next : device_ui_t::state_restart);
}

// Decides whether the panel gets its kept configuration. A value returned means that the handler
// holds exactly that one; nullopt means that there is none or that it was set aside. `read`
// becomes true only when the panel's own was read, and a stop by the installer leaves by exception
// with the file untouched.
std::optional<panel_configuration_t> device_handler_t::choose_kept(device_address_t& address,
                                                                   config_handler_t& handler, bool& read) {
  const std::string panel = panel_name();
  const std::wstring file = kept_->file_of(panel);
  std::optional<panel_configuration_t> kept;
  std::wstring trouble;  // why the kept file cannot be given back
  try {
    kept = kept_->find(panel);
    // Adopting comes first because holds_whole judges what the handler holds, not the file. The
    // three ways to fail, unreadable, unfit and not whole, end in the same question below.
    if (kept && !handler.adopt(*kept))
      trouble = named(L"The configuration kept for the panel in <%1> is damaged", file);
    else if (kept && !handler.holds_whole())
      trouble =
          named(L"The configuration kept for the panel in <%1> is not whole: blank or written in part", file);
  } catch (const std::exception& error) {
    trouble = stdext::from_utf8(error.what());
  }
  const std::wstring stopped = stdext::translate(L"The search stopped; the kept file is left as it is.");
  if (!trouble.empty()) {
    // Fetched once, before the question, so that the file gets the very name the installer agreed
    // to.
    const std::wstring aside = kept_->set_aside_name(panel);
    const std::wstring question =
        (stdext::format_text_t(stdext::translate(
             L"%1. It cannot be given back to the panel. Yes: set it aside as <%2> and go on without it. No: "
             L"stop, and leave it as it is.")) %
         trouble % aside)
            .str();
    // Every answer but setting aside counts as a stop, including a closed question.
    if (ui_.choose_kept(question, false) != device_ui_t::kept_set_aside)
      throw installer_stop_t(trouble + L". " + stopped);
    kept_->set_aside(panel, aside);
    // `read` is still false, so find_device reads the panel and replaces whatever was adopted from
    // the file.
    return std::nullopt;
  }
  // A panel configured and online holds a configuration of its own, which
  // may be newer than the kept one: the installer chooses.
  if (!kept || device_record()[record_state] != node_configured) return kept;
  // This replaces the kept configuration adopted above with the panel's own, which is why each
  // branch that returns the kept one adopts it again, unless the two are equal.
  handler.read(address, *this);
  read = true;
  const panel_configuration_t own = handler.configuration();
  // Equal configurations leave nothing to choose, and the handler already holds the right values.
  if (own == *kept) return kept;
  if (!handler.holds_whole()) {
    // The panel lost its own: the kept one is all there is, and going on
    // without it would take what is not whole.
    const std::wstring question =
        (stdext::format_text_t(stdext::translate(
             L"A configuration (\"%1\") is kept for the panel %2 in <%3> from an upgrade that did not "
             L"end (%4), and the panel is configured and online without a whole configuration (blank or "
             L"written in part): it lost its own. Yes: give the panel the kept configuration. No or "
             L"Cancel: stop, and change nothing.")) %
         widen(kept->description) % widen(panel) % file % kept_origin_text())
            .str();
    // Here only an explicit yes goes on. Setting the file aside is no choice, as it would leave
    // the panel without any whole configuration.
    if (ui_.choose_kept(question, true) != device_ui_t::kept_use)
      throw installer_stop_t(
          named(L"A configuration is kept for the panel in <%1> and the panel holds none whole.", file) +
          L" " + stopped);
    // The result needs no test: the same configuration was adopted by the same handler before the
    // read.
    handler.adopt(*kept);
    return kept;
  }
  const std::wstring aside = kept_->set_aside_name(panel);
  const std::wstring question =
      (stdext::format_text_t(stdext::translate(
           L"A configuration (\"%1\") is kept for the panel %2 in <%3> from an upgrade that did not end "
           L"(%4), but the panel is configured and online with another one (%5). Yes: give the panel "
           L"the kept configuration. No: set the kept one aside as <%6> and keep the panel's own. "
           L"Cancel: stop, and change nothing.")) %
       widen(kept->description) % widen(panel) % file % kept_origin_text() %
       (own.description == kept->description
            ? named(L"\"%1\", the same description with other settings", widen(own.description))
            : L"\"" + widen(own.description) + L"\"") %
       aside)
          .str();
  switch (ui_.choose_kept(question, true)) {
    case device_ui_t::kept_use:
      handler.adopt(*kept);
      return kept;
    case device_ui_t::kept_set_aside:
      kept_->set_aside(panel, aside);
      // The handler still holds the panel's own configuration and `read` is true, so the caller
      // goes on without reading again.
      return std::nullopt;
    // Cancel and any unexpected answer end here, before anything is moved or written.
    default:
      throw installer_stop_t(
          named(L"A configuration is kept for the panel in <%1> and the panel holds another one.", file) +
          L" " + stopped);
  }
}

// Gives the words in brackets for the questions of choose_kept. A missing origin and an empty date
// are treated alike, as neither can fill the text with a date.
std::wstring device_handler_t::kept_origin_text() const {
  const std::optional<kept_origin_t> origin = kept_->origin(panel_name());
  if (!origin || origin->date.empty()) return stdext::translate(L"kept at a date its file does not tell");
  return (stdext::format_text_t(stdext::translate(kept_configurations_t::copied(*origin)
                                                      ? L"kept on %1 by %2, on another computer or account"
                                                      : L"kept on %1 by %2, here")) %
          stdext::from_utf8(origin->date) % stdext::from_utf8(origin->account))
      .str();
}

// Explains why a panel that is not online cannot go on without a kept file, and names the folder
// and file name under which one would be found. Both variants end with the list of files set
// aside, if there are any.
std::wstring device_handler_t::not_online_text(std::uint8_t state) const {
  const std::wstring folder = kept_->folder(), file = kept_->file_of(panel_name());
  // Taken offline, a panel keeps its configuration but does not give it;
  // a start brings it back online. Only a panel without its application
  // lost its configuration with an upgrade that did not end.
  if (state == node_configured_offline)
    return (stdext::format_text_t(stdext::translate(
                L"The panel is configured and offline: it does not give its configuration while it is "
                L"offline, and none is kept for it in <%1>. Switch the panel off and on again to bring it "
                L"back online, then click Restart. If its last upgrade did not end, here or on another "
                L"computer or account, first move the file kept there (<%2>) into <%1>.")) %
            folder % file)
               .str() +
           set_aside_text();
  return (stdext::format_text_t(stdext::translate(
              L"The panel is %1 and holds no configuration of its own, and none is kept for it in <%2>: its "
              L"last upgrade did not end, here or on another computer or account. Move the file kept there "
              L"(<%3>) into <%2>, leaving no copy behind, then click Restart.")) %
          node_state_name(state) % folder % file)
             .str() +
         set_aside_text();
}

// For the panel that is online but whose own configuration is not whole, with none kept. It
// differs from not_online_text in that the panel did answer the read.
std::wstring device_handler_t::lost_configuration_text() const {
  const std::string panel = panel_name();
  std::wstring text =
      (stdext::format_text_t(stdext::translate(
           L"The panel is configured and online without a whole configuration (blank or written in "
           L"part): it lost its own when its last upgrade did not end, here or on another computer or "
           L"account, and none is kept for it in <%1>. Move the file kept there (<%2>) into <%1>, leaving "
           L"no copy behind, then click Restart.")) %
       kept_->folder() % kept_->file_of(panel))
          .str();
  return text + set_aside_text();
}

// Empty when nothing was set aside, so that callers can append it without a test. Otherwise it
// starts with a blank to join the sentence before it; two files a and b are listed as "<a>, <b>".
std::wstring device_handler_t::set_aside_text() const {
  const std::vector<std::wstring> aside = kept_->set_aside_files(panel_name());
  if (aside.empty()) return {};
  std::wstring names;
  for (const std::wstring& name : aside) names += (names.empty() ? L"<" : L", <") + name + L">";
  return L" " + named(
                    L"Files kept for it before were set aside, damaged or older than the panel's own: %1; a "
                    L"sound one can be put back under the name above.",
                    names);
}

std::wstring node_state_name(std::uint8_t state) {
  static const struct {
    std::uint8_t state;
    const wchar_t* name;
  } names[] = {
      {node_unconfigured, L"unconfigured"},
      {node_applicationless, L"without an application"},
      {node_configured, L"configured and online"},
      {node_configured_offline, L"configured and offline"},
  };
  for (const auto& entry : names)
    if (entry.state == state) return stdext::translate(entry.name);
  // A state missing from the table is shown by its number in base 16, so the text stays usable for
  // values not known here.
  return named(L"in node state %1", stdext::to_text(state, 16, 2));
}

// Frame of the jobs: clears an earlier cancel, runs the job and turns each standard exception, a
// cancel included, into the Restart state and a status line. Jobs can therefore simply raise, and
// no such error leaves the job.
void device_handler_t::run_job(void (device_handler_t::*job)(const std::wstring&),
                               const std::wstring& port_name) {
  cancelled_ = false;
  try {
    (this->*job)(port_name);
  } catch (const std::exception& error) {
    ui_.set_state(device_ui_t::state_restart);
    ui_.set_status(stdext::from_utf8(error.what()));
  }
}

void device_handler_t::search_job(const std::wstring& port_name) {
  run_job(&device_handler_t::search, port_name);
}

void device_handler_t::upgrade_job(const std::wstring& port_name, const std::wstring& firmware_name) {
  // The job signature has room for the port name only, so the firmware name is handed over through
  // the member and must be set before the job runs.
  firmware_name_ = firmware_name;
  run_job(&device_handler_t::upgrade, port_name);
}

// There is no handler until a search has chosen one, and the name stays "Unknown" until then.
std::wstring device_handler_t::device_name() const {
  std::shared_ptr<config_handler_t> handler = config_handler();
  return handler ? handler->name() : stdext::translate(L"Unknown");
}

std::wstring device_handler_t::device_type() const {
  std::shared_ptr<config_handler_t> handler = config_handler();
  return handler ? widen(handler->record().type) : stdext::translate(L"Unknown");
}

packet_t device_handler_t::read_device_message() { return packet_istream_t(*device_messages()); }

packet_t device_handler_t::read_explicit_reply() { return packet_istream_t(*explicit_replies()); }

// The count is written by the receive routine, so it is read under the lock.
int device_handler_t::found() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return found_;
}

// Returns a copy made under the lock, so a caller sees one whole record and never half of an old
// and half of a new one.
device_handler_t::device_record_t device_handler_t::device_record() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_record_;
}

std::wstring device_handler_t::program_id() const {
  const device_record_t record = device_record();
  std::string text(record.begin(), record.begin() + 8);
  // Cuts the id at its first zero byte for display: "Velm" followed by four zero bytes gives
  // "Velm". Without a zero byte, find gives npos and all eight characters stay.
  return widen(text.substr(0, text.find('\0')));
}

// Builds the key of the kept configurations from the six id bytes, 8 to 13, in base 16 with a
// width of two each. The program id has no part in it, so the key stays the same when new firmware
// changes that id.
std::string device_handler_t::panel_name() const {
  const device_record_t record = device_record();
  std::wstring name;
  for (std::size_t i = 8; i < 14; ++i) name += stdext::to_text(record[i], 16, 2);
  return stdext::to_utf8(name);
}

device_handler_t::welcome_record_t device_handler_t::welcome_record() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return welcome_record_;
}

// The shared pointer keeps the handler alive for the caller, even if a new search replaces it
// meanwhile.
std::shared_ptr<config_handler_t> device_handler_t::config_handler() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_handler_;
}

void device_handler_t::set_config_handler(std::shared_ptr<config_handler_t> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  config_handler_ = std::move(handler);
}

}  // namespace lon
}  // namespace net
