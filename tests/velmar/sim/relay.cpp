// The fault-injecting relay.
#include "sim/relay.h"

#include <algorithm>

#include "net/protocol.h"
#include "sim/test_files.h"

namespace velmar_sim {
namespace {

// Stands between the tool's protocol stack and the simulated bus and spoils chosen requests or
// replies on the way. The transport maker puts a relay layer at the bottom of the stack; its send
// passes bytes to carry, which decodes frames, asks the bus for answers and delivers them upward
// before send returns. Requests and replies are numbered from 1 since set_faults, and a fault
// strikes when its number comes up. Logs, late copies and line times live in the relay, so they
// outlast any one transport.
constexpr std::uint8_t no_more_nodes = 0x21;
constexpr std::uint8_t welcome = 0x23;
constexpr std::uint8_t explicit_code = 0x65;
constexpr std::uint8_t find_code = 0x66;
constexpr std::uint8_t update_code = 0x75;

// Where the codes stand in the adapter's frames.
constexpr std::size_t explicit_response = 9;
constexpr std::size_t update_message = 5;

constexpr std::uint8_t node_mode_success = 0x2C;
constexpr std::uint8_t write_memory_success = 0x2E;

// A response counts as a success when bit 0x20 is set in its code, as in 0x2C; the size check
// comes first because that code is the tenth byte.
bool explicit_success(const bytes_t& body) {
  return body.size() > explicit_response && body[0] == explicit_code && (body[explicit_response] & 0x20) != 0;
}

// The bottom layer of the tool's stack: what goes down goes to the relay.
class relay_layer_t : public net::details::protocol_base_t {
 public:
  explicit relay_layer_t(relay_t& relay) : relay_(relay) {}
  void send(const net::packet_t& packet) override {
    relay_.carry(packet.data(), packet.size(), [this](const bytes_t& bytes) {
      links()->deliver_up(net::packet_t(bytes.data(), bytes.data() + bytes.size()));
    });
  }

