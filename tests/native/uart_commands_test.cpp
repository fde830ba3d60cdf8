// The serial commands and their answers, on ptys and on fake ports.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "uart/commands.hpp"
#include "uart_test_support.hpp"

namespace qel::uart {
namespace {

using namespace testing;
using framework::Result;
using framework::Status;

// Counts live holds so a test can see what was released.
struct FakeLine {
  // live counts the FakePorts sharing this line: each constructor adds one and each destructor
  // removes one, so a test can see whether a duplicate was released.
  std::atomic<int> live{0};
  // fail_write makes write return a failure, fail_duplicate makes duplicate fail, and
  // throw_on_write makes write throw, which reaches the fault-under-lock path.
  bool fail_write = false;
  bool fail_duplicate = false;
  bool throw_on_write = false;
  // The bytes of every successful write, in order.
  std::vector<Bytes> writes;
};

// A port with no device behind it: read always fails as timed out, write records into the shared
// FakeLine, and duplicate makes another FakePort on the same line.
class FakePort : public SerialPort {
 public:
  explicit FakePort(std::shared_ptr<FakeLine> line) : line_(std::move(line)) { ++line_->live; }
  ~FakePort() override { --line_->live; }
  Result<std::size_t> read(std::span<std::uint8_t>) override { return Result<std::size_t>::failure("timed out"); }
  Status write(std::span<const std::uint8_t> bytes) override {
    if (line_->throw_on_write) throw std::runtime_error("driver fault");
    if (line_->fail_write) return framework::failure("gone");
    line_->writes.emplace_back(bytes.begin(), bytes.end());
    return framework::success();
  }
  Result<std::unique_ptr<SerialPort>> duplicate() override {
    if (line_->fail_duplicate) return Result<std::unique_ptr<SerialPort>>::failure("no handles");
    return std::unique_ptr<SerialPort>(new FakePort(line_));
  }

 private:
  std::shared_ptr<FakeLine> line_;
};

struct FakeOpener {
  std::shared_ptr<FakeLine> line = std::make_shared<FakeLine>();
  std::vector<std::pair<std::string, std::uint32_t>> calls;
  bool throws = false;
  // Each opener records the path and rate it was asked for before it may throw, then opens a
  // FakePort on the shared line. The lambda captures this, so the FakeOpener must outlive it.
  PortOpener fn() {
    return [this](const std::string& path, std::uint32_t rate) -> Result<std::unique_ptr<SerialPort>> {
      calls.emplace_back(path, rate);
      if (throws) throw std::runtime_error("driver fault");
      return std::unique_ptr<SerialPort>(new FakePort(line));
    };
  }
};

// Closes whatever a test left open and waits for its readers to end.
class uartCommands : public ::testing::Test {
 protected:
  // Closes every path passed to open, including ones that failed or were already closed, then
  // waits until no reader thread is left, so readers from one test cannot run into the next.
  void TearDown() override {
    for (const auto& path : opened_) uart_close(table_, path);
    EXPECT_TRUE(wait_until([] { return threads_named(kReaderThreadName) == 0; }));
  }
  // The path is recorded before opening so TearDown closes it even when the test stops midway.
  InvokeResult open(const std::string& path, const std::string& rate = "115200") {
    opened_.push_back(path);
    return uart_open(table_, path, rate);
  }

