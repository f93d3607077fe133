// Configuration handlers of the panel models and their choice.
#include "net/lon/config_handler.h"

#include <algorithm>

#include "net/lon/device_handler.h"
#include "stdext/message.h"
#include "stdext/sleep.h"
#include "stdext/text.h"

namespace net {
namespace lon {
namespace {

// Bytes of the search's device record.
constexpr std::size_t record_subnet = 15;
constexpr std::size_t record_node = 16;

// How many times a configuration is written before its read-back may not
// differ any more.
constexpr int write_tries = 2;
// How many reads may disagree before the configuration is given up.
constexpr int read_tries = 3;

std::wstring tr(const wchar_t* text) { return stdext::translate(text); }

}  // namespace

// The model is built once, on first use, and lives to the end of the process, because the handlers
// keep only a reference to it.
const panel_model_t& velmar_model() {
  static const panel_model_t model = [] {
    panel_model_t velmar{
        "Velmar", 0x11, {{message_velm_configuration_status, message_velm_configuration_preset, 21}}};
    const record_layout_t tradesman{message_tradesman_configuration_status,
                                    message_tradesman_configuration_preset, 5, true};
    // Appends the same layout seven times behind the main record, so the model has 8 records:
    // index 0 with 21 bytes and indexes 1 to 7 with 5 bytes each.
    velmar.records.insert(velmar.records.end(), 7, tradesman);
    return velmar;
  }();
  return model;
}

const panel_model_t& velmaro_model() {
  static const panel_model_t model{
      "Velmaro", 0x22, {{message_velm_configuration_status, message_velmaro_configuration_preset, 9}}};
  return model;
}

namespace {

// True when every byte of the range is the first one.
template <typename Range>
bool one_byte_over(const Range& bytes) {
  // An empty range also gives true, as there is no byte to differ. The callers therefore check the
  // length before they ask.
  return std::all_of(bytes.begin(), bytes.end(), [&](auto byte) { return byte == *bytes.begin(); });
}

}  // namespace

const std::string& restore_mark() {
  static const std::string mark = "(being restored)";
  return mark;
}

// The checks build on each other: the record count must match before the layouts are walked side
// by side, and the length before front() is read. A tradesman record that starts with 3 can pass,
// one that starts with 0 or 8 cannot.
bool is_whole(const panel_model_t& model, const panel_configuration_t& configuration) {
  if (configuration.records.size() != model.records.size()) return false;
  for (std::size_t i = 0; i < model.records.size(); ++i) {
    const std::vector<std::uint8_t>& record = configuration.records[i];
    const record_layout_t& layout = model.records[i];
    if (record.size() != layout.length || one_byte_over(record)) return false;
    if (layout.starts_with_day && (record.front() < 1 || record.front() > 7)) return false;
  }
  const std::string& description = configuration.description;
  // The one-byte test applies only from 16 characters on: sixteen 0xFF bytes are refused, while a
  // short description such as "AAA" is accepted.
  return description != restore_mark() &&
         !(description.size() >= description_field && one_byte_over(description));
}

std::wstring widen(const std::string& text) {
  std::wstring wide;
  wide.reserve(text.size());
  // The step through unsigned char keeps bytes above 0x7F positive. Where char is signed, 0xE5
  // would otherwise turn negative and not widen to 0x00E5.
  for (char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

std::wstring config_handler_imp_t::name() const { return widen(record().prefix); }

// Until read or adopt succeeds, the held configuration has a kind but no records, so holds_whole
// gives false.
config_handler_panel_t::config_handler_panel_t(device_info_t record, const panel_model_t& model)
    : config_handler_imp_t(std::move(record)), model_(model) {
  configuration_.kind = model_.kind;
}

std::wstring config_handler_panel_t::name() const { return widen(configuration_.description); }

// The shape passed to ask_device demands a zero byte, so a text without its end is asked for again
// and never gets here. One shape means exactly one reply, which makes front() valid.
std::string config_handler_panel_t::read_description(device_address_t& address, device_handler_t& handler) {
  const packet_t text =
      handler
          .ask_device(address, message_description_request, {{message_description_status, 0, true}},
                      tr(L"the description request"))
          .front();
  return std::string(text.begin(), std::find(text.begin(), text.end(), 0));
}

// Makes two requests, the description and then all records, and fills `into` only after both have
// succeeded. The shapes follow the model's order because ask_device matches replies in that order.
// A reply may be longer than its layout; only the first `length` bytes are kept.
void config_handler_panel_t::read_into(device_address_t& address, device_handler_t& handler,
                                       panel_configuration_t& into) {
  const std::string description = read_description(address, handler);
  std::vector<reply_shape_t> shapes;
  for (const record_layout_t& layout : model_.records) shapes.push_back({layout.status, layout.length});
  const std::vector<packet_t> replies =
      handler.ask_device(address, message_configuration_request, shapes, tr(L"the configuration request"));
  into.kind = model_.kind;
  into.description = description;
  into.records.clear();
  for (std::size_t i = 0; i < replies.size(); ++i)
    into.records.emplace_back(replies[i].begin(), replies[i].begin() + model_.records[i].length);
}

void config_handler_panel_t::read(device_address_t& address, device_handler_t& handler) {
  handler.ui().set_status(tr(L"Reading current configuration"));
  panel_configuration_t read;
  // Reading into a local object keeps the held configuration intact when a request raises.
  read_into(address, handler, read);
  configuration_ = std::move(read);
}

// Each read is compared with the one just before it, not with all earlier ones. Holding A and
// reading B, B accepts B on the second read; reading B, C, D raises, and A stays held.
void config_handler_panel_t::read_again(device_address_t& address, device_handler_t& handler) {
  handler.ui().set_status(tr(L"Reading current configuration"));
  panel_configuration_t previous = configuration_;
  for (int i = 0; i < read_tries; ++i) {
    panel_configuration_t read;
    read_into(address, handler, read);
    if (read == previous) {
      configuration_ = std::move(read);
      return;
    }
    previous = std::move(read);
  }
  stdext::raise_error(tr(L"The panel's configuration does not read the same twice"));
}

// Both the write and the comparison in restore use this cut form. Compared with the uncut
// description, a long text would differ from its read-back each time.
panel_configuration_t config_handler_panel_t::as_written() const {
  panel_configuration_t written = configuration_;
  // The text and its zero byte must fit the message.
  written.description = written.description.substr(0, connection_payload_limit - 1);
  return written;
}

void config_handler_panel_t::mark_write_under_way(device_address_t& address, device_handler_t& handler) {
  // A preset is not answered: only the read-back shows that the mark is
  // there before the first record goes out.
  for (int i = 0; i < device_handler_t::request_tries; ++i) {
    handler.check_cancel();
    (make_connection_message(address, message_description_preset) << restore_mark()).send();
    // A lost preset and a changed text look the same here: both send the mark again, until the
    // tries run out.
    if (read_description(address, handler) == restore_mark()) return;
  }
  stdext::raise_error(tr(L"The description read back from the panel differs from the one written to it"));
}

// The order is what protects the panel: domain and address first, then the confirmed mark, the
// records, and the real description last. A cancel or error after the mark leaves a panel that
// is_whole refuses.
void config_handler_panel_t::write_sequence(device_address_t& address, device_handler_t& handler,
                                            bool first) {
  if (first) handler.pause(10000);
  handler.ui().set_status(tr(L"Writing configuration"));
  const auto record = handler.device_record();
  // The domain byte comes from the model, while the other two values come from the record of the
  // device the search found.
  handler.ask_explicit(address, explicit_update_domain,
                       update_domain_data(model_.domain, record[record_subnet], record[record_node]),
                       tr(L"Update Domain"));
  handler.ask_explicit(address, explicit_update_address, update_address_data(), tr(L"Update Address"));
  handler.pause(1000);
  const panel_configuration_t written = as_written();
  // Until the description replaces the mark, what the panel holds is never
  // whole, wherever the write stops.
  mark_write_under_way(address, handler);
  for (std::size_t i = 0; i < model_.records.size(); ++i) {
    // A cancel is taken between records, not within one, so each preset goes out complete or not
    // at all.
    handler.check_cancel();
    device_proxy_t message = make_connection_message(address, model_.records[i].preset);
    // at() raises if the configuration has fewer records than the model. After a successful read
    // or adopt the counts agree.
    for (std::uint8_t byte : written.records.at(i)) message << byte;
    message.send();
  }
  // This is the last point where a cancel keeps the mark on the panel; the next message replaces
  // it.
  handler.check_cancel();
  (make_connection_message(address, message_description_preset) << written.description).send();
}

void config_handler_panel_t::write(device_address_t& address, device_handler_t& handler) {
  write_sequence(address, handler, true);
}

// Writes at most twice. If the first read-back differs, the whole sequence runs again, mark
// included but without the long first pause, and a second difference raises. An error within a
// write or read is passed on at once and not counted as a difference.
void config_handler_panel_t::restore(device_address_t& address, device_handler_t& handler) {
  const panel_configuration_t written = as_written();
  for (int i = 0; i < write_tries; ++i) {
    write_sequence(address, handler, i == 0);
    handler.ui().set_status(tr(L"Checking the configuration written"));
    panel_configuration_t back;
    read_into(address, handler, back);
    if (back == written) return;
  }
  stdext::raise_error(tr(L"The configuration read back from the panel differs from the one written to it"));
}

// Checks the kind, the record count and each length, but not the contents. A blank configuration
// of the right shape is taken, so the caller has to ask holds_whole afterwards.
bool config_handler_panel_t::adopt(const panel_configuration_t& configuration) {
  if (configuration.kind != model_.kind || configuration.records.size() != model_.records.size())
    return false;
  for (std::size_t i = 0; i < model_.records.size(); ++i)
    if (configuration.records[i].size() != model_.records[i].length) return false;
  configuration_ = configuration;
  return true;
}

std::unique_ptr<config_handler_t> make_config_handler(const device_info_t& record) {
  if (record.handler == "Velmar") return std::make_unique<config_handler_velmar_t>(record);
  if (record.handler == "Velmaro") return std::make_unique<config_handler_velmaro_t>(record);
  if (record.handler == "NONE") return std::make_unique<config_handler_imp_t>(record);
  return nullptr;
}

// The first matching prefix wins, so the order of the device list matters: a record with the
// prefix "Velm" hides a later one with "VelmX". An empty prefix would match every device.
void choose_config_handler(device_handler_t& handler) {
  const auto record = handler.device_record();
  const std::string program_id(record.begin(), record.begin() + 8);
  for (const device_info_t& info : handler.device_list()) {
    if (info.prefix.size() > program_id.size() || program_id.compare(0, info.prefix.size(), info.prefix) != 0)
      continue;
    std::shared_ptr<config_handler_t> made = make_config_handler(info);
    // A matching record with an unknown handler kind ends the walk, so a later, less exact record
    // cannot take its place.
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
