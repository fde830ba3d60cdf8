#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qel::framework::store {

// The text a store document is saved as: compact UTF-8 JSON, non-ASCII as
// itself, object members in ascending byte order of their names, integral
// numbers as integers, other numbers in their shortest round-trip form and
// non-finite numbers as null. Never throws: invalid UTF-8 in a string becomes
// U+FFFD.
std::string file_form(const nlohmann::json& value);

}  // namespace qel::framework::store
