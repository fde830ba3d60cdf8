#include "uart/commands.hpp"

#include "uart/baud_rate.hpp"

namespace qel::uart {
namespace {

constexpr const char* kLockFailed = "获取锁失败";

}  // namespace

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

// In each command the catch sits outside the table access, so an exception leaves the
// lock unusable on its way out; the answer then is the one every later call gets.

InvokeResult uart_open(PortTable& state, const std::string& path, const std::string& baud_rate,
                       const PortOpener& open) {
  try {
    auto access = state.lock();
    if (!access) return {-2, kLockFailed};
    auto& entries = access.entries();
    if (entries.contains(path)) return {0, "串口 " + path + " 已打开!"};
    // Read only now: an open port keeps the speed of its first opening whatever comes.
    auto rate = parse_baud_rate(baud_rate);
    if (!rate) return {-1, "创建串口 " + path + " 失败!"};
    auto port = open(path, *rate);
    if (!port || !port.value()) return {-1, "创建串口 " + path + " 失败!"};
    entries.emplace(path, PortEntry{std::move(port.value()), std::nullopt});
    return {0, "创建串口成功!"};
  } catch (...) {
    return {-2, kLockFailed};
  }
}

InvokeResult uart_open(PortTable& state, const std::string& path, const std::string& baud_rate) {
  return uart_open(state, path, baud_rate, open_serial_port);
}

InvokeResult uart_close(PortTable& state, const std::string& path) {
  try {
    auto access = state.lock();
    if (!access) return {-1, kLockFailed};
    auto node = access.entries().extract(path);
    if (node.empty()) return {-1, "串口 " + path + " 未打开!"};
    // The port first, then the sender: releasing the sender is the reader's stop signal.
    node.mapped().port.reset();
    node.mapped().stop_sender.reset();
    return {0, "串口 " + path + " 关闭成功!"};
  } catch (...) {
    return {-1, kLockFailed};
  }
}

InvokeResult uart_send(PortTable& state, const std::string& path, const std::vector<std::uint8_t>& value) {
  try {
    auto access = state.lock();
    if (!access) return {-1, kLockFailed};
    auto& entries = access.entries();
    auto it = entries.find(path);
    if (it == entries.end()) return {-1, "没有打开串口"};
    auto written = it->second.port->write(value);
    const char* outcome = written ? " 成功!" : " 失败!";
    return {written ? 0 : -1, "写入串口 " + path + " 数据: " + byte_list_text(value) + outcome};
  } catch (...) {
    return {-1, kLockFailed};
  }
}

InvokeResult uart_read(std::shared_ptr<framework::EventTarget> window, PortTable& state, const std::string& path,
                       const ThreadLauncher& launch) {
  try {
    auto access = state.lock();
    if (!access) return {-1, kLockFailed};
    auto& entries = access.entries();
    auto it = entries.find(path);
    if (it == entries.end()) return {-1, "没有打开串口"};
    PortEntry& entry = it->second;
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
  } catch (...) {
    return {-1, kLockFailed};
  }
}

InvokeResult uart_read(std::shared_ptr<framework::EventTarget> window, PortTable& state,
                       const std::string& path) {
  return uart_read(std::move(window), state, path, launch_detached_thread);
}

}  // namespace qel::uart
