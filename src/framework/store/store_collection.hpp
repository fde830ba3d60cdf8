#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/result.hpp"

namespace qel::framework::store {

// The key-value store's open documents, one JSON object per path relative to
// the configuration folder, and the file operations on that folder.
//
// A document is read from its file on first use and then kept in memory.
// Renaming or removing a file forgets the document of the path it leaves, and
// that path is not written again at exit unless the page saves it anew; a later
// use reads the file on disk afresh. Likewise a copy, or a rename, forgets the
// document of the path it writes to.
//
// Before a save replaces a file that could not be read as a JSON object, the old bytes are
// kept beside it as "<file>.unreadable-<UTC yyyymmddThhmmssZ>" (once per replacement; a
// save whose copy cannot be made fails and leaves the file). The first write into a folder
// removes the temporary files that an earlier, killed process left there (old ones nobody
// holds locked, in real folders only; see remove_leftover_temporaries). Both are told to
// the notice handler.
//
// Every path is checked first: absolute, empty and ".." paths fail with a text
// and change nothing. All operations are serialised by one mutex and never
// throw; failures come back as values.
class StoreCollection {
 public:
  explicit StoreCollection(std::filesystem::path folder);

  StoreCollection(const StoreCollection&) = delete;
  StoreCollection& operator=(const StoreCollection&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  // Receives one line for each kept copy and each removed leftover; it must not throw
  // (what it throws is dropped). Set before the collection is shared.
  using Notice = std::function<void(const std::string&)>;
  void on_notice(Notice notice) { notice_ = std::move(notice); }

  Status set(std::string_view path, std::string_view key, nlohmann::json value);
  // The member's value, or null when the document has no such member.
  Result<nlohmann::json> get(std::string_view path, std::string_view key);
  // Empties the document in memory; its file is left as it is.
  Status clear(std::string_view path);
  // Writes the whole document to its file, replacing it atomically.
  Status save(std::string_view path);

  // File operations relative to the same folder.
  Status rename(std::string_view from, std::string_view to);
  // Places a byte-exact copy of the file `from` at `to`, written as a save writes
  // (atomically, owner-only), replacing what was there; the document of `from` stays.
  // With no file at `from`, none is left at `to` either: what was there is removed.
  Status copy(std::string_view from, std::string_view to);
  Status remove(std::string_view path);

  // For the exit handler: writes back every document changed since it was read
  // or last saved, skipping paths whose file was renamed away or removed.
  // Tries them all; the failure text names each path that could not be written.
  Status save_all();

 private:
  struct Document {
    nlohmann::json data;
    bool changed = false;
    // The file was read as an object (or was missing) when the document was made or last
    // saved; otherwise it was unreadable, or never looked at (a document made by clear).
    bool file_readable = false;
  };

  Document& open(const std::string& path);  // caller holds mutex_
  Status write(const std::string& path, Document& doc);
  // Removes the leftovers in the folder of `path` on the first write there.
  void tidy(const std::string& path);
  // Drops the document of a path whose file now holds other content (caller holds mutex_).
  void forget(const std::string& path);
  void notify(const std::string& line) const;

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<std::string, Document> documents_;
  // Paths renamed away or removed and not saved since.
  std::set<std::string> gone_;
  // Folders, relative to folder_, whose leftover temporary files were looked for.
  std::set<std::filesystem::path> tidied_;
  Notice notice_;
};

}  // namespace qel::framework::store
