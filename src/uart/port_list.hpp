#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/result.hpp"

namespace qel::uart {

using PortLister = std::function<framework::Result<std::vector<std::string>>()>;

// Serial ports the kernel knows under `class_tty` (normally /sys/class/tty): entries backed
// by a device, less serial-core placeholders with no UART behind them (type 0). Names are
// "/dev/" + the entry name. Nothing is opened, so listing never touches a line.
framework::Result<std::vector<std::string>> list_sysfs_ports(const std::filesystem::path& class_tty);
framework::Result<std::vector<std::string>> list_system_ports();

// Byte order of the names, stable; names longer than "/dev/cu." that begin with it are dropped.
std::vector<std::string> order_port_names(std::vector<std::string> names);

}  // namespace qel::uart
