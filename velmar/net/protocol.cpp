// Protocol layer base and chainer.
#include "net/protocol.h"

#include <utility>

namespace net {
namespace details {

// Holds a layer's two channels and wires two layers into one. Setting a channel swaps a shared
// pointer under the mutex, and delivering copies that pointer before calling through it.
void layer_links_t::set_lower(std::unique_ptr<channel_t> channel) {
  // Declared before the lock so that it is destroyed after the unlock: a replaced channel's
  // destructor may release a whole layer.
  std::shared_ptr<channel_t> previous;
  std::lock_guard<std::mutex> lock(mutex_);
  previous = std::exchange(lower_, std::shared_ptr<channel_t>(std::move(channel)));
}

void layer_links_t::set_upper(std::unique_ptr<channel_t> channel) {
  std::shared_ptr<channel_t> previous;
  std::lock_guard<std::mutex> lock(mutex_);
  previous = std::exchange(upper_, std::shared_ptr<channel_t>(std::move(channel)));
}

void layer_links_t::deliver_down(const packet_t& packet) const {
  std::shared_ptr<channel_t> channel;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // This copy keeps the channel alive if another thread replaces it during the delivery.
    channel = lower_;
  }
  if (channel) channel->deliver(packet);
}

void layer_links_t::deliver_up(const packet_t& packet) const {
  std::shared_ptr<channel_t> channel;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    channel = upper_;
  }
  if (channel) channel->deliver(packet);
}

protocol_chainer_t::protocol_chainer_t(std::shared_ptr<protocol_t> upper, std::shared_ptr<protocol_t> lower)
    : upper_(std::move(upper)), lower_(std::move(lower)) {
  // Uses the members because the parameters have been moved from; neither layer may be null.
  upper_->set_lower(std::make_unique<channel_ptr_mem_fun_t<channel_ptr_traits_t>>(lower_, &protocol_t::send));
  lower_->set_upper(std::make_unique<channel_ptr_mem_fun_t<channel_weak_traits_t>>(
      std::weak_ptr<protocol_t>(upper_), &protocol_t::receive));
}

}  // namespace details

std::shared_ptr<protocol_t> chain(std::shared_ptr<protocol_t> upper, std::shared_ptr<protocol_t> lower) {
  return std::make_shared<details::protocol_chainer_t>(std::move(upper), std::move(lower));
}

}  // namespace net
