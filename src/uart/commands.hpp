#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/event_target.hpp"
#include "uart/invoke_result.hpp"
#include "uart/port_list.hpp"
#include "uart/port_reader.hpp"
#include "uart/port_table.hpp"
#include "uart/serial_port.hpp"

namespace qel::uart {

// The host's serial commands. None of them throws: every outcome is an answer.
std::vector<std::string> uart_update();
InvokeResult uart_open(PortTable& state, const std::string& path, const std::string& baud_rate);
InvokeResult uart_close(PortTable& state, const std::string& path);
InvokeResult uart_send(PortTable& state, const std::string& path, const std::vector<std::uint8_t>& value);
InvokeResult uart_read(std::shared_ptr<framework::EventTarget> window, PortTable& state, const std::string& path);

// The same with the system parts handed in, so tests can put fakes in their place.
std::vector<std::string> uart_update(const PortLister& list);
InvokeResult uart_open(PortTable& state, const std::string& path, const std::string& baud_rate,
                       const PortOpener& open);
InvokeResult uart_read(std::shared_ptr<framework::EventTarget> window, PortTable& state, const std::string& path,
                       const ThreadLauncher& launch);

// "[192, 1, 208]"
std::string byte_list_text(const std::vector<std::uint8_t>& bytes);

}  // namespace qel::uart
