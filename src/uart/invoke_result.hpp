#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace qel::uart {

struct InvokeResult {
  std::int32_t code = 0;
  std::string message;
};

// {"code", "message"} in that order.
inline nlohmann::ordered_json to_json(const InvokeResult& r) {
  nlohmann::ordered_json j;
  j["code"] = r.code;
  j["message"] = r.message;
  return j;
}

}  // namespace qel::uart
