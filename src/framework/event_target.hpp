#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace qel::framework {

// Something events can be sent to, such as a window. Safe to call from any thread:
// delivery to the page happens later on the main thread.
class EventTarget {
 public:
  virtual ~EventTarget() = default;
  // False when the event can no longer be delivered (the window is gone).
  virtual bool emit(const std::string& event, const nlohmann::json& payload) = 0;
};

}  // namespace qel::framework
