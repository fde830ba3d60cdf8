#pragma once

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/result.hpp"

namespace qel::framework::store {

// A document as its file holds it: a missing or unreadable file, or one whose
// text is not a JSON object, gives an empty object. Never throws.
nlohmann::json read_document(const std::filesystem::path& file);

// Replaces `file` with `bytes` so that a crash leaves either the old or the
// new content, never a truncated file: the bytes go to a fresh file beside it,
// are flushed to disk, and that file is renamed over the target. Missing
// folders are made. The new file is readable by its owner alone, since project
// files hold credentials.
Status write_file_atomically(const std::filesystem::path& file, std::string_view bytes);

}  // namespace qel::framework::store
