// Configuration handlers: they read the panel's configuration before new
// firmware is loaded and write it back afterwards. How depends on the panel
// model; the device list names, for each family of program ids, which
// handler to use ("Velmar", "Velmaro", or "NONE" for none). The values are
// kept exactly as read and written back unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "net/lon/device_list.h"
#include "net/lon/device_messages.h"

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
  // Reads the configuration from the device at `address`, taking the replies
  // from the device handler's queues and reporting through its ui. Raises
  // "Read timed out" when a reply does not come; the rest is skipped then.
  virtual void read(device_address_t& address, device_handler_t& handler) = 0;
  // Writes the configuration read last back to the device.
  virtual void write(device_address_t& address, device_handler_t& handler) = 0;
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

// What both panel models share: the description text, read with message
// 0x80 and written back with 0x81. The name is the description.
class config_handler_panel_t : public config_handler_imp_t {
 public:
  using config_handler_imp_t::config_handler_imp_t;

  std::wstring name() const override;
  const std::string& description() const { return description_; }

 protected:
  // Reads the description text, then requests the configuration (0x83).
  void read_description(device_address_t& address, device_handler_t& handler);
  // The sequence that opens a write: a pause, the status, the domain (given
  // domain byte) and address updates, a pause, the description.
  void write_description(device_address_t& address, device_handler_t& handler, std::uint8_t domain);

 private:
  std::string description_;
};

// Velmar panels: a 21-byte main record and seven 5-byte tradesman records.
class config_handler_velmar_t : public config_handler_panel_t {
 public:
  using main_record_t = std::array<std::uint8_t, 21>;
  using tradesman_records_t = std::array<std::array<std::uint8_t, 5>, 7>;

  using config_handler_panel_t::config_handler_panel_t;

  void read(device_address_t& address, device_handler_t& handler) override;
  void write(device_address_t& address, device_handler_t& handler) override;

  const main_record_t& main_record() const { return main_record_; }
  const tradesman_records_t& tradesman_records() const { return tradesman_; }

 private:
  main_record_t main_record_{};
  tradesman_records_t tradesman_{};
};

// Velmaro panels: one 9-byte configuration block.
class config_handler_velmaro_t : public config_handler_panel_t {
 public:
  using block_t = std::array<std::uint8_t, 9>;

  using config_handler_panel_t::config_handler_panel_t;

  void read(device_address_t& address, device_handler_t& handler) override;
  void write(device_address_t& address, device_handler_t& handler) override;

  const block_t& block() const { return block_; }

 private:
  block_t block_{};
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