 private:
  // Only a reference is kept, so the relay must outlive every stack built on it.
  relay_t& relay_;
};

}  // namespace

const char* fault_name(fault_e fault) {
  switch (fault) {
    case fault_e::none:
      return "none";
    case fault_e::reply_lost:
      return "reply lost";
    case fault_e::reply_repeated:
      return "reply repeated";
    case fault_e::reply_repeated_late:
      return "reply repeated after the next request";
    case fault_e::reply_for_another_request:
      return "reply for another request";
    case fault_e::reply_refused:
      return "reply refused";
    case fault_e::reply_corrupted:
      return "reply corrupted";
    case fault_e::reply_short:
      return "reply short";
    case fault_e::request_lost:
      return "request lost";
    case fault_e::request_refused:
      return "request refused without being taken";
    case fault_e::panel_reset:
      return "panel resets";
    case fault_e::cancel:
      return "Cancel";
    case fault_e::tool_killed:
      return "the tool killed";
  }
  return "?";
}

// Decides what a fault's number counts: replies when true, requests when false. The value none
// also yields true, but fault_reply does nothing for it and it is never marked as played.
bool fault_on_reply(fault_e fault) {
  return fault != fault_e::panel_reset && fault != fault_e::cancel && fault != fault_e::request_lost &&
         fault != fault_e::request_refused && fault != fault_e::tool_killed;
}

relay_t::relay_t(adapter_setup_t adapter, panel_setup_t panel) : bus_(std::move(adapter), std::move(panel)) {}

void relay_t::set_faults(std::vector<fault_t> faults) {
  faults_ = std::move(faults);
  played_.assign(faults_.size(), false);
  late_.clear();
  action_ = {};
  requests_ = replies_ = 0;
  request_log_.clear();
  reply_log_.clear();
  answered_.clear();
}

// True only once every fault in the list has struck; an empty list gives false.
bool relay_t::fault_played() const {
  return !played_.empty() && std::find(played_.begin(), played_.end(), false) == played_.end();
}

// The result is a request number counted from 1, usable as a fault's position, with 0 for no
// match.
int relay_t::last_request(const std::function<bool(const bytes_t&)>& match) const {
  for (std::size_t i = request_log_.size(); i > 0; --i)
    if (match(request_log_[i - 1])) return static_cast<int>(i);
  return 0;
}

// Finding a fault also marks it as played, so this must be called only where the fault will really
// be carried out.
bool relay_t::fault_at(fault_e kind, int at) {
  for (std::size_t i = 0; i < faults_.size(); ++i)
    if (faults_[i].kind == kind && faults_[i].at == at) return played_[i] = true;
  return false;
}

net::lon::device_handler_t::transport_maker_t relay_t::transport_maker() {
  return [this](const std::wstring&) -> std::shared_ptr<net::protocol_t> {
    // A fresh decoder keeps half a frame left by an earlier connection from joining the first
    // bytes of the new one.
    decoder_ = frame_decoder_t{};
    return std::make_shared<relay_layer_t>(*this);
  };
}

void relay_t::set_line(double serial_baud, double channel_bps, double channel_overhead) {
  serial_baud_ = serial_baud;
  channel_bps_ = channel_bps;
  channel_overhead_ = channel_overhead;
  line_ms_ = 0;
  request_times_.clear();
}

// Ten bits a byte on the serial side: a 6-byte body at 9600 baud costs 1000 * 10 * 10 / 9600,
// about 10.4 ms. Explicit messages also pay for the channel. A baud rate of zero or less turns the
// costs off.
double relay_t::frame_ms(const bytes_t& body) const {
  if (serial_baud_ <= 0) return 0;
  double ms = 1000.0 * 10.0 * static_cast<double>(body.size() + 4) / serial_baud_;  // with its framing
  if (channel_bps_ > 0 && !body.empty() && body[0] == explicit_code)
    ms += 1000.0 * 8.0 * (static_cast<double>(body.size()) + channel_overhead_) / channel_bps_;
  return ms;
}

void relay_t::carry(const std::uint8_t* data, std::size_t count,
                    const std::function<void(const bytes_t&)>& deliver) {
  // Each answer costs its line time as it is delivered.
  const std::function<void(const bytes_t&)> timed = [&](const bytes_t& bytes) {
    deliver(bytes);
    // Relies on the body being pushed to reply_log_ before each call, as the last entry is the one
    // charged.
    if (serial_baud_ > 0) line_ms_ += frame_ms(reply_log_.empty() ? bytes_t{} : reply_log_.back());
  };
  for (const bytes_t& body : decoder_.feed(data, count)) {
    ++requests_;
    request_log_.push_back(body);
    if (serial_baud_ > 0) {
      line_ms_ += frame_ms(body);
      request_times_.push_back(static_cast<double>(virtual_time_t::slept_ms()) + line_ms_);
    }
    // What was held back arrives now that the next frame has left.
    std::vector<std::pair<int, bytes_t>> held;
    // Copies still waiting go back into late_, so the loop walks a separate list. With late_by 2,
    // a copy from request 5 drops to 1 at request 6 and is delivered at request 7, before that
    // request is answered.
    held.swap(late_);
    for (auto& [frames, copy] : held) {
      if (--frames > 0) {
        late_.emplace_back(frames, copy);
        continue;
      }
      reply_log_.push_back(copy);
      timed(encode_frame(copy));
    }
    // The request is already logged and counted, but the panel never sees it.
    if (fault_at(fault_e::request_lost, requests_)) continue;
    // The fault is looked up last, so a request that cannot be refused this way does not use it
    // up.
    if (body.size() > explicit_response && body[0] == explicit_code &&
        fault_at(fault_e::request_refused, requests_)) {
      // The panel's failure response, the request not taken.
      bytes_t refused(body.begin(), body.begin() + 8);  // the command, then the source id
      // Eight data bytes follow the code and the length: six copied from the request, then 0x01
      // and the request's code without its 0x20 bit. That puts the code at index 9, where
      // explicit_success finds no success.
      refused[1] = 8;
      refused.push_back(0x01);
      refused.push_back(static_cast<std::uint8_t>(body[explicit_response] & 0x1F));
      reply_log_.push_back(refused);
      timed(encode_frame(refused));
      continue;
    }
    const bool reset = fault_at(fault_e::panel_reset, requests_);
    if (reset) bus_.panel().restart();
    std::vector<bytes_t> frames;
    bus_.answer(body, frames, reset);
    for (const bytes_t& frame : frames) {
      // Counted per frame from the bus, before any fault: a lost reply keeps its number and a
      // repeated one counts once.
      ++replies_;
      answered_.push_back(requests_);
      std::vector<bytes_t> sent{frame};
      bool corrupted = false;
      for (std::size_t i = 0; i < faults_.size(); ++i) {
        if (!fault_on_reply(faults_[i].kind) || faults_[i].at != replies_) continue;
        // Each fault works on the original frame, so of two that replace the same reply the later
        // one wins.
        if (fault_reply(faults_[i], frame, sent)) played_[i] = true;
        corrupted = corrupted || faults_[i].kind == fault_e::reply_corrupted;
      }
      for (const bytes_t& reply : sent) {
        reply_log_.push_back(reply);
        if (corrupted) {
          // One bit flipped on the line: the checksum is the one sent.
          bytes_t damaged = reply;
          damaged.back() ^= 0x01;
          timed(encode_frame(damaged, frame_checksum(reply)));
        } else {
          timed(encode_frame(reply));
        }
      }
    }
    if (action_.second && action_.first == requests_) action_.second();
    if (fault_at(fault_e::cancel, requests_) && cancel_) cancel_();
    // Thrown after the answers have been delivered, so the panel has carried out the request by
    // the time the exception leaves through the layer's send.
    if (fault_at(fault_e::tool_killed, requests_)) throw tool_killed_t{};
  }
}

// Gets out already holding the reply and changes what will be sent; false means the reply did not
// suit the fault, which then stays unplayed.
bool relay_t::fault_reply(const fault_t& fault, const bytes_t& body, std::vector<bytes_t>& out) {
  switch (fault.kind) {
    case fault_e::reply_lost:
      out.clear();
      return true;
    case fault_e::reply_repeated:
      out = {body, body};
      return true;
    case fault_e::reply_repeated_late:
      // The reply still goes out now, as out is left alone; this is the extra copy.
      late_.emplace_back(fault.late_by, body);
      return true;
    case fault_e::reply_corrupted:
      return true;  // damaged as it is sent
    case fault_e::reply_refused: {
      if (!explicit_success(body)) return false;
      bytes_t refused = body;
      // Clears the success bit and keeps the low five, so 0x2C becomes 0x0C.
      refused[explicit_response] &= 0x1F;
      out = {refused};
      return true;
    }
    case fault_e::reply_short: {
      // Half its data, with a length byte and a checksum that say so.
      const std::size_t data = body.size() - 2;
      // A 10-byte body has 8 data bytes after its code and length; the cut keeps 4 of them, 6
      // bytes in all, with 4 as the length.
      bytes_t cut(body.begin(), body.begin() + 2 + static_cast<std::ptrdiff_t>(data / 2));
      cut[1] = static_cast<std::uint8_t>(data / 2);
      out = {cut};
      return true;
    }
    case fault_e::reply_for_another_request: {
      bytes_t other = body;
      switch (body[0]) {
        case explicit_code:
          if (body.size() <= explicit_response) return false;
          // The substitute must differ from the real code: 0x2C turns into 0x2E, and everything
          // else into 0x2C.
          other[explicit_response] =
              body[explicit_response] == node_mode_success ? write_memory_success : node_mode_success;
          break;
        case update_code:
          if (body.size() <= update_message) return false;
          // The description status, the main record and a tradesman record
          // stand in for one another.
          other[update_message] = body[update_message] == 0x82   ? 0x99
                                  : body[update_message] == 0x91 ? 0x82
                                                                 : 0x91;
          break;
        case welcome:
          other = {no_more_nodes, 0x01, 0x00};
          break;
        case find_code:
        case no_more_nodes:
          other = bus_.welcome();
          break;
        default:
          return false;
      }
      out = {other};
      return true;
    }
    default:
      return false;
  }
}

}  // namespace velmar_sim
