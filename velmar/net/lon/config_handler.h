// Configuration handlers: they read the panel's configuration before new
// firmware is loaded and write it back afterwards. How depends on the panel
// model; the device list names, for each family of program ids, which
// handler to use ("Velmar", "Velmaro", or "NONE" for none). The values are
// kept exactly as read and written back unchanged. A read is checked reply
// by reply (message code, length, nothing more than asked), and a write is
// read back and compared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/lon/device_list.h"
#include "net/lon/device_messages.h"
#include "net/lon/kept_configurations.h"

namespace net {
namespace lon {

class device_handler_t;

class config_handler_t {
 public:
  config_handler_t() = default;
  config_handler_t(const config_handler_t&) = delete;
  config_handler_t& operator=(const config_handler_t&) = delete;
  virtual ~config_handler_t() = default;

  // The device's name as shown to the user.
  virtual std::wstring name() const = 0;
  // The device list record the handler was made for.
  virtual const device_info_t& record() const = 0;
  // Reads the configuration from the device at `address`, through the
  // device handler's requests, and holds it. Raises what the requests
  // raise; the configuration held before stays then.
  virtual void read(device_address_t& address, device_handler_t& handler) = 0;
  // Reads the configuration again until two reads in a row agree (the
  // first compared with the one held), so that a stray reply cannot slip
  // into the configuration that is kept. Raises "The panel's configuration
  // does not read the same twice" after three reads that disagree.
  virtual void read_again(device_address_t& address, device_handler_t& handler) {}
  // Writes the configuration held to the device. Raises "The description
  // read back from the panel differs from the one written to it" when the
  // panel does not take the mark of a write under way (restore_mark).
  virtual void write(device_address_t& address, device_handler_t& handler) = 0;
  // Writes the configuration held and reads it back; writes it once more
  // when it differs. Raises "The configuration read back from the panel
  // differs from the one written to it" when it still differs.
  virtual void restore(device_address_t& address, device_handler_t& handler) { write(address, handler); }

  // False for a handler without a configuration ("NONE").
  virtual bool has_configuration() const { return false; }
  // The configuration held (empty without one).
  virtual panel_configuration_t configuration() const { return {}; }
  // Takes a kept configuration instead of reading one; false when it does
  // not fit the model (the held one stays then).
  virtual bool adopt(const panel_configuration_t& configuration) { return false; }
  // False when the configuration held is not whole (is_whole): what a
  // panel holds after new firmware until its configuration is written
  // whole, never a panel's own.
  virtual bool holds_whole() const { return true; }
};

// No configuration: reads and writes nothing, so the configuration of such a
// device is not preserved. Its name is the record's program-id prefix.
class config_handler_imp_t : public config_handler_t {
 public:
  explicit config_handler_imp_t(device_info_t record) : record_(std::move(record)) {}

  std::wstring name() const override;
  const device_info_t& record() const override { return record_; }
  void read(device_address_t&, device_handler_t&) override {}
  void write(device_address_t&, device_handler_t&) override {}

 private:
  device_info_t record_;
};

// One record of a panel's configuration: the message code of the status
// that carries it, the code of the preset that writes it, its length, and
// whether its first byte is a day of the week (a tradesman record's, 1
// Monday to 7 Sunday), which every record a panel was given holds.
struct record_layout_t {
  std::uint8_t status;
  std::uint8_t preset;
  std::size_t length;
  bool starts_with_day = false;
};

// What a model's configuration is: its records in the order the panel sends
// them (after the configuration request) and takes them, and the domain
// byte its Update Domain carries.
struct panel_model_t {
  const char* kind;
  std::uint8_t domain;
  std::vector<record_layout_t> records;
};

// Velmar panels: a 21-byte main record and seven 5-byte tradesman records.
const panel_model_t& velmar_model();
// Velmaro panels: one 9-byte configuration block.
const panel_model_t& velmaro_model();

// The most characters of a description that a panel holds.
constexpr std::size_t description_field = 16;

// The description a configuration write gives the panel before its first
// record, confirmed by reading it back, and replaces with the
// configuration's own as its last step: a write stopped anywhere before its
// end leaves it there, so what it left never reads as whole. It is a text
// of the panel's own field, in plain characters, that no installer gives a
// panel.
const std::string& restore_mark();

// Whether a configuration of the model is whole, the only kind that is a
// panel's own: every record of the model is there at its length, none is
// one byte over its whole length (what memory wiped to any byte reads, 0x00
// and 0xFF alike), every day byte is 1 to 7, and the description is neither
// one byte over the whole field nor restore_mark(). An empty description is
// whole (a factory reset leaves one).
bool is_whole(const panel_model_t& model, const panel_configuration_t& configuration);

// A panel model's handler: the description text (read with message 0x80,
// written with 0x81) and the model's records. The name is the description.
class config_handler_panel_t : public config_handler_imp_t {
 public:
  config_handler_panel_t(device_info_t record, const panel_model_t& model);

  std::wstring name() const override;
  void read(device_address_t& address, device_handler_t& handler) override;
  void read_again(device_address_t& address, device_handler_t& handler) override;
  void write(device_address_t& address, device_handler_t& handler) override;
  void restore(device_address_t& address, device_handler_t& handler) override;
  bool has_configuration() const override { return true; }
  panel_configuration_t configuration() const override { return configuration_; }
  bool adopt(const panel_configuration_t& configuration) override;
  bool holds_whole() const override { return is_whole(model_, configuration_); }

  const std::string& description() const { return configuration_.description; }
  const panel_model_t& model() const { return model_; }

 private:
  // The configuration as the panel holds it once written: the description
  // cut so that it and its zero byte fit its message.
  panel_configuration_t as_written() const;
  // Reads the panel's configuration (checked) into `into`.
  void read_into(device_address_t& address, device_handler_t& handler, panel_configuration_t& into);
  // Reads the panel's description, up to its zero byte.
  std::string read_description(device_address_t& address, device_handler_t& handler);
  // Gives the panel restore_mark() as its description and reads it back,
  // asking again a bounded number of times.
  void mark_write_under_way(device_address_t& address, device_handler_t& handler);
  // The write sequence: the mark, the records in order, the description
  // last; the long pause that lets the panel start its new firmware only
  // when `first`.
  void write_sequence(device_address_t& address, device_handler_t& handler, bool first);

  const panel_model_t& model_;
  panel_configuration_t configuration_;
};

class config_handler_velmar_t : public config_handler_panel_t {
 public:
  explicit config_handler_velmar_t(device_info_t record)
      : config_handler_panel_t(std::move(record), velmar_model()) {}
};

class config_handler_velmaro_t : public config_handler_panel_t {
 public:
  explicit config_handler_velmaro_t(device_info_t record)
      : config_handler_panel_t(std::move(record), velmaro_model()) {}
};

// The handler for a record by its fourth field (compared exactly): "Velmar",
// "Velmaro", "NONE"; null for anything else.
std::unique_ptr<config_handler_t> make_config_handler(const device_info_t& record);

// Chooses the handler for the device the search found: the first record of
// the device list whose first field equals as many leading characters of the
// device's 8-character program id, made by make_config_handler, replaces the
// device handler's handler. Raises "Cannot upgrade devices of type <%1>"
// (the program id) when no record matches or the record names no known
// handler kind.
void choose_config_handler(device_handler_t& handler);

// Each byte of a narrow text as one wide character.
std::wstring widen(const std::string& text);

}  // namespace lon
}  // namespace net
