// Channels: the one-method objects through which a protocol layer hands a
// packet to its neighbour or to a consumer. A channel is owned by whoever
// it was given to.
#pragma once

#include "net/packet.h"

namespace net {

class channel_t {
 public:
  channel_t() = default;
  channel_t(const channel_t&) = delete;
  channel_t& operator=(const channel_t&) = delete;
  virtual ~channel_t() = default;

  // Hands one packet to the channel's target; the base does nothing.
  virtual void deliver(const packet_t& packet) {}
};

namespace details {

// Delivers to a member function of a plain object, which must outlive the
// channel (the device handler attaches its receive routine this way).
template <class T>
class channel_mem_fun_t : public channel_t {
 public:
  using member_t = void (T::*)(const packet_t&);

  channel_mem_fun_t(T* object, member_t member) : object_(object), member_(member) {}
  void deliver(const packet_t& packet) override { (object_->*member_)(packet); }

 private:
  T* object_;
  member_t member_;
};

}  // namespace details
}  // namespace net
