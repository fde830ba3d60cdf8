// Reader threads started by "uart_read": what reaches the window, and when they end.
#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <atomic>

#include "uart/commands.hpp"
#include "uart_test_support.hpp"

namespace qel::uart {
namespace {

using namespace testing;

// Byte i is (i * 31 + seed) mod 256. Since 31 is odd, each run of 256 bytes holds every value
// once, and the seed shifts the sequence.
Bytes pattern(std::size_t n, unsigned seed = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 31 + seed) & 0xFF);
  return b;
}

class uartReader : public ::testing::Test {
 protected:
  void TearDown() override {
    // Closes every port the test left open, then waits for all reader threads to exit. The test
    // fails if one outlives its port.
    for (const auto& p : open_) uart_close(table_, p);
    EXPECT_TRUE(wait_until([] { return threads_named(kReaderThreadName) == 0; })) << "a reader outlived its port";
  }
  // Opens and starts reading a pty's slave.
  void start(const Pty& pty, std::shared_ptr<FakeWindow> window) {
    // Replies are compared by their exact text, so any change of wording in the command layer
    // breaks these helpers.
    ASSERT_EQ(uart_open(table_, pty.slave(), "115200").message, "创建串口成功!");
    open_.push_back(pty.slave());
    ASSERT_EQ(uart_read(std::move(window), table_, pty.slave()).message, "串口开始读取中");
  }
  void close(const Pty& pty) {
    ASSERT_EQ(uart_close(table_, pty.slave()).code, 0);
    // Removing the path keeps TearDown from closing it a second time.
    std::erase(open_, pty.slave());
  }
  // Gone means no thread carries the reader name and no descriptor of this process points at the
  // slave, so the reader has also let go of its own descriptor.
  static bool reader_gone(const Pty& pty) {
    return threads_named(kReaderThreadName) == 0 && fds_open_on(pty.slave()) == 0;
  }

  PortTable table_;
  std::vector<std::string> open_;
};

TEST_F(uartReader, RunsOnAThreadNamedUartRecvAndSendsOneFrameAsOneEvent) {
  Pty pty;
  auto window = std::make_shared<FakeWindow>();
  start(pty, window);
  EXPECT_EQ(threads_named("uart recv"), 1);
  pty.write({0xC0, 0x01, 0xD0});
  ASSERT_TRUE(window->wait_bytes(3));
  auto events = window->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "serialport-read");
  // The payload is a JSON array of byte values; 0xC0, 0x01 and 0xD0 dump as 192, 1 and 208.
  EXPECT_EQ(events[0].payload.dump(), "[192,1,208]");
  // After 100 ms of silence, only the first event may exist.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(window->count(), 1u) << "quiet passes emit nothing";
}

TEST_F(uartReader, WaitingBytesGoOutInChunksOf1024PassByPass) {
  Pty pty;
  // The port opens without a reader, so all 3000 bytes wait in the slave's queue before reading
  // starts.
  ASSERT_EQ(uart_open(table_, pty.slave(), "115200").code, 0);
  open_.push_back(pty.slave());
  const Bytes sent = pattern(3000);
  pty.write(sent);
  ASSERT_TRUE(wait_until([&] {
    int n = 0;
    return ::ioctl(pty.master(), TIOCOUTQ, &n) == 0 && n == 0;
  }));
  auto window = std::make_shared<FakeWindow>();
  ASSERT_EQ(uart_read(window, table_, pty.slave()).code, 0);
  ASSERT_TRUE(window->wait_bytes(sent.size()));
  auto events = window->events();
  // 3000 bytes in 1024-byte passes give three events: 1024, 1024, then 3000 - 2048 = 952.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].bytes.size(), 1024u);
  EXPECT_EQ(events[1].bytes.size(), 1024u);
  EXPECT_EQ(events[2].bytes.size(), 952u);
  EXPECT_EQ(window->all_bytes(), sent);
  for (int i = 1; i < 3; ++i) EXPECT_GE(events[i].at - events[i - 1].at, 20ms) << "passes sleep 20 ms";
}

TEST_F(uartReader, ASecondReadStartsNoSecondReader) {
  Pty pty;
  auto window = std::make_shared<FakeWindow>();
  start(pty, window);
  auto other = std::make_shared<FakeWindow>();
  // A second uart_read on a port already being read answers differently, starts no thread, and its
  // window never receives anything.
  EXPECT_EQ(uart_read(other, table_, pty.slave()).message, "串口读取中");
  EXPECT_EQ(threads_named(kReaderThreadName), 1);
  EXPECT_EQ(fds_open_on(pty.slave()), 2);  // the entry's port and one duplicate
  const Bytes sent = pattern(5000, 7);
  // The data is written in ten 500-byte slices, so it arrives across several passes. All 5000
  // bytes must reach the first window once each.
  for (std::size_t i = 0; i < sent.size(); i += 500) pty.write(Bytes(sent.begin() + i, sent.begin() + i + 500));
  ASSERT_TRUE(window->wait_bytes(sent.size(), 3s));
  // The extra 60 ms gives any repeated delivery time to show before the comparison.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(window->all_bytes(), sent) << "every byte once, in order";
  EXPECT_EQ(other->count(), 0u);
}

