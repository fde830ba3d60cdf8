/*
 * Reads a whole file through POSIX open and read and accepts it only when all of it is strict
 * UTF-8; open and read failures carry the system's message and the errno number.
 */
#include "main/custom_read_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/text/utf8.hpp"

namespace qel::host {
namespace {

using framework::Result;

Result<std::string> os_failure(const std::string& what, const std::string& path, int err) {
  return Result<std::string>::failure(what + " " + path + ": " + std::strerror(err) + " (os error " +
                                      std::to_string(err) + ")");
}

}  // namespace

Result<std::string> read_user_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_failure("cannot open", path, errno);
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal is retried rather than reported as a failure.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // errno is saved before close, which can overwrite it.
      int err = errno;
      ::close(fd);
      return os_failure("cannot read", path, err);
    }
    if (got == 0) break;
    bytes.append(buf, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (!framework::text::is_valid_utf8(bytes))
    return Result<std::string>::failure("stream did not contain valid UTF-8");
  return bytes;
}

}  // namespace qel::host
