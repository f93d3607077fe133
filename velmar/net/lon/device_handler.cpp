// The device handler: connection, the adapter's frames and the search.
#include "net/lon/device_handler.h"

#include <algorithm>
#include <cstring>
#include <exception>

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
constexpr std::size_t explicit_result_offset = 7;
constexpr std::size_t update_source_offset = 6;
constexpr std::size_t update_data_offset = 12;

constexpr std::size_t welcome_domain_length = 12;
constexpr std::size_t welcome_first_domain_byte = 13;
constexpr std::size_t max_domain_length = 6;

std::wstring searching_text(std::uint8_t domain) {
  return stdext::translate(L"Searching system ") + (domain == domain_vyr ? L"Vyr" : L"Dalen") +
         stdext::translate(L" devices...");
}

}  // namespace

device_handler_t::device_handler_t(device_ui_t& ui, const device_list_t& devices, std::wstring folder,
                                   std::chrono::milliseconds reply_wait)
    : ui_(ui), devices_(devices), folder_(std::move(folder)), reply_wait_(reply_wait) {
  make_queues();
}

device_handler_t::~device_handler_t() = default;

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

std::shared_ptr<protocol_t> device_handler_t::connect(const std::wstring& port_name) {
  make_queues();
  std::shared_ptr<protocol_t> stack = make_stack(port_name);
  stack->set_upper(
      std::make_unique<details::channel_mem_fun_t<device_handler_t>>(this, &device_handler_t::on_packet));
  device_address_t address = make_address(stack);
  (make_command(address, command_update) << std::uint8_t{0x01} << std::uint8_t{0x02}).send();
  int event = 0;
  if (!wait_event(event))
    stdext::raise_error(
        (stdext::format_text_t(stdext::translate(
             L"Welcome timeout: the serial interface adapter on %1 did not answer the "
             L"Welcome request. Check the cable to the adapter, that %1 is the adapter's port, and "
             L"that the adapter and the panel are powered.")) %
         port_name)
            .str());
  return stack;
}

bool device_handler_t::from_device(const packet_t& frame, std::size_t offset) const {
  return frame.size() >= offset + 6 &&
         std::equal(frame.begin() + offset, frame.begin() + offset + 6, device_record_.begin() + 8);
}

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
      length = std::min<std::uint8_t>(length, max_domain_length);
      record[welcome_domain_length] = length;
      for (std::size_t i = 0; i < length; ++i) in >> record[welcome_first_domain_byte + i];
      {
        std::lock_guard<std::mutex> lock(mutex_);
        welcome_record_ = record;
      }
      events()->push(event_welcome);
      break;
    }

    case command_explicit: {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!from_device(packet, explicit_source_offset)) return;
      }
      explicit_replies()->push(packet.tail(explicit_result_offset));
      break;
    }

    case command_find: {
      packet_istream_t in(packet.tail(2));
      device_record_t record{};
      for (std::uint8_t& byte : record) in >> byte;
      const bool velm = std::memcmp(record.data(), "Velm", 4) == 0;
      int count = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (velm) {
          ++found_;
          device_record_ = record;
        }
        count = found_;
      }
      if (velm) {
        stdext::debug_line_t line;
        line << L"Found device ";
        for (std::size_t i = 0; i < 8; ++i) line << static_cast<wchar_t>(record[i]);
        line << L'\n';
      }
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
      device_messages()->push(packet.tail(update_data_offset));
      break;
    }

    default:
      break;
  }
}

bool device_handler_t::wait_event(int& event) { return events()->pop(event); }

device_address_t device_handler_t::make_address(const std::shared_ptr<protocol_t>& stack) const {
  device_address_t address;
  device_record_t record = device_record();
  std::copy(record.begin(), record.end(), address.record.begin());
  address.stack = stack;
  return address;
}

void device_handler_t::search(const std::wstring& port_name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    found_ = 0;
  }
  std::shared_ptr<protocol_t> stack = connect(port_name);
  device_address_t address = make_address(stack);
  stdext::sleep_ms(400);

  auto find_all = [&](std::uint8_t domain) {
    ui_.set_status(searching_text(domain));
    (make_command(address, command_find) << std::uint8_t{0x00}).send();
    int event = 0;
    do {
      if (!wait_event(event)) stdext::raise_error(stdext::translate(L"Discovery timeout"));
    } while (event != event_no_more_nodes);
  };

  std::uint8_t domain = welcome_record()[welcome_first_domain_byte];
  find_all(domain);
  if (found() == 0) {
    domain = domain == domain_vyr ? domain_dalen : domain_vyr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      welcome_record_[welcome_first_domain_byte] = domain;
    }
    (make_command(address, command_domain) << domain_code_data(domain)).send();
    stdext::sleep_ms(400);
    find_all(domain);
  }

  const int count = found();
  if (count == 1) {
    device_record_t record = device_record();
    std::copy(record.begin() + 8, record.begin() + 14, address.record.begin() + 8);
    choose_config_handler(*this);
    config_handler()->read(address, *this);
  } else if (count == 0) {
    ui_.set_status(stdext::translate(L"No device found"));
  } else {
    ui_.set_status(stdext::translate(L"This procedure requires just one device connected"));
  }
  ui_.set_state(count == 1 ? device_ui_t::state_next : device_ui_t::state_restart);
}

void device_handler_t::run_job(void (device_handler_t::*job)(const std::wstring&),
                               const std::wstring& port_name) {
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
  firmware_name_ = firmware_name;
  run_job(&device_handler_t::upgrade, port_name);
}

std::wstring device_handler_t::device_name() const {
  std::shared_ptr<config_handler_t> handler = config_handler();
  return handler ? handler->name() : stdext::translate(L"Unknown");
}

std::wstring device_handler_t::device_type() const {
  std::shared_ptr<config_handler_t> handler = config_handler();
  return handler ? widen(handler->record().type) : stdext::translate(L"Unknown");
}

packet_istream_t device_handler_t::read_device_message() { return packet_istream_t(*device_messages()); }

packet_t device_handler_t::read_explicit_reply() { return packet_istream_t(*explicit_replies()); }

int device_handler_t::found() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return found_;
}

device_handler_t::device_record_t device_handler_t::device_record() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_record_;
}

std::wstring device_handler_t::program_id() const {
  const device_record_t record = device_record();
  std::string text(record.begin(), record.begin() + 8);
  return widen(text.substr(0, text.find('\0')));
}

device_handler_t::welcome_record_t device_handler_t::welcome_record() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return welcome_record_;
}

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
