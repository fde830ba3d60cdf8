#include "uart/commands.hpp"

// Placeholder bodies until the serial bridge lands.
namespace qel::uart {

std::vector<std::string> uart_update() { return {}; }
InvokeResult uart_open(PortTable&, const std::string& path, const std::string&) {
  return {-1, "创建串口 " + path + " 失败!"};
}
InvokeResult uart_close(PortTable&, const std::string& path) { return {-1, "串口 " + path + " 未打开!"}; }
InvokeResult uart_send(PortTable&, const std::string&, const std::vector<std::uint8_t>&) {
  return {-1, "没有打开串口"};
}
InvokeResult uart_read(std::shared_ptr<framework::EventTarget>, PortTable&, const std::string&) {
  return {-1, "没有打开串口"};
}

}  // namespace qel::uart
