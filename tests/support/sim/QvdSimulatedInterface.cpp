// The simulated multi-slot bus interface: frames in, answer frames out.
#include "QvdSimulatedInterface.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::uint8_t kSlotHeader[6] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00};
constexpr std::uint8_t kBusInterfaceHeader[6] = {0x01, 0x00, 0x00, 0x02, 0x03, 0x00};

// Keeps the low five bits and sets 0x20, so 0x61 becomes 0x21. A refusal sends the same five bits
// without 0x20: 0x6E becomes 0x0E.
std::uint8_t SuccessCode(int code) { return static_cast<std::uint8_t>((code & 0x1F) | 0x20); }

// The data of a request: from byte 29, as many as its message length names
// (code included), within the frame.
QvdBytes RequestData(const QvdBytes& frame) {
  // Also keeps the subtraction of 29 below from wrapping around.
  if (frame.size() <= 29) return {};
  // The length counts the code, so 3 names two data bytes, 29 and 30. A length of 0 is taken as no
  // data instead of wrapping to a huge count.
  const std::size_t named = frame[16] > 0 ? frame[16] - 1u : 0u;
  const std::size_t count = std::min(named, frame.size() - 29);
  return QvdBytes(frame.begin() + 29, frame.begin() + 29 + static_cast<std::ptrdiff_t>(count));
}

}  // namespace

QvdSimulatedInterface::QvdSimulatedInterface(std::uint8_t busId, std::uint8_t slotId, std::uint8_t busModel,
                                             std::uint8_t slotModel) {
  std::copy(std::begin(kSlotHeader), std::end(kSlotHeader), header_.begin());
  address_ = {busId, slotId, busModel, slotModel};
  own.id = {0x05, 0x01, 0x02, 0x03, 0x04, 0x05};
  own.programId = {'S', 'L', 'O', 'T', 'N', 'O', 'D', 'E'};
  // Each entry starts with these bytes, so a read before any update returns them and not zeros.
  for (auto& entry : addressTable) entry = {0x80, 0x00, 0x31, 0x67, 0x01};
  for (auto& variable : variables) variable = {0x00, 0x00, 0x6F};
}

QvdSimulatedInterface QvdSimulatedInterface::BusInterface(std::uint8_t busId, std::uint8_t busModel,
                                                          std::uint8_t configAnswer) {
  QvdSimulatedInterface sim;
  std::copy(std::begin(kBusInterfaceHeader), std::end(kBusInterfaceHeader), sim.header_.begin());
  // This endpoint is matched by the first two address bytes alone; the other two stay zero.
  sim.address_ = {busId, busModel, 0, 0};
  sim.busInterface_ = true;
  sim.configAnswer = configAnswer;
  return sim;
}

// Bytes 0-1 hold the total length, high byte first, 2-7 the header, 8-11 the address, 12 the
// command, and the body starts at 13. The length is filled in last, once the body is in: a slot
// notice with its two body bytes gives 15.
QvdBytes QvdSimulatedInterface::Frame(std::uint8_t command, const QvdBytes& body) const {
  QvdBytes frame(12, 0);
  std::copy(header_.begin(), header_.end(), frame.begin() + 2);
  std::copy(address_.begin(), address_.end(), frame.begin() + 8);
  frame.push_back(command);
  frame.insert(frame.end(), body.begin(), body.end());
  frame[0] = static_cast<std::uint8_t>(frame.size() >> 8);
  frame[1] = static_cast<std::uint8_t>(frame.size());
  return frame;
}

// An index into the body is the frame byte less 13. With 14 data bytes the frame has 43 bytes,
// byte 13 holds 29 (what follows it) and byte 16 holds 15 (code and data). Byte 13 can express at
// most 240 data bytes.
QvdBytes QvdSimulatedInterface::Response(const std::array<std::uint8_t, 6>& source, int code,
                                         const QvdBytes& data) const {
  // 13 the length of the rest, 16 the message length, 22-27 the source,
  // 28 the code, 29.. the data.
  QvdBytes body(16, 0);
  body[0] = static_cast<std::uint8_t>(15 + data.size());
  body[3] = static_cast<std::uint8_t>(data.size() + 1);
  std::copy(source.begin(), source.end(), body.begin() + 9);
  body[15] = static_cast<std::uint8_t>(code);
  body.insert(body.end(), data.begin(), data.end());
  return Frame(0x16, body);
}

