#pragma once

#include <string>

#include "framework/result.hpp"

namespace qel::host {

// The whole file as text, unchanged (a byte-order mark and CR LF stay). Fails when the file
// cannot be opened or read, or is not valid UTF-8.
framework::Result<std::string> read_user_file(const std::string& path);

}  // namespace qel::host
