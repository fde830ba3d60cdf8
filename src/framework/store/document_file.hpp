#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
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
// target's name, so every name the file system takes can be saved. It is locked
// (flock) from just after its creation until it has its final name, and
// remove_leftover_temporaries takes neither a locked file nor a recent one, so no
// clean-up, of this process or another, ever takes a save's file, also not in the
// moment between its creation and its lock. (An age rule works on every file
// system, unlike an unnamed O_TMPFILE file.)
Status write_file_atomically(const std::filesystem::path& file, std::string_view bytes);

// For tests: called by write_file_atomically with the temporary file's path after it is
// made and before it is locked. Set while no save runs; an empty function unsets it.
void set_temporary_made_hook(std::function<void(const std::filesystem::path&)> hook);

// Places a byte-exact copy of the regular file `from` at `to`, written as
// write_file_atomically writes, replacing what was at `to`. Answers false, with
// nothing written, when there is no file at `from`. Never throws.
Result<bool> copy_file_atomically(const std::filesystem::path& from, const std::filesystem::path& to);

// True for a name that write_file_atomically gives to its temporary files:
// ".qel-tmp-XXXXXX", or as earlier versions named them, "." + a document's name
// ending in ".json" + ".tmp-XXXXXX".
bool is_temporary_name(std::string_view name);

// A temporary file untouched for this long is taken for a leftover; a save's own file
// is far younger, as it is renamed moments after its creation.
inline constexpr std::chrono::minutes kLeftoverAge{10};

// Removes from the folder `below` inside `root` (not from folders below it) the
// temporary files that a process killed mid-save left behind: regular files whose
// name is_temporary_name, last modified at least kLeftoverAge ago, that no process
// holds locked. `root` may itself be a link, but no link inside it is followed: a
// folder reached through one is not looked at. Answers the names removed. Never
// throws; what cannot be removed is left.
std::set<std::string> remove_leftover_temporaries(const std::filesystem::path& root,
                                                  const std::filesystem::path& below);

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
