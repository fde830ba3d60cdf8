#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace qel::framework {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;  // pre-release part after '-', if any
  std::string text() const;
};

Result<Version> parse_version(std::string_view text);

}  // namespace qel::framework
