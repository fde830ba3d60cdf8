#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/event_target.hpp"
#include "uart/invoke_result.hpp"
#include "uart/port_table.hpp"

namespace qel::uart {

std::vector<std::string> uart_update();
InvokeResult uart_open(PortTable& state, const std::string& path, const std::string& baud_rate);
InvokeResult uart_close(PortTable& state, const std::string& path);
InvokeResult uart_send(PortTable& state, const std::string& path, const std::vector<std::uint8_t>& value);
InvokeResult uart_read(std::shared_ptr<framework::EventTarget> window, PortTable& state,
                       const std::string& path);

}  // namespace qel::uart
