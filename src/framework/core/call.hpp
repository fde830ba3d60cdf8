#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "framework/event_target.hpp"

namespace qel::framework {

class App;

// The answer channel of one call: settles the page's pending call exactly once.
// Safe to use from any thread; the sink takes care of getting back to the page.
class Reply {
 public:
  // ok, and the answer as JSON text.
  using Sink = std::function<void(bool, std::string)>;
  explicit Reply(Sink sink) : sink_(std::move(sink)) {}
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  // A call dropped unanswered still settles.
  ~Reply() { settle(false, nlohmann::json("call was dropped without an answer").dump()); }

  template <class J>
  void resolve(const J& value) {
    settle(true, value.dump());
  }
  void reject(const std::string& text) { settle(false, nlohmann::json(text).dump()); }
  bool settled() const { return done_.load(); }

 private:
  void settle(bool ok, std::string json) {
    if (done_.exchange(true)) return;
    try {
      if (sink_) sink_(ok, std::move(json));
    } catch (...) {
    }
  }
  Sink sink_;
  std::atomic<bool> done_{false};
};

// One call of the page, as the handler receives it.
struct Call {
  std::string command;
  nlohmann::json args;  // the call's argument object
  App* app = nullptr;
  std::shared_ptr<EventTarget> window;  // the invoking window
  std::shared_ptr<Reply> reply;
};

}  // namespace qel::framework
