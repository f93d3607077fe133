// The bus behind a simulated serial interface adapter: the adapter itself
// (welcome, node searches in its current domain, domain changes) with one
// simulated panel and any further nodes, which answers each frame body the
// tool sends with the frame bodies the adapter sends back. Pure logic: the
// simulated adapter carries it over a pseudo-terminal, the relay of the
// sweeps carries it within the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_frame.h"
#include "sim/simulated_panel.h"

namespace velmar_sim {

struct adapter_setup_t {
  std::string program_id = "Quorin01";  // 8 characters
  std::uint8_t domain = 0x11;           // the domain the adapter is set to
  std::uint8_t domain_length = 1;       // 0: the welcome reports no domain
  bool answer_welcome = true;
  bool end_searches = true;  // ends each search with No more nodes
};

// A further node on the bus, which answers node searches only.
struct bus_node_t {
  std::string program_id;  // 8 characters
  neuron_id_t neuron_id{};
  std::uint8_t domain = 0x11;
  std::uint8_t subnet = 1;
  std::uint8_t node = 1;
};

class simulated_bus_t {
 public:
  explicit simulated_bus_t(adapter_setup_t adapter = {}, panel_setup_t panel = {});

  // Answers one frame body from the tool: appends the frame bodies to send
  // back. With `panel_deaf` the panel takes no part (it is starting up):
  // what is meant for it goes unanswered, the adapter answers as ever.
  void answer(const bytes_t& body, std::vector<bytes_t>& frames, bool panel_deaf = false);

  void add_node(const bus_node_t& node) { nodes_.push_back(node); }
  simulated_panel_t& panel() { return panel_; }
  const simulated_panel_t& panel() const { return panel_; }
  std::uint8_t domain() const { return adapter_.domain; }
  // The welcome frame body the adapter sends.
  bytes_t welcome() const;
  // The frame bodies the tool sent, in order.
  const std::vector<bytes_t>& received() const { return received_; }

 private:
  adapter_setup_t adapter_;
  simulated_panel_t panel_;
  std::vector<bus_node_t> nodes_;
  std::vector<bytes_t> received_;
};

}  // namespace velmar_sim
