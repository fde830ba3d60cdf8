#pragma once

#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace qel::framework::store {

// Checks a page-given path that must stay inside the configuration folder and
// returns its normal form ("user/./a.json" -> "user/a.json"), which is also the
// key of its document. Absolute paths, empty paths, ".." segments, NUL bytes and
// paths that name a folder rather than a file are refused with a readable text.
Result<std::string> checked_relative_path(std::string_view path);

}  // namespace qel::framework::store
