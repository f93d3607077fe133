// Protocol layers of the bus stack and the chainer that joins two of them.
// A stack is built from layers, each handing packets down through its lower
// channel and up through its upper channel. chain(upper, lower) joins two
// layers into one: the upper co-owns the lower (strong channel), the lower
// reaches the upper through a weak one, so no ownership runs upward.
#pragma once

#include <memory>
#include <mutex>

#include "net/channel.h"
#include "net/packet.h"

namespace net {

class protocol_t {
 public:
  protocol_t() = default;
  protocol_t(const protocol_t&) = delete;
  protocol_t& operator=(const protocol_t&) = delete;
  virtual ~protocol_t() = default;

  // A packet from above, to be passed down. The base does nothing.
  virtual void send(const packet_t& packet) {}
  // A packet from below, to be passed up. The base does nothing.
  virtual void receive(const packet_t& packet) {}
  // The channel through which the layer sends down; the layer owns it.
  virtual void set_lower(std::unique_ptr<channel_t> channel) {}
  // The channel through which the layer delivers up; the layer owns it.
  virtual void set_upper(std::unique_ptr<channel_t> channel) {}
};

namespace details {

// The two channels of a layer. Kept in an object of their own, shared with
// any thread the layer runs, so that a delivery in progress never sees its
// channel deleted or its layer gone.
class layer_links_t {
 public:
  void set_lower(std::unique_ptr<channel_t> channel);
  void set_upper(std::unique_ptr<channel_t> channel);
  // Deliver through the channel, if there is one (not under the lock).
  void deliver_down(const packet_t& packet) const;
  void deliver_up(const packet_t& packet) const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<channel_t> lower_;
  std::shared_ptr<channel_t> upper_;
};

// A layer with a lower and an upper channel (none at first). Its receive
// hands the packet to the upper channel.
class protocol_base_t : public protocol_t {
 public:
  protocol_base_t() : links_(std::make_shared<layer_links_t>()) {}
  void receive(const packet_t& packet) override { links_->deliver_up(packet); }
  void set_lower(std::unique_ptr<channel_t> channel) override { links_->set_lower(std::move(channel)); }
  void set_upper(std::unique_ptr<channel_t> channel) override { links_->set_upper(std::move(channel)); }

 protected:
  const std::shared_ptr<layer_links_t>& links() const { return links_; }

 private:
  std::shared_ptr<layer_links_t> links_;
};

// A layer that runs a thread of its own.
class protocol_joinable_t : public protocol_base_t {
 public:
  // Ends the layer's thread and waits for it.
  virtual void stop() {}
};

// Channel targets: a strong one keeps its layer alive, a weak one delivers
// only while the layer still lives, holding it for the length of the call.
struct channel_ptr_traits_t {
  using holder_t = std::shared_ptr<protocol_t>;
  static std::shared_ptr<protocol_t> lock(const holder_t& holder) { return holder; }
};
struct channel_weak_traits_t {
  using holder_t = std::weak_ptr<protocol_t>;
  static std::shared_ptr<protocol_t> lock(const holder_t& holder) { return holder.lock(); }
};

// Delivers to one operation (send or receive) of a layer.
template <class Traits>
class channel_ptr_mem_fun_t : public channel_t {
 public:
  using member_t = void (protocol_t::*)(const packet_t&);

  channel_ptr_mem_fun_t(typename Traits::holder_t target, member_t member)
      : target_(std::move(target)), member_(member) {}
  void deliver(const packet_t& packet) override {
    if (std::shared_ptr<protocol_t> layer = Traits::lock(target_)) ((*layer).*member_)(packet);
  }

 private:
  typename Traits::holder_t target_;
  member_t member_;
};

// Two layers joined into one: sends enter the upper half, receives the
// lower half.
class protocol_chainer_t : public protocol_t {
 public:
  protocol_chainer_t(std::shared_ptr<protocol_t> upper, std::shared_ptr<protocol_t> lower);
  void send(const packet_t& packet) override { upper_->send(packet); }
  void receive(const packet_t& packet) override { lower_->receive(packet); }
  void set_lower(std::unique_ptr<channel_t> channel) override { lower_->set_lower(std::move(channel)); }
  void set_upper(std::unique_ptr<channel_t> channel) override { upper_->set_upper(std::move(channel)); }

 private:
  std::shared_ptr<protocol_t> upper_;
  std::shared_ptr<protocol_t> lower_;
};

}  // namespace details

// Joins `upper` over `lower` (see protocol_chainer_t).
std::shared_ptr<protocol_t> chain(std::shared_ptr<protocol_t> upper, std::shared_ptr<protocol_t> lower);

}  // namespace net
