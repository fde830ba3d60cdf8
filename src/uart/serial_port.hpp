#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "framework/result.hpp"

namespace qel::uart {

// One hold on an open serial port. Destroying the object releases the hold; the port
// closes at the system once every hold on it (the original and its duplicates) is gone.
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Returns when `buffer` is full or 10 ms after the call began, with the count of bytes
  // placed at its start. Nothing arriving in that time is a failure, so a success is >= 1.
  virtual framework::Result<std::size_t> read(std::span<std::uint8_t> buffer) = 0;

  // Returns once every byte has been handed to the device; no time-out.
  virtual framework::Status write(std::span<const std::uint8_t> bytes) = 0;

  // A second hold on the same open port with the same settings, for another thread.
  // It stays valid after this object is released.
  virtual framework::Result<std::unique_ptr<SerialPort>> duplicate() = 0;
};

using PortOpener =
    std::function<framework::Result<std::unique_ptr<SerialPort>>(const std::string& path, std::uint32_t baud_rate)>;

// 8N1, no flow control, DTR and RTS left low, exclusive access, 10 ms read window.
framework::Result<std::unique_ptr<SerialPort>> open_serial_port(const std::string& path, std::uint32_t baud_rate);

}  // namespace qel::uart
