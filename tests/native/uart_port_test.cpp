// The termios port layer, on pty pairs.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "uart/serial_port.hpp"
#include "uart_test_support.hpp"

namespace qel::uart {
namespace {

using namespace testing;

// A plain second descriptor on the slave, to look at what the port layer set.
class Probe {
 public:
  // The descriptor is opened O_NONBLOCK and O_NOCTTY, so the probe never blocks on the pty and
  // never becomes its controlling terminal. A failed open leaves fd_ negative, and the destructor
  // checks for that.
  explicit Probe(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
  ~Probe() {
    if (fd_ >= 0) ::close(fd_);
  }
  // TCGETS2 fills the kernel's termios2, whose c_ispeed and c_ospeed hold the exact rate,
  // including rates with no B-constant. The ioctl result is not checked, so a failed call returns
  // the zeroed struct.
  termios2 settings() const {
    termios2 t{};
    ::ioctl(fd_, TCGETS2, &t);
    return t;
  }
  // TIOCGEXCL reports the exclusive mark on the slave. held stays 0 if the ioctl fails, so a
  // failure reads as not exclusive.
  bool exclusive() const {
    int held = 0;
    ::ioctl(fd_, TIOCGEXCL, &held);
    return held != 0;
  }

 private:
  int fd_;
};

// Unwraps the result of open_serial_port. On failure it records a non-fatal failure with the error
// text and returns nullptr, so callers follow it with ASSERT_TRUE(port).
std::unique_ptr<SerialPort> open_ok(const std::string& path, std::uint32_t rate = 115200) {
  auto port = open_serial_port(path, rate);
  if (!port) ADD_FAILURE() << "open " << path << ": " << port.error();
  return port ? std::move(port.value()) : nullptr;
}

TEST(uartPort, OpensRawEightNOneWithoutFlowControl) {
  Pty pty;
  auto port = open_ok(pty.slave());
  ASSERT_TRUE(port);
  auto t = Probe(pty.slave()).settings();
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
  EXPECT_TRUE(t.c_cflag & CREAD);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK));
  EXPECT_FALSE(t.c_oflag & OPOST);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  // With VMIN and VTIME both zero, a bare read returns at once with whatever is queued, so any
  // wait seen in the read test comes from the port layer.
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(uartPort, SetsAnyRateTheDeviceTakesAndRefusesZero) {
  // 12345 and 250000 have no standard B-constant, and 4294967295 is the largest uint32_t. Each
  // rate must come back unchanged in both speed fields.
  for (std::uint32_t rate : {9600u, 115200u, 12345u, 250000u, 4294967295u}) {
    Pty pty;
    auto port = open_ok(pty.slave(), rate);
    ASSERT_TRUE(port) << rate;
    auto t = Probe(pty.slave()).settings();
    EXPECT_EQ(t.c_ospeed, rate);
    EXPECT_EQ(t.c_ispeed, rate);
  }
  Pty pty;
  // Rate 0 must fail, and /proc/self/fd must then show no descriptor left open on the slave.
  EXPECT_FALSE(open_serial_port(pty.slave(), 0));
  EXPECT_EQ(fds_open_on(pty.slave()), 0);
}

TEST(uartPort, RefusesWhatIsNotATerminalAndLeavesNothingOpen) {
  // The pid in the folder name keeps concurrent runs of the suite apart.
  auto dir = std::filesystem::temp_directory_path() / ("uart_port_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto file = (dir / "plain").string();
  std::FILE* f = std::fopen(file.c_str(), "w");
  std::fclose(f);
  // Covers a character device that is not a terminal, a regular file, a folder, a missing path and
  // the empty string. Each must fail with the count of descriptors on that path unchanged.
  for (const std::string& path :
       {std::string("/dev/null"), file, dir.string(), (dir / "missing").string(), std::string("")}) {
    int before = fds_open_on(path);
    EXPECT_FALSE(open_serial_port(path, 9600)) << path;
    EXPECT_EQ(fds_open_on(path), before) << path;
  }
  std::filesystem::remove_all(dir);
}

// Root is not stopped by TIOCEXCL, so the layer checks the mark itself; the mark stays on
// a pty slave after close unless cleared, and only the last hold may clear it.
TEST(uartPort, HoldsThePortExclusivelyUntilTheLastHoldIsReleased) {
  Pty pty;
  // The probe opens before the port takes its hold, so it is a plain second descriptor.
  Probe probe(pty.slave());
  auto port = open_ok(pty.slave());
  ASSERT_TRUE(port);
  EXPECT_TRUE(probe.exclusive());
  EXPECT_FALSE(open_serial_port(pty.slave(), 115200)) << "a second opening shares the port";

  // duplicate gives a second port on the same device. The mark must survive releasing the original
  // while the duplicate lives.
  auto dup = port->duplicate();
  ASSERT_TRUE(dup);
  port.reset();
  EXPECT_TRUE(probe.exclusive()) << "released by the first hold while the duplicate lives";
  EXPECT_FALSE(open_serial_port(pty.slave(), 115200));

  // The duplicate still carries bytes both ways.
  pty.write({1, 2, 3});
  std::uint8_t buf[16];
  auto got = dup.value()->read(buf);
  ASSERT_TRUE(got);
  EXPECT_EQ(Bytes(buf, buf + got.value()), (Bytes{1, 2, 3}));
  ASSERT_TRUE(dup.value()->write(Bytes{4, 5}));
  EXPECT_EQ(pty.read(2), (Bytes{4, 5}));

  // Dropping the last hold must clear the mark and close the duplicate's descriptor, and a new
  // opening must then succeed.
  dup.value().reset();
  EXPECT_FALSE(probe.exclusive());
  EXPECT_EQ(fds_open_on(pty.slave()), 1);  // the probe's alone
  EXPECT_TRUE(open_ok(pty.slave()));
}

TEST(uartPort, ReadWaitsItsWindowThenGivesWhatCame) {
  Pty pty;
  auto port = open_ok(pty.slave());
  ASSERT_TRUE(port);
  std::uint8_t buf[1024];

  // With nothing sent, read must fail after its own wait: at least 10 ms, so it is not a bare
  // poll, and under 500 ms.
  auto t0 = std::chrono::steady_clock::now();
  auto none = port->read(buf);
  auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_FALSE(none) << "nothing arrived is a failure";
  EXPECT_GE(waited, 10ms);
  EXPECT_LT(waited, 500ms);

  pty.write({0xC0, 0x01, 0xD0});
  auto some = port->read(buf);
  ASSERT_TRUE(some);
  EXPECT_EQ(Bytes(buf, buf + some.value()), (Bytes{0xC0, 0x01, 0xD0}));

  // A full buffer returns at once and leaves the rest for the next read.
  Bytes many(1500);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::uint8_t>(i * 7);
  pty.write(many);
  // TIOCOUTQ on the master reaching 0 means all 1500 bytes have moved to the slave's input, so the
  // reads below see them all waiting.
  ASSERT_TRUE(wait_until([&] {
    int n = 0;
    return ::ioctl(pty.master(), TIOCOUTQ, &n) == 0 && n == 0;
  }));
  Bytes got;
  for (int i = 0; i < 2; ++i) {
    auto r = port->read(buf);
    ASSERT_TRUE(r);
    // With 1500 bytes waiting and a 1024-byte buffer, the first read fills the buffer and the
    // second returns 1500 - 1024 = 476.
    EXPECT_EQ(r.value(), i == 0 ? 1024u : 476u);
    got.insert(got.end(), buf, buf + r.value());
  }
  EXPECT_EQ(got, many);
}

TEST(uartPort, WriteReturnsOnlyWhenEveryByteIsOut) {
  Pty pty;
  auto port = open_ok(pty.slave());
  ASSERT_TRUE(port);
  // Far more than the pty buffers: the write must wait for the far end and resume.
  Bytes big(300000);
  // i ^ (i >> 8) mixes the index's high byte into each value, so a misplaced block shows up.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
  Bytes got;
  // The drain thread empties the master concurrently, and the write relies on it once the pty
  // buffer fills. It waits up to 10 s for all 300000 bytes.
  std::thread drain([&] { got = pty.read(big.size(), 10s); });
  EXPECT_TRUE(port->write(big));
  drain.join();
  EXPECT_EQ(got, big);
  // An empty write must succeed and put nothing on the line; a 50 ms read that gets nothing checks
  // this.
  EXPECT_TRUE(port->write(Bytes{})) << "an empty write succeeds";
  EXPECT_TRUE(pty.read(1, 50ms).empty());
}

TEST(uartPort, DeviceGoneFailsReadsAndWritesWithoutHanging) {
  Pty pty;
  auto port = open_ok(pty.slave());
  ASSERT_TRUE(port);
  auto dup = port->duplicate();
  ASSERT_TRUE(dup);
  // Closing the master hangs up the slave. The port and its duplicate must then fail reads within
  // 500 ms in total, and writes must fail as well.
  pty.close_master();
  std::uint8_t buf[64];
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(port->read(buf));
  EXPECT_FALSE(dup.value()->read(buf));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
  EXPECT_FALSE(port->write(Bytes{1}));
}

}  // namespace
}  // namespace qel::uart
