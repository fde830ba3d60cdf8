// termios2 and glibc's <termios.h> cannot share a translation unit, so this file uses
// the kernel's structures alone.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "uart/serial_port.hpp"

namespace qel::uart {
namespace {

using framework::Result;
using framework::Status;
using Clock = std::chrono::steady_clock;

constexpr auto kReadWindow = std::chrono::milliseconds(10);

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Shared by a port and its duplicates: the last one released clears the exclusive mark,
// which the tty keeps otherwise (a pty slave keeps it even after every fd is closed).
struct Holders {
  std::atomic<int> count{1};
};

class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort(int fd, std::shared_ptr<Holders> holders) : fd_(fd), holders_(std::move(holders)) {}
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  ~PosixSerialPort() override {
    if (holders_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }

  Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    const auto deadline = Clock::now() + kReadWindow;
    std::size_t got = 0;
    while (got < buffer.size()) {
      auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
      if (left.count() < 0) left = std::chrono::nanoseconds(0);
      timespec ts{static_cast<time_t>(left.count() / 1'000'000'000),
                  static_cast<long>(left.count() % 1'000'000'000)};
      pollfd p{fd_, POLLIN, 0};
      int r = ::ppoll(&p, 1, &ts, nullptr);
      if (r < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (r == 0) break;
      ssize_t n = ::read(fd_, buffer.data() + got, buffer.size() - got);
      if (n > 0) {
        got += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Ready but nothing to read, or an error: the device has gone (hung-up tty).
      if (got == 0) return Result<std::size_t>::failure(n < 0 ? errno_text("read") : "device hung up");
      break;
    }
    if (got == 0) return Result<std::size_t>::failure("timed out");
    return got;
  }

  Status write(std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) return framework::failure(errno_text("poll"));
        continue;
      }
      return framework::failure(n < 0 ? errno_text("write") : "write made no progress");
    }
    return framework::success();
  }

  Result<std::unique_ptr<SerialPort>> duplicate() override {
    int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return Result<std::unique_ptr<SerialPort>>::failure(errno_text("dup"));
    holders_->count.fetch_add(1, std::memory_order_relaxed);
    return std::unique_ptr<SerialPort>(new PosixSerialPort(fd, holders_));
  }

 private:
  int fd_;
  std::shared_ptr<Holders> holders_;
};

// The device may round the rate; more than 2% off means it cannot do it.
bool rate_accepted(std::uint32_t wanted, speed_t got) {
  std::uint64_t diff = wanted > got ? wanted - got : got - wanted;
  return diff * 50 <= wanted;
}

}  // namespace

Result<std::unique_ptr<SerialPort>> open_serial_port(const std::string& path, std::uint32_t baud_rate) {
  using R = Result<std::unique_ptr<SerialPort>>;
  // Zero means "hang up" to a tty, not a speed.
  if (baud_rate == 0) return R::failure("baud rate 0");

  // Non-blocking so that a port waiting for carrier does not hang the open.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return R::failure(errno_text("open"));

  // Root passes TIOCEXCL, so look at the mark too: a port held by anyone stays theirs.
  int held = 0;
  if (::ioctl(fd, TIOCGEXCL, &held) == 0 && held) {
    ::close(fd);
    return R::failure("port is held exclusively");
  }
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) {
    auto err = errno_text("not a terminal");
    ::close(fd);
    return R::failure(err);
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    auto err = errno_text("TIOCEXCL");
    ::close(fd);
    return R::failure(err);
  }
  auto fail = [fd](std::string err) {
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    return R::failure(std::move(err));
  };

  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY | INPCK);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = baud_rate;
  tio.c_ospeed = baud_rate;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::ioctl(fd, TCSETS2, &tio) != 0) return fail(errno_text("TCSETS2"));
  termios2 back{};
  if (::ioctl(fd, TCGETS2, &back) != 0) return fail(errno_text("TCGETS2"));
  if (!rate_accepted(baud_rate, back.c_ospeed) || !rate_accepted(baud_rate, back.c_ispeed))
    return fail("baud rate refused");

  // Opening raised DTR and RTS on a real UART; lower them. A pty has no modem lines.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIC, &lines);

  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno_text("fcntl"));

  return std::unique_ptr<SerialPort>(new PosixSerialPort(fd, std::make_shared<Holders>()));
}

}  // namespace qel::uart
