/*
 * Checks a caller-supplied path and turns it into the normal, forward-slash form that the store
 * uses as a document key, or refuses it with a text that quotes the input and gives the reason.
 * The checks run in order: empty, NUL byte, any ".." segment, a root or leading separator, and
 * last a name that ends as a folder.
 */
#include "framework/store/store_path.hpp"

#include <filesystem>

namespace qel::framework::store {
namespace {

Result<std::string> refuse(std::string_view path, std::string_view why) {
  std::string text = "path \"";
  text += path;
  text += "\" is refused: ";
  text += why;
  return Result<std::string>::failure(std::move(text));
}

// Both separators count, so a path written for Windows cannot slip a ".." past.
bool has_parent_segment(std::string_view path) {
  std::size_t start = 0;
  // start may equal path.size(), so a trailing separator yields one final empty segment; for
  // "a/.." the segments are "a" and "..", and the loop returns true.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

Result<std::string> checked_relative_path(std::string_view path) {
  if (path.empty()) return refuse(path, "it is empty");
  if (path.find('\0') != std::string_view::npos) return refuse(path, "it contains a NUL character");
  if (has_parent_segment(path)) return refuse(path, "a \"..\" segment could leave the configuration folder");
  const std::filesystem::path p{std::string(path)};
  // On POSIX a leading backslash gives no root path, so the explicit first-character test is what
  // refuses "\x".
  if (p.has_root_path() || path.front() == '/' || path.front() == '\\') {
    return refuse(path, "it must be relative to the configuration folder");
  }
  const std::filesystem::path normal = p.lexically_normal();
  const std::filesystem::path name = normal.filename();
  // "a/" normalises with an empty file name and "." stays ".", so both are refused here.
  if (name.empty() || name == ".") return refuse(path, "it names a folder, not a file");
  return normal.generic_string();
}

}  // namespace qel::framework::store
