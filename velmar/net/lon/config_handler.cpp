// Configuration handlers of the panel models and their choice.
#include "net/lon/config_handler.h"

#include "net/lon/device_handler.h"
#include "stdext/message.h"
#include "stdext/sleep.h"
#include "stdext/text.h"

namespace net {
namespace lon {
namespace {

constexpr std::uint8_t domain_vyr = 0x11;
constexpr std::uint8_t domain_dalen = 0x22;

// Bytes of the search's device record.
constexpr std::size_t record_subnet = 15;
constexpr std::size_t record_node = 16;

// Sends an explicit message with its payload and takes its result.
void request(device_address_t& address, device_handler_t& handler, std::uint8_t code,
             const packet_t& payload) {
  (make_explicit_message(address, code, 300) << payload).send();
  handler.read_explicit_reply();
}

template <std::size_t N>
void read_bytes(packet_istream_t& in, std::array<std::uint8_t, N>& bytes) {
  for (std::uint8_t& byte : bytes) in >> byte;
}

template <std::size_t N>
void send_bytes(device_address_t& address, std::uint8_t code, const std::array<std::uint8_t, N>& bytes) {
  device_proxy_t message = make_connection_message(address, code);
  for (std::uint8_t byte : bytes) message << byte;
  message.send();
}

}  // namespace

std::wstring widen(const std::string& text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

std::wstring config_handler_imp_t::name() const { return widen(record().prefix); }

std::wstring config_handler_panel_t::name() const { return widen(description_); }

void config_handler_panel_t::read_description(device_address_t& address, device_handler_t& handler) {
  handler.ui().set_status(stdext::translate(L"Reading current configuration"));
  make_connection_message(address, message_description_request).send();
  packet_istream_t reply = handler.read_device_message();
  reply >> description_;
  make_connection_message(address, message_configuration_request).send();
}

void config_handler_panel_t::write_description(device_address_t& address, device_handler_t& handler,
                                               std::uint8_t domain) {
  stdext::sleep_ms(10000);
  handler.ui().set_status(stdext::translate(L"Writing configuration"));
  const auto record = handler.device_record();
  request(address, handler, explicit_update_domain,
          update_domain_data(domain, record[record_subnet], record[record_node]));
  request(address, handler, explicit_update_address, update_address_data());
  stdext::sleep_ms(1000);
  // The text and its zero byte must fit the message.
  (make_connection_message(address, message_description_preset)
   << description_.substr(0, connection_payload_limit - 1))
      .send();
}

void config_handler_velmar_t::read(device_address_t& address, device_handler_t& handler) {
  read_description(address, handler);
  packet_istream_t main = handler.read_device_message();
  read_bytes(main, main_record_);
  for (auto& tradesman : tradesman_) {
    packet_istream_t reply = handler.read_device_message();
    read_bytes(reply, tradesman);
  }
}

void config_handler_velmar_t::write(device_address_t& address, device_handler_t& handler) {
  write_description(address, handler, domain_vyr);
  send_bytes(address, message_velm_configuration_preset, main_record_);
  for (const auto& tradesman : tradesman_)
    send_bytes(address, message_tradesman_configuration_preset, tradesman);
}

void config_handler_velmaro_t::read(device_address_t& address, device_handler_t& handler) {
  read_description(address, handler);
  packet_istream_t reply = handler.read_device_message();
  read_bytes(reply, block_);
}

void config_handler_velmaro_t::write(device_address_t& address, device_handler_t& handler) {
  write_description(address, handler, domain_dalen);
  send_bytes(address, message_velmaro_configuration_preset, block_);
}

std::unique_ptr<config_handler_t> make_config_handler(const device_info_t& record) {
  if (record.handler == "Velmar") return std::make_unique<config_handler_velmar_t>(record);
  if (record.handler == "Velmaro") return std::make_unique<config_handler_velmaro_t>(record);
  if (record.handler == "NONE") return std::make_unique<config_handler_imp_t>(record);
  return nullptr;
}

void choose_config_handler(device_handler_t& handler) {
  const auto record = handler.device_record();
  const std::string program_id(record.begin(), record.begin() + 8);
  for (const device_info_t& info : handler.device_list()) {
    if (info.prefix.size() > program_id.size() || program_id.compare(0, info.prefix.size(), info.prefix) != 0)
      continue;
    std::shared_ptr<config_handler_t> made = make_config_handler(info);
    if (!made) break;
    handler.set_config_handler(std::move(made));
    return;
  }
  stdext::raise_error((stdext::format_text_t(stdext::translate(L"Cannot upgrade devices of type <%1>")) %
                       handler.program_id())
                          .str());
}

}  // namespace lon
}  // namespace net
