#include "framework/store/document_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace qel::framework::store {
namespace fs = std::filesystem;

DocumentRead read_document_file(const fs::path& file) {
  DocumentRead read;
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  // Only a regular file is read; a folder or device at the path is no document to keep.
  if (ec || !fs::is_regular_file(status)) return read;
  read.unreadable = true;
  std::ifstream in(file, std::ios::binary);
  if (!in) return read;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return read;
  // Without exceptions a syntax error yields "discarded"; a number out of range
  // still throws, hence the catch.
  try {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_object()) {
      read.data = std::move(doc);
      read.unreadable = false;
    }
  } catch (const std::exception&) {
  }
  return read;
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

constexpr std::string_view kTempPrefix = ".qel-tmp-";
constexpr std::string_view kOldTempInfix = ".tmp-";
constexpr std::size_t kUniqueChars = 6;  // mkostemp's XXXXXX
constexpr std::size_t kNameMax = 255;    // bytes in one file name (NAME_MAX)

bool unique_part(std::string_view s) {
  return s.size() == kUniqueChars &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::function<void(const fs::path&)>& temporary_made_hook() {
  static std::function<void(const fs::path&)> hook;
  return hook;
}

// The entry `name` in the folder `folder_fd` is still the file that `fd` is open on.
bool same_file(int fd, int folder_fd, const char* name) {
  struct stat open_stat {};
  struct stat name_stat {};
  if (::fstat(fd, &open_stat) != 0 || ::fstatat(folder_fd, name, &name_stat, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return open_stat.st_dev == name_stat.st_dev && open_stat.st_ino == name_stat.st_ino;
}

bool old_enough(const struct stat& st) {
  const auto modified =
      std::chrono::system_clock::time_point{} + std::chrono::seconds{st.st_mtim.tv_sec} +
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds{st.st_mtim.tv_nsec});
  // A time ahead of the clock is no age at all.
  return std::chrono::system_clock::now() - modified >= kLeftoverAge;
}

// The folder `below` inside `root`, opened without following a link below `root`; -1 when
// some component is missing, is no folder or is a link.
int open_real_folder(const fs::path& root, const fs::path& below) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const fs::path& part : below) {
    if (fd < 0) break;
    if (part.empty() || part == ".") continue;
    const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  return fd;
}

// Cuts `name` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string_view cut(std::string_view name, std::size_t bytes) {
  if (name.size() <= bytes) return name;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

std::string utc_stamp(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  ::gmtime_r(&t, &parts);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return std::string(text, n);
}

std::string kept_name(std::string_view file_name, std::chrono::system_clock::time_point when, int attempt) {
  std::string suffix = ".unreadable-" + utc_stamp(when);
  if (attempt > 1) suffix += "-" + std::to_string(attempt);
  std::string name(cut(file_name, kNameMax - suffix.size()));
  return name + suffix;
}

// Reads `fd` to its end into `bytes`; 0 or the errno of the failure.
int read_all(int fd, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// A copy of `from` at `to`, which must not exist yet; 0 or the errno of the failure.
int copy_exclusively(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  std::string bytes;
  const int read_err = read_all(in, bytes);
  ::close(in);
  if (read_err != 0) return read_err;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) return errno;
  int err = 0;
  if (!write_all(out, bytes) || ::fsync(out) != 0) err = errno;
  if (::close(out) != 0 && err == 0) err = errno;
  if (err != 0) ::unlink(to.c_str());
  return err;
}

}  // namespace

Status write_file_atomically(const fs::path& file, std::string_view bytes) {
  const fs::path folder = file.parent_path();
  std::error_code ec;
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) return failure("cannot make folder " + folder.string() + ": " + ec.message());
  }
  // A short fixed name, so that the temporary file fits wherever its target does.
  std::string temp = (folder / (std::string(kTempPrefix) + std::string(kUniqueChars, 'X'))).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return os_failure("cannot create a file beside", file, errno);
  if (temporary_made_hook()) temporary_made_hook()(temp);
  // Held until the file has its final name: a clean-up leaves a locked file alone.
  (void)::flock(fd, LOCK_EX);
  const auto abandon = [&](std::string_view what, int err) {
    ::unlink(temp.c_str());
    ::close(fd);
    return os_failure(what, file, err);
  };
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) return abandon("cannot write", errno);
  if (::rename(temp.c_str(), file.c_str()) != 0) return abandon("cannot replace", errno);
  ::close(fd);
  sync_folder(folder.empty() ? fs::path(".") : folder);
  return success();
}