// The pass in progress may still deliver; nothing after it, and the reader lets go of the port.
TEST_F(uartReader, StopsAtTheNextPassAfterClose) {
  Pty pty;
  auto window = std::make_shared<FakeWindow>();
  start(pty, window);
  // The feeder keeps bytes coming, so the reader is mid-pass when the port is closed.
  std::atomic<bool> feeding{true};
  std::thread feeder([&] {
    while (feeding) {
      if (::write(pty.master(), "x", 1) < 0) {
        // non-blocking: dropped once nobody reads
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  ASSERT_TRUE(window->wait_bytes(20));
  close(pty);
  // Events counted at close. At most one more may follow, from the pass that was running.
  const auto at_close = window->count();
  EXPECT_TRUE(wait_until([&] { return reader_gone(pty); }, 500ms));
  std::this_thread::sleep_for(100ms);
  feeding = false;
  feeder.join();
  EXPECT_LE(window->count(), at_close + 1);
  // A use count of 1 means the reader dropped its shared_ptr to the window when it ended.
  EXPECT_EQ(window.use_count(), 1) << "the reader still holds the window";
}

TEST_F(uartReader, CloseReopenAndReadAgain) {
  Pty pty;
  auto first = std::make_shared<FakeWindow>();
  start(pty, first);
  close(pty);
  // Until the old reader finishes its pass the port is still held, and opening fails.
  ASSERT_TRUE(wait_until([&] {
    auto r = uart_open(table_, pty.slave(), "9600");
    // Each try must either succeed or fail with the open-failure text; any other reply fails the
    // test while the loop keeps retrying.
    EXPECT_TRUE(r.code == 0 || r.message == "创建串口 " + pty.slave() + " 失败!") << r.message;
    return r.code == 0;
  }));
  open_.push_back(pty.slave());
  auto second = std::make_shared<FakeWindow>();
  EXPECT_EQ(uart_read(second, table_, pty.slave()).message, "串口开始读取中");
  pty.write({1, 2, 3});
  ASSERT_TRUE(second->wait_bytes(3));
  EXPECT_EQ(second->all_bytes(), (Bytes{1, 2, 3}));
  // The first window stays empty, and exactly one reader runs: the one on the reopened port.
  EXPECT_EQ(first->count(), 0u);
  EXPECT_EQ(threads_named(kReaderThreadName), 1);
}

TEST_F(uartReader, ADeviceThatGoesAwayGivesNoEventAndTheReaderEndsOnClose) {
  Pty pty;
  auto window = std::make_shared<FakeWindow>();
  start(pty, window);
  pty.write({9});
  ASSERT_TRUE(window->wait_bytes(1));
  // After the hangup every pass's read fails. The reader must emit nothing for those passes and
  // keep running until close.
  pty.close_master();
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(window->count(), 1u);
  EXPECT_EQ(threads_named(kReaderThreadName), 1) << "a failing read must not end the reader";
  close(pty);
  EXPECT_TRUE(wait_until([&] { return threads_named(kReaderThreadName) == 0; }, 500ms));
}

TEST_F(uartReader, AWindowThatRefusesEventsDoesNotStopTheReader) {
  Pty pty;
  // emit returns false for every event, yet the second byte must still arrive.
  auto window = std::make_shared<FakeWindow>(/*accept=*/false);
  start(pty, window);
  pty.write({1});
  ASSERT_TRUE(window->wait_bytes(1));
  std::this_thread::sleep_for(50ms);
  pty.write({2});
  ASSERT_TRUE(window->wait_bytes(2));
  EXPECT_EQ(window->all_bytes(), (Bytes{1, 2}));
}

TEST_F(uartReader, TwoPortsReadAtOnce) {
  Pty a, b;
  auto window = std::make_shared<FakeWindow>();
  start(a, window);
  start(b, window);
  EXPECT_EQ(threads_named(kReaderThreadName), 2);
  const Bytes from_a(1500, 'A'), from_b(1500, 'B');
  std::thread ta([&] { a.write(from_a); });
  std::thread tb([&] { b.write(from_b); });
  ta.join();
  tb.join();
  ASSERT_TRUE(window->wait_bytes(3000, 3s));
  Bytes got_a, got_b;
  for (const auto& e : window->events()) {
    ASSERT_FALSE(e.bytes.empty());
    // Each event is sorted by its first byte, and every byte in it must match, so no chunk mixes
    // the two ports.
    Bytes& got = e.bytes[0] == 'A' ? got_a : got_b;
    for (auto byte : e.bytes) ASSERT_EQ(byte, e.bytes[0]) << "a chunk mixes the two ports";
    got.insert(got.end(), e.bytes.begin(), e.bytes.end());
  }
  EXPECT_EQ(got_a, from_a);
  EXPECT_EQ(got_b, from_b);
  // After a closes, b's reader must still deliver one more byte, bringing the total to 3001.
  close(a);
  b.write({'B'});
  EXPECT_TRUE(window->wait_bytes(3001)) << "closing one port stopped the other";
}

}  // namespace
}  // namespace qel::uart
