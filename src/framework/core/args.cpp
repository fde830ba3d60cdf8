/*
 * Reads typed arguments out of a call's JSON object and builds the error texts for missing or
 * mistyped ones. When the arguments are not an object, every key counts as missing.
 */
#include "framework/core/args.hpp"

#include <fmt/format.h>

namespace qel::framework {
namespace {

// Names a JSON value for error messages; strings are dumped with their quotes, so x shows as
// string "x".
std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", v.dump());
    case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
    case nlohmann::json::value_t::string: return fmt::format("string {}", v.dump());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

const nlohmann::json* member(const Call& call, const std::string& key) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

}  // namespace

// For command "open" and key "path" this gives "invalid args `path` for command `open`: command
// open missing required key path".
std::string missing_arg_text(const std::string& command, const std::string& key) {
  return fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key, command, command,
                     key);
}

std::string invalid_arg_text(const std::string& command, const std::string& key, const std::string& why) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, why);
}

Result<std::string> take_string(const Call& call, const std::string& key) {
  const auto* v = member(call, key);
  if (!v) return Result<std::string>::failure(missing_arg_text(call.command, key));
  if (!v->is_string())
    return Result<std::string>::failure(
        invalid_arg_text(call.command, key, fmt::format("invalid type: {}, expected a string", describe(*v))));
  return v->get<std::string>();
}

Result<std::vector<std::uint8_t>> take_bytes(const Call& call, const std::string& key) {
  using R = Result<std::vector<std::uint8_t>>;
  const auto* v = member(call, key);
  if (!v) return R::failure(missing_arg_text(call.command, key));
  if (!v->is_array())
    return R::failure(
        invalid_arg_text(call.command, key, fmt::format("invalid type: {}, expected a sequence", describe(*v))));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(v->size());
  // Each element must be an integer from 0 to 255, and floats such as 1.0 count as the wrong type:
  // [1, 300] fails with "invalid value: integer `300`, expected u8", and [1, "a"] with "invalid
  // type: string "a", expected u8".
  for (const auto& e : *v) {
    bool in_range = (e.is_number_unsigned() && e.get<std::uint64_t>() <= 255) ||
                    (e.is_number_integer() && e.get<std::int64_t>() >= 0 && e.get<std::int64_t>() <= 255);
    if (!in_range) {
      std::string why = e.is_number_integer() || e.is_number_unsigned()
                            ? fmt::format("invalid value: {}, expected u8", describe(e))
                            : fmt::format("invalid type: {}, expected u8", describe(e));
      return R::failure(invalid_arg_text(call.command, key, why));
    }
    // Reading as int64 is exact here because the range check above has already passed.
    bytes.push_back(static_cast<std::uint8_t>(e.get<std::int64_t>()));
  }
  return bytes;
}

}  // namespace qel::framework