  PortTable table_;
  std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
  std::vector<std::string> opened_;
};

void expect_answer(const InvokeResult& r, int code, const std::string& message) {
  EXPECT_EQ(r.code, code) << r.message;
  EXPECT_EQ(r.message, message);
}

TEST_F(uartCommands, AnswersEveryStepOfAPortsLife) {
  Pty pty;
  const std::string p = pty.slave();
  const std::string none = "/dev/qel-no-such-port";
  struct Step {
    std::function<InvokeResult()> run;
    int code;
    std::string message;
  };
  // The steps share one table and run in order, so each answer depends on the steps before. Before
  // opening, send, read and close fail. A second open keeps the port and ignores its bad rate
  // text. The first read starts the reader and the second reports it running. After close,
  // everything fails again.
  const std::vector<Step> steps = {
      {[&] { return uart_send(table_, p, {1}); }, -1, "没有打开串口"},
      {[&] { return uart_read(window_, table_, p); }, -1, "没有打开串口"},
      {[&] { return uart_close(table_, p); }, -1, "串口 " + p + " 未打开!"},
      {[&] { return open(none, "9600"); }, -1, "创建串口 " + none + " 失败!"},
      {[&] { return open(p, "9600"); }, 0, "创建串口成功!"},
      {[&] { return open(p, "not even a number"); }, 0, "串口 " + p + " 已打开!"},
      {[&] {
         return uart_send(table_, p, {0xC0, 0x01, 0xD0});
       },
       0, "写入串口 " + p + " 数据: [192, 1, 208] 成功!"},
      {[&] { return uart_send(table_, p, {}); }, 0, "写入串口 " + p + " 数据: [] 成功!"},
      {[&] { return uart_read(window_, table_, p); }, 0, "串口开始读取中"},
      {[&] { return uart_read(window_, table_, p); }, 0, "串口读取中"},
      {[&] { return uart_close(table_, p); }, 0, "串口 " + p + " 关闭成功!"},
      {[&] { return uart_close(table_, p); }, -1, "串口 " + p + " 未打开!"},
      {[&] { return uart_send(table_, p, {1}); }, -1, "没有打开串口"},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    expect_answer(steps[i].run(), steps[i].code, steps[i].message);
    // Step 7 is the empty send after the three-byte one; asking for four bytes with a timeout
    // shows only those three reached the pty.
    if (i == 7) {
      EXPECT_EQ(pty.read(4, 100ms), (Bytes{0xC0, 0x01, 0xD0})) << "one write, and nothing for []";
    }
  }
}

TEST(uartInvokeResult, GoesOutAsCodeThenMessage) {
  // The JSON keeps code before message, and byte_list_text separates decimal bytes with a comma
  // and a space.
  EXPECT_EQ(to_json(InvokeResult{-2, "获取锁失败"}).dump(), R"({"code":-2,"message":"获取锁失败"})");
  EXPECT_EQ(byte_list_text({0, 9, 10, 255}), "[0, 9, 10, 255]");
}

TEST_F(uartCommands, AnOpenPortKeepsItsFirstSpeed) {
  FakeOpener opener;
  expect_answer(uart_open(table_, "COM3", "9600", opener.fn()), 0, "创建串口成功!");
  // The second open answers as already open and never calls the opener, so the first rate, 9600,
  // stays.
  expect_answer(uart_open(table_, "COM3", "115200", opener.fn()), 0, "串口 COM3 已打开!");
  ASSERT_EQ(opener.calls.size(), 1u);
  EXPECT_EQ(opener.calls[0].second, 9600u);
}

// A NUL ends the name for the system, so "/dev/x" + NUL + "y" would open /dev/x.
TEST_F(uartCommands, APathWithANulNamesNoPort) {
  Pty pty;
  const std::string path = pty.slave() + std::string(1, '\0') + "x";
  expect_answer(uart_open(table_, path, "9600"), -1, "创建串口 " + path + " 失败!");
  expect_answer(uart_send(table_, path, {1}), -1, "没有打开串口");
  expect_answer(uart_close(table_, path), -1, "串口 " + path + " 未打开!");
  // Nothing reached the pty, so the name was not cut at the NUL and opened.
  EXPECT_TRUE(pty.read(1, 50ms).empty());
}

// Two names for one port: the table tells them apart, the port layer does not share the port.
TEST_F(uartCommands, MatchesPathsByteForByte) {
  Pty pty;
  auto dir = std::filesystem::temp_directory_path() / ("uart_paths_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string upper = (dir / "COM3").string(), lower = (dir / "com3").string();
  // Two symlinks whose names differ only in case lead to the same pty.
  std::filesystem::create_symlink(pty.slave(), upper);
  std::filesystem::create_symlink(pty.slave(), lower);

  expect_answer(open(upper), 0, "创建串口成功!");
  expect_answer(uart_send(table_, lower, {1}), -1, "没有打开串口");
  expect_answer(uart_read(window_, table_, lower), -1, "没有打开串口");
  // Opening through the second name is a new table key, yet it fails because the port is already
  // held through the first name.
  expect_answer(open(lower), -1, "创建串口 " + lower + " 失败!");
  expect_answer(uart_close(table_, lower), -1, "串口 " + lower + " 未打开!");
  expect_answer(uart_send(table_, upper, {7}), 0, "写入串口 " + upper + " 数据: [7] 成功!");
  EXPECT_EQ(pty.read(1), Bytes{7});
  std::filesystem::remove_all(dir);
}

struct RateCase {
  std::string text;
  bool valid;
  std::uint32_t rate;
};

// Lets gtest print the rate text in failure messages.
void PrintTo(const RateCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class BaudRateText : public uartCommands, public ::testing::WithParamInterface<RateCase> {};

// "+9600" and "0009600" are accepted, as is "4294967295", the largest 32-bit value, while
// "4294967296" is rejected. Blanks, a lone or doubled sign, a decimal point, letters and fullwidth
// digits are also rejected.
TEST_P(BaudRateText, IsReadAsAnUnsigned32BitDecimal) {
  const auto& c = GetParam();
  FakeOpener opener;
  auto r = uart_open(table_, "COM1", c.text, opener.fn());
  if (c.valid) {
    expect_answer(r, 0, "创建串口成功!");
    ASSERT_EQ(opener.calls.size(), 1u);
    EXPECT_EQ(opener.calls[0].second, c.rate);
    return;
  }
  expect_answer(r, -1, "创建串口 COM1 失败!");
  // A rejected rate never reaches the opener and leaves no table entry.
  EXPECT_TRUE(opener.calls.empty()) << "the port was opened";
  EXPECT_TRUE(table_.lock().entries().empty());
  // The lock is free and usable afterwards.
  expect_answer(uart_open(table_, "COM1", "9600", opener.fn()), 0, "创建串口成功!");
}

INSTANTIATE_TEST_SUITE_P(
    uartOpen, BaudRateText,
    ::testing::Values(RateCase{"9600", true, 9600}, RateCase{"+9600", true, 9600}, RateCase{"0009600", true, 9600},
                      RateCase{"4294967295", true, 4294967295u}, RateCase{"", false, 0}, RateCase{"abc", false, 0},
                      RateCase{"-1", false, 0}, RateCase{"4294967296", false, 0},
                      RateCase{"99999999999999999999", false, 0}, RateCase{"+", false, 0},
                      RateCase{"++9600", false, 0}, RateCase{" 9600", false, 0}, RateCase{"9600 ", false, 0},
                      RateCase{"96a0", false, 0}, RateCase{"9600.0", false, 0}, RateCase{"１２", false, 0}),
    [](const auto& info) { return "text" + std::to_string(info.index); });

TEST_F(uartCommands, ARateTheDeviceRefusesIsAnOpeningFailure) {
  Pty pty;
  // Rate 0 passes parsing but the device refuses it; the failed open leaves no entry.
  expect_answer(open(pty.slave(), "0"), -1, "创建串口 " + pty.slave() + " 失败!");
  EXPECT_TRUE(table_.lock().entries().empty());
}

TEST_F(uartCommands, AFailedWriteKeepsThePortOpen) {
  Pty pty;
  expect_answer(open(pty.slave()), 0, "创建串口成功!");
  // Closing the master makes writes to the slave fail; the close that follows succeeds, which
  // shows the port stayed in the table.
  pty.close_master();
  expect_answer(uart_send(table_, pty.slave(), {1, 2}), -1, "写入串口 " + pty.slave() + " 数据: [1, 2] 失败!");
  expect_answer(uart_close(table_, pty.slave()), 0, "串口 " + pty.slave() + " 关闭成功!");
}

TEST_F(uartCommands, AFailedDuplicateLeavesThePortWithoutReader) {
  FakeOpener opener;
  opener.line->fail_duplicate = true;
  ASSERT_EQ(uart_open(table_, "COM1", "9600", opener.fn()).code, 0);
  // Both reads fail the same way, so a failed duplicate leaves no reader marked as running; live
  // of 1 means only the original port exists.
  for (int i = 0; i < 2; ++i) expect_answer(uart_read(window_, table_, "COM1"), -1, "串口克隆失败");
  EXPECT_EQ(opener.line->live, 1);
  expect_answer(uart_send(table_, "COM1", {5}), 0, "写入串口 COM1 数据: [5] 成功!");
}

// The system refusing a thread must not leave a reader mark behind, nor the duplicate open.
TEST_F(uartCommands, AReaderThreadThatCannotStartIsAnOrderlyFailure) {
  Pty pty;
  const std::string p = pty.slave();
  expect_answer(open(p), 0, "创建串口成功!");
  // A launcher that refuses every thread, as the system does when it has no resources.
  ThreadLauncher refuse = [](const std::string&, std::function<void()>) -> Status {
    return framework::failure("Resource temporarily unavailable");
  };
  expect_answer(uart_read(window_, table_, p, refuse), -1, "串口克隆失败");
  // One descriptor on the pty means the duplicate was closed and only the table's own port
  // remains.
  EXPECT_EQ(fds_open_on(p), 1) << "the duplicate was kept";
  // No stop_sender is left, so the next read starts a reader instead of reporting one already
  // running.
  EXPECT_FALSE(table_.lock().entries().at(p).stop_sender.has_value());
  expect_answer(uart_read(window_, table_, p), 0, "串口开始读取中");
  pty.write({42});
  // The reader started on the second try forwards a byte written on the master to the window.
  EXPECT_TRUE(window_->wait_bytes(1));
}

// An unexpected fault under the lock leaves the table unusable for every later command.
TEST(uartLock, AFaultUnderTheLockMakesItUnusableForGood) {
  enum class Fault { open, write };
  // Each pass uses a fresh table: a throwing opener faults during open, a throwing port faults
  // during write.
  for (Fault fault : {Fault::open, Fault::write}) {
    PortTable table;
    auto window = std::make_shared<FakeWindow>();
    FakeOpener opener;
    if (fault == Fault::open) {
      opener.throws = true;
      // Open answers -2 for the lock failure, while close, send and read answer -1 with the same
      // message.
      expect_answer(uart_open(table, "COM1", "9600", opener.fn()), -2, "获取锁失败");
    } else {
      ASSERT_EQ(uart_open(table, "COM1", "9600", opener.fn()).code, 0);
      opener.line->throw_on_write = true;
      expect_answer(uart_send(table, "COM1", {1}), -1, "获取锁失败");
    }
    // Clearing throws shows the later refusals come from the lock, not the opener; the opener's
    // call count must not grow.
    opener.throws = false;
    const auto calls = opener.calls.size();
    expect_answer(uart_open(table, "COM2", "9600", opener.fn()), -2, "获取锁失败");
    expect_answer(uart_close(table, "COM1"), -1, "获取锁失败");
    expect_answer(uart_send(table, "COM1", {1}), -1, "获取锁失败");
    expect_answer(uart_read(window, table, "COM1"), -1, "获取锁失败");
    EXPECT_EQ(opener.calls.size(), calls) << "something was done under an unusable lock";
  }
}

TEST(uartUpdate, OrdersByBytesAndDropsLongCuNames) {
  auto listed = [](std::vector<std::string> names) {
    return uart_update([names] { return Result<std::vector<std::string>>(names); });
  };
  // Sorted by bytes, so "COM10" comes before "COM3". Names starting "/dev/cu." with anything after
  // the dot are dropped, while "/dev/cu" and "/dev/cu." stay.
  EXPECT_EQ(listed({"COM3", "COM10", "COM1"}), (std::vector<std::string>{"COM1", "COM10", "COM3"}));
  EXPECT_EQ(listed({"/dev/ttyUSB0", "/dev/cu.usbserial-1", "/dev/cu.", "/dev/cu", "COM3", "/dev/cu.x"}),
            (std::vector<std::string>{"/dev/cu", "/dev/cu.", "/dev/ttyUSB0", "COM3"}));
  // Bytes, not signed chars: a UTF-8 name sorts after every ASCII one.
  EXPECT_EQ(listed({"/dev/ttyé", "/dev/ttyz", "/dev/tty"}),
            (std::vector<std::string>{"/dev/tty", "/dev/ttyz", "/dev/ttyé"}));
  EXPECT_EQ(listed({}), std::vector<std::string>{});
}

TEST(uartUpdate, AnswersEmptyWhenListingFailsAndCachesNothing) {
  EXPECT_TRUE(uart_update([] { return Result<std::vector<std::string>>::failure("no sysfs"); }).empty());
  // A throwing lister also yields an empty list instead of propagating.
  EXPECT_TRUE(uart_update([]() -> Result<std::vector<std::string>> { throw std::bad_alloc(); }).empty());
  int calls = 0;
  // The lister returns one more name on each call; sizes 1 then 2 show each update lists afresh
  // instead of reusing an earlier result.
  PortLister growing = [&] {
    ++calls;
    return Result<std::vector<std::string>>(std::vector<std::string>(static_cast<std::size_t>(calls), "COM1"));
  };
  EXPECT_EQ(uart_update(growing).size(), 1u);
  EXPECT_EQ(uart_update(growing).size(), 2u);
}

TEST(uartUpdate, ScansTheKernelsTtyClass) {
  namespace fs = std::filesystem;
  auto root = fs::temp_directory_path() / ("uart_sysfs_" + std::to_string(::getpid()));
  // Builds a fake tty class entry: a folder, optionally a device subfolder, and optionally a type
  // file.
  auto add = [&](const std::string& name, bool device, const char* type) {
    fs::create_directories(root / name);
    if (device) fs::create_directory(root / name / "device");
    if (type) std::ofstream(root / name / "type") << type << "\n";
  };
  add("tty0", false, nullptr);        // virtual terminal
  add("ttyS0", true, "4");            // a 16550A
  add("ttyS1", true, "0");            // serial-core placeholder, no UART behind it
  add("ttyUSB0", true, nullptr);      // not serial-core: no type attribute
  add("serial!ttyX", true, nullptr);  // lives in a subfolder of /dev
  auto found = list_sysfs_ports(root);
  ASSERT_TRUE(found);
  // Kept are entries with a device folder whose type is absent or nonzero; a '!' in the name
  // becomes '/' under /dev.
  EXPECT_EQ(order_port_names(found.value()),
            (std::vector<std::string>{"/dev/serial/ttyX", "/dev/ttyS0", "/dev/ttyUSB0"}));
  fs::remove_all(root);
  // Once the root is gone, listing fails instead of answering empty.
  EXPECT_FALSE(list_sysfs_ports(root));
}

}  // namespace
}  // namespace qel::uart
