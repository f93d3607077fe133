// The simulated panel.
#include "sim/simulated_panel.h"

#include <algorithm>

namespace velmar_sim {
namespace {

// Keeps the state of one panel and changes it as messages arrive, with the faults that are set
// dropping or altering answers. Connection messages read the configuration or preset it, and a
// preset gets no answer. Explicit messages change the node's address and mode and load its image,
// answered with a code built from the request's low five bits: 0x6E gives 0x2E for success and
// 0x0E for failure. Memory writes succeed only once the node is both applicationless and offline,
// so the mode changes must come first.
std::uint8_t success(std::uint8_t code) { return static_cast<std::uint8_t>((code & 0x1F) | 0x20); }
std::uint8_t failure(std::uint8_t code) { return static_cast<std::uint8_t>(code & 0x1F); }

template <std::size_t N>
void copy_payload(const bytes_t& payload, std::array<std::uint8_t, N>& target) {
  // Cleared first, so a short payload leaves zeros after it and nothing of the old record; bytes
  // beyond N are dropped.
  target.fill(0);
  std::copy_n(payload.begin(), std::min(N, payload.size()), target.begin());
}

}  // namespace

panel_config_t sample_config(panel_model_e model) {
  panel_config_t config;
  config.description = "Entrance A";
  // Each byte is one more than the byte before it, so a shifted or missing byte shows in a
  // comparison: the velmar record starts 0x44, 0x45, 0x46, the other model's block 0x10, 0x11.
  std::uint8_t value = 0x10;
  if (model == panel_model_e::velmar) {
    value = 0x44;
    for (auto& byte : config.main_record) byte = value++;
    config.main_record[4] = 0x82;  // frame marks and the escape inside the data
    config.main_record[5] = 0x83;
    config.main_record[6] = 0x1B;
    // Day d: d, then the band from (7 + d):(29 + d) to (14 + d):(36 + d).
    for (std::uint8_t day = 1; day <= 7; ++day)
      config.tradesman[day - 1u] = {day, static_cast<std::uint8_t>(7 + day),
                                    static_cast<std::uint8_t>(29 + day), static_cast<std::uint8_t>(14 + day),
                                    static_cast<std::uint8_t>(36 + day)};
  } else {
    for (auto& byte : config.velmaro_block) byte = value++;
    // A frame end mark inside the data, so this model's block needs escaping on the line too.
    config.velmaro_block[2] = 0x83;
  }
  return config;
}

panel_config_t wiped_config(panel_model_e model, std::uint8_t wiped) {
  panel_config_t config;
  // With a wiped value of 0 the text stays empty instead of becoming sixteen zero characters,
  // which would compare as a different string.
  if (wiped != 0) config.description.assign(16, static_cast<char>(wiped));
  if (model == panel_model_e::velmar) {
    config.main_record.fill(wiped);
    for (auto& record : config.tradesman) record.fill(wiped);
  } else {
    config.velmaro_block.fill(wiped);
  }
  return config;
}

simulated_panel_t::simulated_panel_t(panel_setup_t setup) : setup_(std::move(setup)) {
  // Messages change only these copies; the setup keeps the values the panel began with.
  state_.config = setup_.config;
  state_.domain = setup_.domain;
  state_.subnet = setup_.subnet;
  state_.node = setup_.node;
}

void simulated_panel_t::on_connection_message(std::uint8_t code, const bytes_t& payload,
                                              std::vector<bytes_t>& answers) {
  // Left before the code is logged, so state_.messages holds only what the panel took in.
  if (silent_ || code == ignored_ || (deaf_when_applicationless_ && state_.applicationless)) return;
  state_.messages.push_back(code);
  panel_config_t& config = state_.config;
  switch (code) {
    case 0x80: {  // description text request: answered with the status 0x82
      bytes_t answer{0x82};
      answer.insert(answer.end(), config.description.begin(), config.description.end());
      // The closing zero is sent for an empty text too, which is then answered as 0x82 0x00.
      answer.push_back(0);
      answers.push_back(answer);
      break;
    }
    case 0x83: {  // configuration request: the model's status messages
      std::vector<bytes_t> replies;
      if (setup_.model == panel_model_e::velmar) {
        bytes_t main{0x91};
        main.insert(main.end(), config.main_record.begin(), config.main_record.end());
        replies.push_back(main);
        for (const auto& record : config.tradesman) {
          bytes_t tradesman{0x99};
          tradesman.insert(tradesman.end(), record.begin(), record.end());
          replies.push_back(tradesman);
        }
      } else {
        bytes_t block{0x91};
        block.insert(block.end(), config.velmaro_block.begin(), config.velmaro_block.end());
        replies.push_back(block);
      }
      // The three faults apply in this order: drop replies from the end, shorten those left,
      // repeat one. The repeat therefore counts within what is left: with 3 replies kept,
      // repeated_ = 5 repeats nothing.
      if (config_replies_ >= 0 && replies.size() > static_cast<std::size_t>(config_replies_))
        replies.resize(static_cast<std::size_t>(config_replies_));
      // The status code is kept besides cut_length_ bytes of data: a cut of 4 leaves at most 5
      // bytes. A cut of 0 means the fault is off.
      if (cut_length_ != 0)
        for (bytes_t& reply : replies) reply.resize(std::min(reply.size(), 1 + cut_length_));
      // The copy lands right beside its original, so the other replies keep their order.
      if (repeated_ >= 0 && static_cast<std::size_t>(repeated_) < replies.size())
        replies.insert(replies.begin() + repeated_, replies[static_cast<std::size_t>(repeated_)]);
      answers.insert(answers.end(), replies.begin(), replies.end());
      break;
    }
    case 0x81: {  // description text preset
      // The text ends at the first zero, or takes the whole payload when there is none.
      auto zero = std::find(payload.begin(), payload.end(), 0);
      config.description.assign(payload.begin(), zero);
      break;
    }
    case 0x90:
      copy_payload(payload, config.main_record);
      break;
    case 0x98:  // a tradesman record goes to its day; one of no day is not taken
      // The range check also guards the array index: day 1 is record 0 and day 7 is record 6.
      if (!payload.empty() && payload[0] >= 1 && payload[0] <= 7)
        copy_payload(payload, config.tradesman[payload[0] - 1u]);
      break;
    case 0xE0:
      copy_payload(payload, config.velmaro_block);
      break;
    default:
      break;
  }
}

std::optional<bytes_t> simulated_panel_t::on_explicit_message(std::uint8_t code, const bytes_t& payload) {
  if (silent_) return std::nullopt;
  state_.explicit_codes.push_back(code);
  // Bytes missing from a short payload read as 0, so a Set Node Mode with no payload acts as
  // offline.
  auto at = [&](std::size_t i) -> std::uint8_t { return i < payload.size() ? payload[i] : 0; };
  switch (code) {
    case 0x63:  // Update Domain
      state_.domain = at(1);
      state_.subnet = at(7);
      // The top bit of the node byte is masked off: 0x85 sets node 5.
      state_.node = static_cast<std::uint8_t>(at(8) & 0x7F);
      return bytes_t{success(code)};
    case 0x66:  // Update Address
      return bytes_t{success(code)};
    case 0x6C:  // Set Node Mode
      switch (at(0)) {
        case 0x00:
          state_.modes.push_back("offline");
          state_.online = false;
          break;
        case 0x01:
          state_.modes.push_back("online");
          state_.online = true;
          break;
        case 0x02:
          state_.modes.push_back("reset");
          restart();
          --state_.restarts;  // asked for, not a fault
          break;
        case 0x03:
          if (at(1) == 0x03) {
            state_.modes.push_back("applicationless");
            state_.applicationless = true;
            // A new application is coming: the old image and configuration go.
            old_image_ = state_.image;
            // The copy above has to be taken before this clearing, since restart() may bring that
            // image back.
            state_.image.clear();
            state_.config = wiped_config(setup_.model, setup_.wiped);
          } else if (at(1) == 0x04) {
            state_.modes.push_back("configured");
            // Leaves online as it was: a node put offline for loading stays offline until an
            // online or reset request.
            state_.applicationless = false;
          } else {
            return bytes_t{failure(code)};
          }
          break;
        default:
          return bytes_t{failure(code)};
      }
      return bytes_t{success(code)};
    case 0x6E:  // Write Memory
      return write_memory(payload);
    case 0x6F:  // Checksum Recalculate
      return bytes_t{success(code)};
    case 0x51: {  // Query Status: five counters, reset cause, node state, version, error log, model
      // Byte 0 is the response code; five two-byte counters fill 1 to 10 and the reset cause 11,
      // which puts the node state at 12.
      bytes_t status(16, 0);
      status[0] = success(code);
      status[12] = node_state();
      status[13] = 0x01;
      return status;
    }
    case 0x6D: {  // Read Memory: 0x00 (absolute), address (high, low), count
      if (payload.size() != 4 || payload[0] != 0x00) return bytes_t{failure(code)};
      bytes_t read{success(code)};
      // The high byte comes first: 0x40 0x10 is address 0x4010.
      const auto address = static_cast<std::uint16_t>(payload[1] << 8 | payload[2]);
      for (std::size_t i = 0; i < payload[3]; ++i) {
        auto byte = state_.image.find(static_cast<std::uint16_t>(address + i));
        // An address never written reads as 0xFF, so a read returns the full count asked for and
        // does not fail on gaps.
        read.push_back(byte == state_.image.end() ? 0xFF : byte->second);
      }
      return read;
    }
    default:
      return bytes_t{failure(code)};
  }
}

// Sets the end state directly, with no message: neither the mode log nor the image changes.
void simulated_panel_t::configure(const panel_config_t& config) {
  state_.config = config;
  state_.applicationless = false;
  state_.online = true;
}

std::uint8_t simulated_panel_t::node_state() const {
  // Checked before online, so an applicationless node reports 0x03 whether it is online or
  // offline.
  if (state_.applicationless) return 0x03;
  return state_.online ? 0x04 : 0x0C;
}

void simulated_panel_t::restart() {
  ++state_.restarts;
  // An applicationless node does not come back online, so a restart in the middle of a load leaves
  // it able to take writes.
  state_.online = !state_.applicationless;
  // Puts back the image saved when the node last went applicationless, undoing a finished load.
  // While it is still applicationless, the partly written image stays.
  if (loader_falls_back_ && !state_.applicationless) state_.image = old_image_;
}

std::optional<bytes_t> simulated_panel_t::write_memory(const bytes_t& payload) {
  // 0x00 (absolute), address (high, low), count, 0x00 (no action), data.
  if (silent_after_ >= 0 && confirmed_writes_ >= silent_after_) {
    silent_ = true;
    return std::nullopt;
  }
  const std::uint8_t refused = failure(0x6E);
  // Refused writes do not raise confirmed_writes_, so once the limit is reached the later ones are
  // refused as well.
  if (refuse_after_ >= 0 && confirmed_writes_ >= refuse_after_) return bytes_t{refused};
  if (payload.size() < 5 || payload[0] != 0x00 || payload[4] != 0x00) return bytes_t{refused};
  const auto address = static_cast<std::uint16_t>(payload[1] << 8 | payload[2]);
  const std::size_t count = payload[3];
  // The count must match the data exactly; a payload cut short or with extra bytes is refused
  // whole, and nothing is stored.
  if (payload.size() != 5 + count) return bytes_t{refused};
  // Logged before the mode check, so a well-formed write refused for the node's mode is listed
  // too. The number of mode changes so far shows where in the sequence the write came.
  state_.writes.push_back({address, count, state_.modes.size()});
  // Only an applicationless, offline node takes a new image.
  if (!state_.applicationless || state_.online) return bytes_t{refused};
  // Later writes replace earlier bytes at the same address, so repeating a write leaves the image
  // the same.
  for (std::size_t i = 0; i < count; ++i)
    state_.image[static_cast<std::uint16_t>(address + i)] = payload[5 + i];
  ++confirmed_writes_;
  return bytes_t{success(0x6E)};
}

}  // namespace velmar_sim
