#include "uart/commands.hpp"

#include "uart/baud_rate.hpp"

namespace qel::uart {
std::string byte_list_text(const std::vector<std::uint8_t>& bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += ", ";
    text += std::to_string(bytes[i]);
  }
  text += "]";
  return text;
}

std::vector<std::string> uart_update(const PortLister& list) {
  try {
    auto names = list();
    if (!names) return {};
    return order_port_names(std::move(names.value()));
  } catch (...) {
    return {};
  }
}

std::vector<std::string> uart_update() { return uart_update(list_system_ports); }

namespace {

constexpr const char* kLockFailed = "获取锁失败";

// The lock step of the four table commands: the work runs under the table's lock. An unusable
// lock gives the lock-failure answer; so does an exception, which leaves the lock unusable on
// its way out (the catch sits outside the table access), the answer every later call gets.
template <class Work>
InvokeResult under_lock(PortTable& state, std::int32_t lock_failure_code, Work work) {
  try {
    auto access = state.lock();
    if (!access) return {lock_failure_code, kLockFailed};
    return work(access.entries());
  } catch (...) {
    return {lock_failure_code, kLockFailed};
  }
}

template <class Work>
InvokeResult with_open_entry(PortTable& state, const std::string& path, Work work) {
  return under_lock(state, -1, [&](PortTable::Entries& entries) -> InvokeResult {
    auto it = entries.find(path);
    if (it == entries.end()) return {-1, "没有打开串口"};
    return work(it->second);
  });
}

}  // namespace

InvokeResult uart_open(PortTable& state, const std::string& path, const std::string& baud_rate,
                       const PortOpener& open) {
  return under_lock(state, -2, [&](PortTable::Entries& entries) -> InvokeResult {
    if (entries.contains(path)) return {0, "串口 " + path + " 已打开!"};
    // The system would read the name only up to a NUL and open another port.
    if (path.find('\0') != std::string::npos) return {-1, "创建串口 " + path + " 失败!"};
    // Read only now: an open port keeps the speed of its first opening whatever comes.
    auto rate = parse_baud_rate(baud_rate);
    if (!rate) return {-1, "创建串口 " + path + " 失败!"};
    auto port = open(path, *rate);
    if (!port || !port.value()) return {-1, "创建串口 " + path + " 失败!"};
    entries.emplace(path, PortEntry{std::move(port.value()), std::nullopt});
    return {0, "创建串口成功!"};
  });
}

InvokeResult uart_open(PortTable& state, const std::string& path, const std::string& baud_rate) {
  return uart_open(state, path, baud_rate, open_serial_port);
}

InvokeResult uart_close(PortTable& state, const std::string& path) {
  return under_lock(state, -1, [&](PortTable::Entries& entries) -> InvokeResult {
    auto node = entries.extract(path);
    if (node.empty()) return {-1, "串口 " + path + " 未打开!"};
    // The port first, then the sender: releasing the sender is the reader's stop signal.
    node.mapped().port.reset();
    node.mapped().stop_sender.reset();
    return {0, "串口 " + path + " 关闭成功!"};
  });
}

InvokeResult uart_send(PortTable& state, const std::string& path, const std::vector<std::uint8_t>& value) {
  return with_open_entry(state, path, [&](PortEntry& entry) -> InvokeResult {
    auto written = entry.port->write(value);
    const char* outcome = written ? " 成功!" : " 失败!";
    return {written ? 0 : -1, "写入串口 " + path + " 数据: " + byte_list_text(value) + outcome};
  });
}

InvokeResult uart_read(std::shared_ptr<framework::EventTarget> window, PortTable& state, const std::string& path,
                       const ThreadLauncher& launch) {
  return with_open_entry(state, path, [&](PortEntry& entry) -> InvokeResult {
    if (entry.stop_sender) return {0, "串口读取中"};
    auto duplicate = entry.port->duplicate();
    if (!duplicate || !duplicate.value()) return {-1, "串口克隆失败"};
    auto [sender, receiver] = make_stop_channel();
    entry.stop_sender.emplace(std::move(sender));
    auto reader = std::make_shared<PortReader>(std::move(duplicate.value()), std::move(receiver), std::move(window));
    auto started = launch(kReaderThreadName, [reader = std::move(reader)] { reader->run(); });
    if (!started) {
      // No reader: the entry goes back to open-without-reader; the launcher has already
      // dropped the body and with it the duplicate.
      entry.stop_sender.reset();
      return {-1, "串口克隆失败"};
    }
    return {0, "串口开始读取中"};
  });
}

InvokeResult uart_read(std::shared_ptr<framework::EventTarget> window, PortTable& state, const std::string& path) {
  return uart_read(std::move(window), state, path, launch_detached_thread);
}

}  // namespace qel::uart
