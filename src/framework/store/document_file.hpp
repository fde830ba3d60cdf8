#pragma once

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/result.hpp"

namespace qel::framework::store {

// What a document's file holds: its object, or an empty object for a missing file and for
// one that cannot be read as a JSON object. `unreadable` tells the two apart: something is
// at the path (truncated, not JSON, empty, not an object, or not readable at all). Never
// throws.
struct DocumentRead {
  nlohmann::json data = nlohmann::json::object();
  bool unreadable = false;
};
DocumentRead read_document_file(const std::filesystem::path& file);

// Replaces `file` with `bytes` so that a crash leaves either the old or the
// new content, never a truncated file: the bytes go to a fresh file beside it,
// are flushed to disk, and that file is renamed over the target. Missing
// folders are made. The new file is readable by its owner alone, since project
// files hold credentials.
//
// The fresh file is named ".qel-tmp-" + six random characters, whatever the
// target's name, so every name the file system takes can be saved. While it is
// being written it is locked (flock) and listed as in use in this process, so
// that remove_leftover_temporaries never takes it.
Status write_file_atomically(const std::filesystem::path& file, std::string_view bytes);

// True for a name that write_file_atomically gives (or gave, in earlier versions:
// "." + name + ".tmp-XXXXXX") to its temporary files.
bool is_temporary_name(std::string_view name);

// Removes from `folder` (not below it) the temporary files that a process killed
// mid-save left behind: regular files whose name is_temporary_name, that this process is
// not writing and that no other process holds locked. Answers the names removed. Never
// throws; what cannot be removed is left.
std::set<std::string> remove_leftover_temporaries(const std::filesystem::path& folder);

// The name a kept copy of `file` gets: its name (cut at a character boundary when needed,
// so the whole stays within 255 bytes) + ".unreadable-" + the UTC time as
// yyyymmddThhmmssZ, then "-2", "-3", … while that name is taken.
std::string kept_copy_stem(std::string_view file_name, std::chrono::system_clock::time_point when);

// Keeps the bytes now in `file` beside it under a new name (see kept_copy_stem) and answers
// that file's name. A hard link where the file system allows it, else a copy made as
// write_file_atomically makes its files. Never replaces an existing file.
Result<std::filesystem::path> keep_copy(const std::filesystem::path& file,
                                        std::chrono::system_clock::time_point when);

}  // namespace qel::framework::store
