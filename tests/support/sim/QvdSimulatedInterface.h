// A simulated multi-slot bus interface for tests: one slot (a LON node of its
// own with an address table, network-variable entries and memory) with LON
// nodes on its bus, or the interface itself. It takes each frame a driver
// sends and answers the frames the real interface would, so that a network
// scans, welcomes, sends explicit and connection messages, binds a group and
// updates the slot or a device over it without hardware. Pure bytes: it knows
// nothing of channels or networks.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace sim {

using QvdBytes = std::vector<std::uint8_t>;

struct QvdNode {
  std::array<std::uint8_t, 6> id{};
  std::array<std::uint8_t, 8> programId{};
  std::uint8_t subnet = 1;
  std::uint8_t node = 1;
  std::uint8_t domainLength = 1;
  std::array<std::uint8_t, 6> domain{};
  std::uint8_t state = 4;  // LonTalk node state: 4 configured
  bool respondsToQuery = false;
  // Explicit-message answers by request code: response code and data. A code
  // without an entry is answered with its success code and no data.
  std::map<int, std::pair<int, QvdBytes>> replies;
  // Network-management codes the node refuses (answers with code & 0x1F).
  std::vector<int> refuses;
  std::vector<std::pair<int, QvdBytes>> received;  // every explicit request: code, data
};

class QvdSimulatedInterface {
 public:
  // A slot endpoint with this address (bus-interface id, slot id, models).
  QvdSimulatedInterface(std::uint8_t busId, std::uint8_t slotId, std::uint8_t busModel,
                        std::uint8_t slotModel);
  // The bus-interface endpoint; `configAnswer` is frame byte 11 of its answer
  // to a configuration message.
  static QvdSimulatedInterface BusInterface(std::uint8_t busId, std::uint8_t busModel,
                                            std::uint8_t configAnswer);

  // The frames the interface answers to `frame`, in order.
  std::vector<QvdBytes> Answer(const QvdBytes& frame);

  // Frames the interface sends unasked.
  QvdBytes IncomingMessage(std::uint8_t sourceSubnet, std::uint8_t sourceNode, std::uint8_t selector,
                           const QvdBytes& message) const;
  QvdBytes ServicePinMessage(const QvdNode& node) const;
  QvdBytes SlotNotice(std::uint8_t slotId, std::uint8_t model) const;

  // A response frame from `source` with `code` and `data`.
  QvdBytes Response(const std::array<std::uint8_t, 6>& source, int code, const QvdBytes& data) const;

  QvdNode own;                        // the slot's own node
  std::vector<QvdNode> nodes;         // the nodes on its bus
  std::vector<QvdBytes> connections;  // connection messages: frame bytes from 12 on
  std::array<std::array<std::uint8_t, 5>, 15> addressTable{};
  std::array<std::array<std::uint8_t, 3>, 62> variables{};
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x10000, 0);
  int reads = 0;              // memory reads the own node answered
  bool refuseWrites = false;  // the own node refuses memory writes
  std::uint8_t configAnswer = 240;

 private:
  QvdSimulatedInterface() = default;
  QvdBytes Frame(std::uint8_t command, const QvdBytes& body) const;
  void AnswerOwn(const QvdBytes& frame, std::vector<QvdBytes>& out);
  void AnswerBus(const QvdBytes& frame, std::vector<QvdBytes>& out);
  void AnswerNode(QvdNode& node, int code, const QvdBytes& data, std::vector<QvdBytes>& out);

  std::array<std::uint8_t, 6> header_{};
  std::array<std::uint8_t, 4> address_{};
  bool busInterface_ = false;
};

}  // namespace sim
