#include "framework/store/store_collection.hpp"

#include <system_error>
#include <utility>

#include "framework/store/document_file.hpp"
#include "framework/store/file_form.hpp"
#include "framework/store/store_path.hpp"

namespace qel::framework::store {
namespace fs = std::filesystem;
using nlohmann::json;

StoreCollection::StoreCollection(fs::path folder) : folder_(std::move(folder)) {}

StoreCollection::Document& StoreCollection::open(const std::string& path) {
  auto it = documents_.find(path);
  if (it == documents_.end()) {
    DocumentRead read = read_document_file(folder_ / path);
    it = documents_.emplace(path, Document{std::move(read.data), false, !read.unreadable}).first;
  }
  return it->second;
}

void StoreCollection::notify(const std::string& line) const {
  if (!notice_) return;
  try {
    notice_(line);
  } catch (...) {
  }
}

void StoreCollection::tidy(const std::string& path) {
  const fs::path below = fs::path(path).parent_path();
  if (!tidied_.insert(below).second) return;
  for (const std::string& name : remove_leftover_temporaries(folder_, below)) {
    notify("removed the leftover temporary file " + (folder_ / below / name).string());
  }
}

Status StoreCollection::write(const std::string& path, Document& doc) {
  const fs::path file = folder_ / path;
  tidy(path);
  // A file the store could not read may hold what the user cannot get back otherwise.
  if (!doc.file_readable && read_document_file(file).unreadable) {
    auto kept = keep_copy(file, std::chrono::system_clock::now());
    if (!kept) return failure(kept.error() + "; " + path + " is not replaced");
    notify("kept the unreadable " + file.string() + " as " + kept.value().filename().string());
  }
  Status written = write_file_atomically(file, file_form(doc.data));
  if (written) {
    doc.changed = false;
    doc.file_readable = true;
  }
  return written;
}

Status StoreCollection::set(std::string_view path, std::string_view key, json value) {
  auto checked = checked_relative_path(path);
  if (!checked) return failure(checked.error());
  std::lock_guard lock(mutex_);
  Document& doc = open(checked.value());
  doc.data[std::string(key)] = std::move(value);
  doc.changed = true;
  return success();
}

Result<json> StoreCollection::get(std::string_view path, std::string_view key) {
  auto checked = checked_relative_path(path);
  if (!checked) return Result<json>::failure(checked.error());
  std::lock_guard lock(mutex_);
  const Document& doc = open(checked.value());
  const auto member = doc.data.find(key);
  if (member == doc.data.end()) return json(nullptr);
  return *member;
}

Status StoreCollection::clear(std::string_view path) {
  auto checked = checked_relative_path(path);
  if (!checked) return failure(checked.error());
  std::lock_guard lock(mutex_);
  // No need to read a file whose content is about to be dropped.
  Document& doc = documents_[checked.value()];
  doc.data = json::object();
  doc.changed = true;
  return success();
}

Status StoreCollection::save(std::string_view path) {
  auto checked = checked_relative_path(path);
  if (!checked) return failure(checked.error());
  std::lock_guard lock(mutex_);
  const std::string& key = checked.value();
  Status written = write(key, open(key));
  // A page that saves a path again wants its file back.
  if (written) gone_.erase(key);
  return written;
}

namespace {
struct PathPair {
  std::string from, to;
};
// Both paths checked, or the first one's failure.
Result<PathPair> checked_pair(std::string_view from, std::string_view to) {
  auto source = checked_relative_path(from);
  if (!source) return Result<PathPair>::failure(source.error());
  auto target = checked_relative_path(to);
  if (!target) return Result<PathPair>::failure(target.error());
  return PathPair{std::move(source.value()), std::move(target.value())};
}
}  // namespace

void StoreCollection::forget(const std::string& path) {
  documents_.erase(path);
  gone_.erase(path);
}

Status StoreCollection::rename(std::string_view from, std::string_view to) {
  auto paths = checked_pair(from, to);
  if (!paths) return failure(paths.error());
  std::lock_guard lock(mutex_);
  const std::string& a = paths.value().from;
  const std::string& b = paths.value().to;
  if (a == b) return success();  // renaming onto itself must not forget the document

  std::error_code ec;
  if (fs::is_directory(folder_ / a, ec)) return failure("cannot rename " + a + ": it is a folder");
  fs::rename(folder_ / a, folder_ / b, ec);
  if (ec) return failure("cannot rename " + a + " to " + b + ": " + ec.message());

  documents_.erase(a);
  gone_.insert(a);
  // The target's file now holds other content: read it afresh on next use.
  forget(b);
  return success();
}

Status StoreCollection::copy(std::string_view from, std::string_view to) {
  auto paths = checked_pair(from, to);
  if (!paths) return failure(paths.error());
  std::lock_guard lock(mutex_);
  const std::string& a = paths.value().from;
  const std::string& b = paths.value().to;
  if (a == b) return success();

  std::error_code ec;
  if (fs::is_directory(folder_ / b, ec)) return failure("cannot copy to " + b + ": it is a folder");
  tidy(b);
  auto copied = copy_file_atomically(folder_ / a, folder_ / b);
  if (!copied) return failure(copied.error());
  // No file to copy: none at the target either, as a copy of nothing would leave.
  if (!copied.value() && !fs::remove(folder_ / b, ec) && ec) {
    return failure("cannot remove " + b + ": " + ec.message());
  }
  // The target's file now holds other content: read it afresh on next use.
  forget(b);
  return success();
}

Status StoreCollection::remove(std::string_view path) {
  auto checked = checked_relative_path(path);
  if (!checked) return failure(checked.error());
  std::lock_guard lock(mutex_);
  const std::string& key = checked.value();
  const fs::path file = folder_ / key;

  std::error_code ec;
  if (fs::is_directory(file, ec)) return failure("cannot remove " + key + ": it is a folder");
  // Forgotten even when the file is missing or will not go: the page asked for
  // the path to be gone, so the exit must not write it back.
  documents_.erase(key);
  gone_.insert(key);
  if (!fs::remove(file, ec)) {
    return failure("cannot remove " + key + ": " + (ec ? ec.message() : std::string("no such file")));
  }
  return success();
}

Status StoreCollection::save_all() {
  std::lock_guard lock(mutex_);
  std::string failed;
  for (auto& [path, doc] : documents_) {
    if (!doc.changed || gone_.contains(path)) continue;
    Status written = write(path, doc);
    if (!written) {
      if (!failed.empty()) failed += "; ";
      failed += written.error();
    }
  }
  if (!failed.empty()) return failure("some documents were not written: " + failed);
  return success();
}

}  // namespace qel::framework::store
