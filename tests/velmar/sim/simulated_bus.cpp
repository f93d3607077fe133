// The simulated bus behind the adapter.
#include "sim/simulated_bus.h"

#include <algorithm>

namespace velmar_sim {
namespace {

// Answers one frame body according to its first byte and appends the replies in the order they
// leave the adapter. Welcome, search and domain change are settled here from the adapter's own
// setup. Connection and explicit messages that carry the panel's id are unwrapped, given to the
// panel, and its answers wrapped again. Both sides keep state, so a domain change decides who
// answers the searches after it.
constexpr std::uint8_t welcome_frame = 0x23;
constexpr std::uint8_t no_more_nodes = 0x21;
constexpr std::uint8_t write_connection = 0x63;
constexpr std::uint8_t domain_code = 0x64;
constexpr std::uint8_t explicit_code = 0x65;
constexpr std::uint8_t find_code = 0x66;
constexpr std::uint8_t update_code = 0x75;

// Pads a short text with zeros and cuts a long one, so the fields after it keep their offsets.
void append_text(bytes_t& out, const std::string& text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

void append_id(bytes_t& out, const neuron_id_t& id) { out.insert(out.end(), id.begin(), id.end()); }

bool same_id(const bytes_t& body, std::size_t offset, const neuron_id_t& id) {
  // The size is checked first, so a body too short to hold the id is a mismatch and not a read
  // past its end.
  return body.size() >= offset + id.size() && std::equal(id.begin(), id.end(), body.begin() + offset);
}

// The length byte is the number of bytes after it.
bytes_t with_length(std::uint8_t command, const bytes_t& data) {
  bytes_t body{command, static_cast<std::uint8_t>(data.size())};
  body.insert(body.end(), data.begin(), data.end());
  return body;
}

bytes_t find_reply(const std::string& program_id, const neuron_id_t& id, std::uint8_t state,
                   std::uint8_t subnet, std::uint8_t node) {
  bytes_t data;
  append_text(data, program_id, 8);
  append_id(data, id);
  data.push_back(state);
  data.push_back(subnet);
  data.push_back(node);
  return with_length(find_code, data);
}

}  // namespace

simulated_bus_t::simulated_bus_t(adapter_setup_t adapter, panel_setup_t panel)
    : adapter_(std::move(adapter)), panel_(std::move(panel)) {}

bytes_t simulated_bus_t::welcome() const {
  bytes_t data;
  append_text(data, adapter_.program_id, 8);
  data.push_back(1);    // configured
  data.push_back(1);    // subnet
  data.push_back(126);  // node
  data.push_back(adapter_.domain_length);
  // Only the first byte of a domain id is kept; any further ones go out as zero, and a length of 0
  // sends none.
  for (std::size_t i = 0; i < adapter_.domain_length; ++i) data.push_back(i == 0 ? adapter_.domain : 0);
  return with_length(welcome_frame, data);
}

void simulated_bus_t::answer(const bytes_t& body, std::vector<bytes_t>& frames, bool panel_deaf) {
  // Logged before any check, so bodies that are too short or go unanswered are in the log as well.
  received_.push_back(body);
  if (body.size() < 2) return;
  const neuron_id_t& panel_id = panel_.setup().neuron_id;
  switch (body[0]) {
    case update_code:  // 0x02: the welcome request
      if (body.size() >= 3 && body[2] == 0x02 && adapter_.answer_welcome) frames.push_back(welcome());
      break;

    case find_code: {
      std::uint8_t count = 0;
      if (adapter_.domain_length > 0) {
        const panel_state_t& panel = panel_.state();
        // Compares the panel's present domain, not the one in its setup: after an Update Domain
        // the panel is missing from searches until the adapter is set to the same domain.
        if (panel.domain == adapter_.domain && !panel_deaf) {
          frames.push_back(
              find_reply(panel_.setup().program_id, panel_id, panel_.node_state(), panel.subnet, panel.node));
          ++count;
        }
        for (const bus_node_t& node : nodes_)
          if (node.domain == adapter_.domain) {
            frames.push_back(find_reply(node.program_id, node.neuron_id, 0x04, node.subnet, node.node));
            ++count;
          }
      }
      // Sent even when nobody was found, with a count of 0; a deaf panel is not counted.
      if (adapter_.end_searches) frames.push_back(with_length(no_more_nodes, {count}));
      break;
    }

    case domain_code:  // length 4: subnet, node, domain length, domain id
      if (body.size() >= 6) {
        adapter_.domain_length = body[4];
        adapter_.domain = body[5];
      }
      break;

    case write_connection: {  // 0x22, 01 00 01, code, target id, payload
      // The id fills bytes 6 to 11, so a body of exactly 12 bytes is a message with an empty
      // payload.
      if (body.size() < 12 || !same_id(body, 6, panel_id) || panel_deaf) break;
      std::vector<bytes_t> answers;
      panel_.on_connection_message(body[5], bytes_t(body.begin() + 12, body.end()), answers);
      for (const bytes_t& message : answers) {
        // The code leads the panel's message but goes ahead of the id in the frame: 82 41 00
        // becomes 01 00 01 82, the id, then 41 00.
        bytes_t data{0x01, 0x00, 0x01, message.at(0)};
        append_id(data, panel_id);
        data.insert(data.end(), message.begin() + 1, message.end());
        frames.push_back(with_length(update_code, data));
      }
      break;
    }

    case explicit_code: {  // length, target id, 0x01, code, payload
      if (body.size() < 10 || !same_id(body, 2, panel_id) || panel_deaf) break;
      std::optional<bytes_t> response =
          panel_.on_explicit_message(body[9], bytes_t(body.begin() + 10, body.end()));
      // No response means silence and sends no frame; a refusal is a response and goes out like
      // any other.
      if (!response) break;
      bytes_t data;
      append_id(data, panel_id);
      data.push_back(1);  // status: the node responded
      data.insert(data.end(), response->begin(), response->end());
      frames.push_back(with_length(explicit_code, data));
      break;
    }

    default:
      break;
  }
}

}  // namespace velmar_sim