QvdBytes QvdSimulatedInterface::IncomingMessage(std::uint8_t sourceSubnet, std::uint8_t sourceNode,
                                                std::uint8_t selector, const QvdBytes& message) const {
  std::array<std::uint8_t, 6> source{sourceSubnet, sourceNode, 0, 0, 0, 0};
  QvdBytes frame = Response(source, selector, message);
  // Same layout as a response; only the command byte tells an unasked message from an answer. The
  // selector travels where a response has its code.
  frame[12] = 0x18;
  return frame;
}

QvdBytes QvdSimulatedInterface::ServicePinMessage(const QvdNode& node) const {
  QvdBytes data(node.id.begin(), node.id.end());
  data.insert(data.end(), node.programId.begin(), node.programId.end());
  QvdBytes frame = Response(node.id, 0x7F, data);
  frame[12] = 0x18;
  return frame;
}

QvdBytes QvdSimulatedInterface::SlotNotice(std::uint8_t slotId, std::uint8_t model) const {
  return Frame(0x50, {slotId, model});
}

// A frame whose first two bytes do not match its real size, or that is addressed elsewhere, gets
// an empty list and changes nothing.
std::vector<QvdBytes> QvdSimulatedInterface::Answer(const QvdBytes& frame) {
  std::vector<QvdBytes> out;
  if (frame.size() < 12 || ((frame[0] << 8) | frame[1]) != static_cast<int>(frame.size())) return out;
  if (busInterface_) {
    // The command is not looked at here: any well-formed frame with these two address bytes gets
    // the same 14-byte answer.
    if (frame[8] == address_[0] && frame[9] == address_[1]) {
      QvdBytes answer(14, 0);
      answer[1] = 14;
      std::copy(header_.begin(), header_.end(), answer.begin() + 2);
      answer[8] = address_[0];
      answer[9] = address_[1];
      answer[11] = configAnswer;
      out.push_back(answer);
    }
    return out;
  }
  // 29 bytes are the least that reach the code at byte 28, which both handlers below read
  // unchecked.
  if (frame.size() < 29 || !std::equal(address_.begin(), address_.end(), frame.begin() + 8)) return out;
  // 0x22 goes to the slot's own node, 0x12 to the nodes on its bus; other commands stay
  // unanswered.
  if (frame[12] == 0x22) AnswerOwn(frame, out);
  if (frame[12] == 0x12) AnswerBus(frame, out);
  return out;
}

// Each case fills in data or changes state, then all share the success response at the end; only a
// refused memory write leaves early. A code without a case is answered as a success with no data.
void QvdSimulatedInterface::AnswerOwn(const QvdBytes& frame, std::vector<QvdBytes>& out) {
  const int code = frame[28];
  auto at = [&frame](std::size_t i) -> std::uint8_t { return i < frame.size() ? frame[i] : 0; };
  QvdBytes data;
  switch (code) {
    case 0x61:
      data.assign(own.id.begin(), own.id.end());
      data.insert(data.end(), own.programId.begin(), own.programId.end());
      break;
    case 0x6A:
      data.assign(own.domain.begin(), own.domain.end());
      data.push_back(own.subnet);
      // The top bit is set on reading and masked off again on update, so node 5 is reported as
      // 0x85 and 0x85 is stored as 5.
      data.push_back(static_cast<std::uint8_t>(own.node | 0x80));
      data.push_back(own.domainLength);
      break;
    case 0x63:
      std::copy(frame.begin() + 30, frame.begin() + 36, own.domain.begin());
      own.subnet = at(36);
      own.node = static_cast<std::uint8_t>(at(37) & 0x7F);
      own.domainLength = at(38);
      break;
    case 0x6D: {
      const int address = (at(30) << 8) | at(31);
      const int count = at(32);
      // Addresses wrap at 64 KiB: two bytes from 0xFFFF come from 0xFFFF and 0x0000.
      for (int i = 0; i < count; ++i)
        data.push_back(memory[static_cast<std::size_t>((address + i) & 0xFFFF)]);
      ++reads;
      break;
    }
    case 0x6E: {
      // Checked before anything is stored, so a refused write leaves the memory as it was.
      if (refuseWrites) {
        out.push_back(Response(own.id, code & 0x1F, {}));
        return;
      }
      const int address = (at(30) << 8) | at(31);
      // The bytes to store run from 34 to the end of the frame, so the frame's size sets how many
      // are written.
      for (std::size_t i = 34; i < frame.size(); ++i) {
        memory[static_cast<std::size_t>((address + static_cast<int>(i) - 34) & 0xFFFF)] = frame[i];
      }
      break;
    }
    case 0x67:
      if (at(30) < addressTable.size()) data.assign(addressTable[at(30)].begin(), addressTable[at(30)].end());
      break;
    case 0x66:
      if (at(29) < addressTable.size())
        std::copy(frame.begin() + 30, frame.begin() + 35, addressTable[at(29)].begin());
      break;
    case 0x68:
      // An index past the table still gets the success code, but with no data.
      if (at(29) < variables.size()) data.assign(variables[at(29)].begin(), variables[at(29)].end());
      break;
    case 0x6B:
      if (at(29) < variables.size())
        std::copy(frame.begin() + 30, frame.begin() + 33, variables[at(29)].begin());
      break;
    default:
      break;
  }
  out.push_back(Response(own.id, SuccessCode(code), data));
}

