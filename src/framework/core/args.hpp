#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/call.hpp"
#include "framework/result.hpp"

namespace qel::framework {

// Argument extraction from the call's JSON object. Error texts name the key and the command.
Result<std::string> take_string(const Call& call, const std::string& key);
Result<std::vector<std::uint8_t>> take_bytes(const Call& call, const std::string& key);

std::string missing_arg_text(const std::string& command, const std::string& key);
std::string invalid_arg_text(const std::string& command, const std::string& key, const std::string& why);

}  // namespace qel::framework
