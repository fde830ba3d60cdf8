/*
 * A one-way stop signal between a port table entry and its reader thread, built on two atomic
 * flags in shared state. The sender can raise an explicit message, and its destruction or being
 * assigned over raises the released flag. The receiver only polls, and reports a message ahead of
 * a release when both are set.
 */
#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace qel::uart {

namespace detail {
struct StopState {
  std::atomic<bool> message{false};
  std::atomic<bool> released{false};
};
}  // namespace detail

// Sending end of a reader's stop channel. Releasing it (destroying it) is the stop signal.
class StopSender {
 public:
  explicit StopSender(std::shared_ptr<detail::StopState> s) : s_(std::move(s)) {}
  StopSender(StopSender&& o) noexcept : s_(std::move(o.s_)) {}
  // Assigning over a live sender first releases the state it held, so the reader tied to that old
  // channel sees the stop.
  StopSender& operator=(StopSender&& o) noexcept {
    if (this != &o) {
      release();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  StopSender(const StopSender&) = delete;
  StopSender& operator=(const StopSender&) = delete;
  ~StopSender() { release(); }

  void send() {
    if (s_) s_->message.store(true, std::memory_order_release);
  }

 private:
  void release() {
    if (s_) s_->released.store(true, std::memory_order_release);
    s_.reset();
  }
  std::shared_ptr<detail::StopState> s_;
};

enum class StopPoll { nothing, message, released };

class StopReceiver {
 public:
  explicit StopReceiver(std::shared_ptr<detail::StopState> s) : s_(std::move(s)) {}

  // Never waits.
  StopPoll poll() const {
    if (s_->message.load(std::memory_order_acquire)) return StopPoll::message;
    if (s_->released.load(std::memory_order_acquire)) return StopPoll::released;
    return StopPoll::nothing;
  }

 private:
  std::shared_ptr<detail::StopState> s_;
};

inline std::pair<StopSender, StopReceiver> make_stop_channel() {
  auto s = std::make_shared<detail::StopState>();
  return {StopSender(s), StopReceiver(s)};
}

}  // namespace qel::uart
