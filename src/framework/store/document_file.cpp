#include "framework/store/document_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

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

// The temporary files this process is writing now, by full path. Its mutex is held from
// the creation of a temporary file to its listing here, and through a whole clean-up pass,
// so a pass never sees a file of this process that is not listed yet.
std::mutex& temporaries_mutex() {
  static std::mutex m;
  return m;
}
std::set<std::string>& temporaries_in_use() {
  static std::set<std::string> names;
  return names;
}

// The file at `path` holds what `fd` is open on (it was not renamed away and replaced).
bool same_file(int fd, const fs::path& path) {
  struct stat open_stat {};
  struct stat name_stat {};
  if (::fstat(fd, &open_stat) != 0 || ::lstat(path.c_str(), &name_stat) != 0) return false;
  return open_stat.st_dev == name_stat.st_dev && open_stat.st_ino == name_stat.st_ino;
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

// A copy of `from` at `to`, which must not exist yet; 0 or the errno of the failure.
int copy_exclusively(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return err;
  }
  int err = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    if (!write_all(out, std::string_view(buffer, static_cast<std::size_t>(n)))) {
      err = errno;
      break;
    }
  }
  if (err == 0 && ::fsync(out) != 0) err = errno;
  if (::close(out) != 0 && err == 0) err = errno;
  ::close(in);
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
  int fd;
  {
    std::lock_guard lock(temporaries_mutex());
    fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return os_failure("cannot create a file beside", file, errno);
    temporaries_in_use().insert(temp);
  }
  // Held until the file has its final name: another process's clean-up leaves it alone.
  (void)::flock(fd, LOCK_EX);
  const auto done = [&] {
    ::close(fd);
    std::lock_guard lock(temporaries_mutex());
    temporaries_in_use().erase(temp);
  };
  const auto abandon = [&](std::string_view what, int err) {
    ::unlink(temp.c_str());
    done();
    return os_failure(what, file, err);
  };
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) return abandon("cannot write", errno);
  if (::rename(temp.c_str(), file.c_str()) != 0) return abandon("cannot replace", errno);
  done();
  sync_folder(folder.empty() ? fs::path(".") : folder);
  return success();
}

bool is_temporary_name(std::string_view name) {
  if (name.starts_with(kTempPrefix)) return unique_part(name.substr(kTempPrefix.size()));
  // "." + a name of at least one byte + ".tmp-" + XXXXXX
  const std::size_t tail = kOldTempInfix.size() + kUniqueChars;
  if (name.size() < 2 + tail || name.front() != '.') return false;
  return name.substr(name.size() - tail, kOldTempInfix.size()) == kOldTempInfix &&
         unique_part(name.substr(name.size() - kUniqueChars));
}

std::set<std::string> remove_leftover_temporaries(const fs::path& folder) {
  std::set<std::string> removed;
  std::lock_guard lock(temporaries_mutex());
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return removed;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path path = it->path();
    const std::string name = path.filename().string();
    if (!is_temporary_name(name) || temporaries_in_use().contains(path.string())) continue;
    std::error_code kind;
    if (!fs::is_regular_file(fs::symlink_status(path, kind)) || kind) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A writer holds its lock until the rename: a file we can lock is nobody's any more.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, path) && ::unlink(path.c_str()) == 0) {
      removed.insert(name);
    }
    ::close(fd);
  }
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