// Byte 17 picks the path: 0x80 is a connection message, kept from byte 12 on and not answered,
// 0x03 is a broadcast, and the rest are addressed by node id.
void QvdSimulatedInterface::AnswerBus(const QvdBytes& frame, std::vector<QvdBytes>& out) {
  if (frame[17] == 0x80) {
    connections.emplace_back(frame.begin() + 12, frame.end());
    return;
  }
  const int code = frame[28];
  const QvdBytes data = RequestData(frame);
  if (frame[17] == 0x03) {  // broadcast
    if (code == 0x62) {
      // Sets every node at once and sends no answer; a request without data switches them off.
      for (QvdNode& node : nodes) node.respondsToQuery = !data.empty() && data[0] != 0;
    } else if (code == 0x61) {
      // One node answers: the first that still responds to queries.
      auto node =
          std::find_if(nodes.begin(), nodes.end(), [](const QvdNode& n) { return n.respondsToQuery; });
      // To find the next node, the one found must first be silenced with a 0x62 of its own, as its
      // flag stays set here.
      if (node != nodes.end()) {
        QvdBytes id(node->id.begin(), node->id.end());
        id.insert(id.end(), node->programId.begin(), node->programId.end());
        out.push_back(Response(node->id, 0x21, id));
      }
    }
    return;
  }
  for (QvdNode& node : nodes) {
    // Bytes 22-27 name the node. An unknown id gets no answer at all, and nodes sharing an id
    // would each answer.
    if (std::equal(node.id.begin(), node.id.end(), frame.begin() + 22)) AnswerNode(node, code, data, out);
  }
}

// Refusals come first, then the test's replies, then the built-in answers, so a code listed in
// both refuses and replies is refused. The request is recorded in every case.
void QvdSimulatedInterface::AnswerNode(QvdNode& node, int code, const QvdBytes& data,
                                       std::vector<QvdBytes>& out) {
  node.received.emplace_back(code, data);
  if (std::find(node.refuses.begin(), node.refuses.end(), code) != node.refuses.end()) {
    out.push_back(Response(node.id, code & 0x1F, {}));
    return;
  }
  auto reply = node.replies.find(code);
  if (reply != node.replies.end()) {
    // The reply's code is sent as given, not passed through SuccessCode, so a test can return a
    // failure with data.
    out.push_back(Response(node.id, reply->second.first, reply->second.second));
    return;
  }
  QvdBytes answer;
  switch (code) {
    case 0x62:
      // Reached only when 0x62 is neither refused nor given a reply; otherwise the flag keeps its
      // value.
      node.respondsToQuery = !data.empty() && data[0] != 0;
      break;
    // Only the state byte follows the node; the rest of the answer is fixed.
    case 0x51:
      // Five 16-bit counters, reset cause, state, version, error log, model.
      answer = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0x14, node.state, 0x10, 0, 0x02};
      break;
    case 0x6A:
      answer.assign(node.domain.begin(), node.domain.end());
      answer.push_back(node.subnet);
      answer.push_back(static_cast<std::uint8_t>(node.node | 0x80));
      answer.push_back(node.domainLength);
      break;
    default:
      break;
  }
  out.push_back(Response(node.id, SuccessCode(code), answer));
}

}  // namespace sim
