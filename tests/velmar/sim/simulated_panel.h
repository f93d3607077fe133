// A simulated Velmar (or Velmaro) display panel as the firmware upgrade tool
// sees it through the serial interface adapter: it answers the configuration
// requests and presets of the connection messages and the network-management
// messages of the upgrade, and keeps the firmware image it was sent. Loading
// firmware wipes its configuration to one byte (0x00 or 0xFF, as the
// panel's memory is), as a new image does, so a configuration that survives
// an upgrade was written back by the tool. Pure logic: the simulated adapter
// feeds it and carries its answers.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_frame.h"

namespace velmar_sim {

using neuron_id_t = std::array<std::uint8_t, 6>;

// The configuration that the tool saves and restores.
struct panel_config_t {
  std::string description;
  std::array<std::uint8_t, 21> main_record{};
  std::array<std::array<std::uint8_t, 5>, 7> tradesman{};
  std::array<std::uint8_t, 9> velmaro_block{};

  friend bool operator==(const panel_config_t&, const panel_config_t&) = default;
};

enum class panel_model_e { velmar, velmaro };

// A configuration of the model with a distinct value in every byte (escape
// and frame mark values included) and what a real panel holds in each (a
// tradesman record: its day 1 to 7, then hours and minutes of a time band);
// the parts the model does not have stay 0.
panel_config_t sample_config(panel_model_e model = panel_model_e::velmar);
// What a new image leaves of the model's configuration: every byte of it
// `wiped`, the description a field of 16 such characters (empty for 0x00).
panel_config_t wiped_config(panel_model_e model, std::uint8_t wiped);

struct panel_setup_t {
  std::string program_id = "Velm0100";  // 8 characters
  neuron_id_t neuron_id{0x05, 0x01, 0x82, 0x1B, 0x67, 0x89};
  std::uint8_t domain = 0x11;
  std::uint8_t subnet = 3;
  std::uint8_t node = 9;
  panel_model_e model = panel_model_e::velmar;
  panel_config_t config = sample_config(panel_model_e::velmar);
  std::uint8_t wiped = 0x00;  // the byte a new image leaves in the configuration
};

// What the panel keeps, and what it was asked, for the tests to check.
struct panel_state_t {
  panel_config_t config;
  // Bytes written since the panel was last made applicationless.
  std::map<std::uint16_t, std::uint8_t> image;
  // Set Node Mode requests in order: "offline", "online", "reset",
  // "applicationless", "configured".
  std::vector<std::string> modes;
  bool online = true;
  bool applicationless = false;
  // The codes of the connection messages and explicit messages received.
  std::vector<std::uint8_t> messages;
  std::vector<std::uint8_t> explicit_codes;
  // Write Memory requests, in order, with the number of Set Node Mode
  // requests that came before each.
  struct write_t {
    std::uint16_t address;
    std::size_t count;
    std::size_t after_modes;
  };
  std::vector<write_t> writes;
  // Update Domain: domain id byte, subnet, node as last set.
  std::uint8_t domain = 0, subnet = 0, node = 0;
  int restarts = 0;
};

class simulated_panel_t {
 public:
  explicit simulated_panel_t(panel_setup_t setup = {});

  const panel_setup_t& setup() const { return setup_; }
  const panel_state_t& state() const { return state_; }

  // A connection message: appends the device messages the panel answers
  // with, each as message code followed by its data.
  void on_connection_message(std::uint8_t code, const bytes_t& payload, std::vector<bytes_t>& answers);
  // An explicit message: the response (code and data), or nothing when the
  // panel stays silent.
  std::optional<bytes_t> on_explicit_message(std::uint8_t code, const bytes_t& payload);

  // The panel starts again, as after a power cut or a reset: the image and
  // the configuration in its memory stay; it comes back online unless it
  // has no application.
  void restart();
  // The node state Query Status and the node search report: 0x03 without
  // an application, 0x04 configured and online, 0x0C configured and offline.
  std::uint8_t node_state() const;

  // Configured by other means (another tool): configured and online with
  // this configuration.
  void configure(const panel_config_t& config);

  // Faults to play. After `count` confirmed writes the panel falls silent
  // (answers nothing more at all); or it refuses each further write with a
  // failure response. Negative: never.
  void fall_silent_after_writes(int count) { silent_after_ = count; }
  void refuse_writes_after(int count) { refuse_after_ = count; }
  // Answers the configuration request with fewer replies than it should.
  void send_config_replies(int count) { config_replies_ = count; }
  // Sends the status replies of the configuration request cut to `length`
  // data bytes, or with the `index`th (0-based) sent twice.
  void cut_config_replies(std::size_t length) { cut_length_ = length; }
  void repeat_config_reply(int index) { repeated_ = index; }
  // Takes no connection message of this code (a preset it drops).
  void ignore_message(std::uint8_t code) { ignored_ = code; }
  // Answers no connection message while it has no application.
  void deaf_when_applicationless() { deaf_when_applicationless_ = true; }
  // Its loader refuses the image written: at every start with an
  // application it falls back to the image it held before it was last made
  // applicationless (the old firmware).
  void loader_falls_back() { loader_falls_back_ = true; }

 private:
  std::optional<bytes_t> write_memory(const bytes_t& payload);

  panel_setup_t setup_;
  panel_state_t state_;
  int confirmed_writes_ = 0;
  int silent_after_ = -1;
  int refuse_after_ = -1;
  int config_replies_ = -1;
  int ignored_ = -1;
  std::size_t cut_length_ = 0;  // 0: not cut
  int repeated_ = -1;
  bool deaf_when_applicationless_ = false;
  bool loader_falls_back_ = false;
  std::map<std::uint16_t, std::uint8_t> old_image_;
  bool silent_ = false;
};

}  // namespace velmar_sim
