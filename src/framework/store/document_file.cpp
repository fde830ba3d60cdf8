#include "framework/store/document_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace qel::framework::store {
namespace fs = std::filesystem;

nlohmann::json read_document(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return nlohmann::json::object();
  std::ifstream in(file, std::ios::binary);
  if (!in) return nlohmann::json::object();
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return nlohmann::json::object();
  // Without exceptions a syntax error yields "discarded"; a number out of range
  // still throws, hence the catch.
  try {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_object()) return doc;
  } catch (const std::exception&) {
  }
  return nlohmann::json::object();
}

namespace {

Status os_failure(std::string_view what, const fs::path& where, int err) {
  std::string text(what);
  text += " ";
  text += where.string();
  text += ": ";
  text += std::strerror(err);
  return failure(std::move(text));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Makes the rename itself durable; a failure here does not undo the save.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Status write_file_atomically(const fs::path& file, std::string_view bytes) {
  const fs::path folder = file.parent_path();
  std::error_code ec;
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) return failure("cannot make folder " + folder.string() + ": " + ec.message());
  }
  std::string temp = (folder / ("." + file.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return os_failure("cannot create a file beside", file, errno);

  const auto abandon = [&](std::string_view what, int err) {
    ::unlink(temp.c_str());
    return os_failure(what, file, err);
  };
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return abandon("cannot write", err);
  }
  if (::close(fd) != 0) return abandon("cannot write", errno);
  if (::rename(temp.c_str(), file.c_str()) != 0) return abandon("cannot replace", errno);
  sync_folder(folder.empty() ? fs::path(".") : folder);
  return success();
}

}  // namespace qel::framework::store