void set_temporary_made_hook(std::function<void(const fs::path&)> hook) { temporary_made_hook() = std::move(hook); }

Result<bool> copy_file_atomically(const fs::path& from, const fs::path& to) {
  // Non-blocking, so that a pipe at the path cannot hold the store up.
  const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) {
    if (errno == ENOENT) return false;
    return Result<bool>::failure(os_failure("cannot read", from, errno).error());
  }
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return Result<bool>::failure("cannot copy " + from.string() + ": it is not a file");
  }
  std::string bytes;
  const int err = read_all(in, bytes);
  ::close(in);
  if (err != 0) return Result<bool>::failure(os_failure("cannot read", from, err).error());
  Status written = write_file_atomically(to, bytes);
  if (!written) return Result<bool>::failure(written.error());
  return true;
}

bool is_temporary_name(std::string_view name) {
  if (name.starts_with(kTempPrefix)) return unique_part(name.substr(kTempPrefix.size()));
  // "." + a document's name, at least one byte before ".json" + ".tmp-" + XXXXXX
  constexpr std::string_view kDocumentEnd = ".json";
  const std::size_t tail = kOldTempInfix.size() + kUniqueChars;
  if (name.size() < 2 + kDocumentEnd.size() + tail || name.front() != '.') return false;
  const std::string_view document = name.substr(1, name.size() - 1 - tail);
  return document.ends_with(kDocumentEnd) &&
         name.substr(name.size() - tail, kOldTempInfix.size()) == kOldTempInfix &&
         unique_part(name.substr(name.size() - kUniqueChars));
}

std::set<std::string> remove_leftover_temporaries(const fs::path& root, const fs::path& below) {
  std::set<std::string> removed;
  const int folder_fd = open_real_folder(root, below);
  if (folder_fd < 0) return removed;
  DIR* dir = ::fdopendir(folder_fd);
  if (dir == nullptr) {
    ::close(folder_fd);
    return removed;
  }
  const int dfd = ::dirfd(dir);
  // Listed first, removed after: the listing is not disturbed by its own removals.
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(dir)) {
    if (is_temporary_name(entry->d_name)) candidates.emplace_back(entry->d_name);
  }
  for (const std::string& name : candidates) {
    const int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // A writer holds its lock until the rename, and a file is locked moments after it is
    // made: an old file we can lock is nobody's any more.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && old_enough(st) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        same_file(fd, dfd, name.c_str()) && ::unlinkat(dfd, name.c_str(), 0) == 0) {
      removed.insert(name);
    }
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

std::string kept_copy_stem(std::string_view file_name, std::chrono::system_clock::time_point when) {
  return kept_name(file_name, when, 1);
}

Result<fs::path> keep_copy(const fs::path& file, std::chrono::system_clock::time_point when) {
  const fs::path folder = file.parent_path();
  const std::string name = file.filename().string();
  int err = 0;
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const fs::path kept = folder / kept_name(name, when, attempt);
    if (::link(file.c_str(), kept.c_str()) == 0) {
      sync_folder(folder.empty() ? fs::path(".") : folder);
      return kept;
    }
    err = errno;
    if (err == EEXIST) continue;
    // No hard links here (or too many): copy the bytes instead.
    err = copy_exclusively(file, kept);
    if (err == 0) {
      sync_folder(folder.empty() ? fs::path(".") : folder);
      return kept;
    }
    if (err != EEXIST) break;
  }
  return Result<fs::path>::failure(os_failure("cannot keep a copy of", file, err).error());
}

}  // namespace qel::framework::store
