#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "framework/event_target.hpp"
#include "framework/result.hpp"
#include "uart/serial_port.hpp"
#include "uart/stop_channel.hpp"

namespace qel::uart {

inline constexpr const char* kReaderThreadName = "uart recv";
inline constexpr const char* kReadEvent = "serialport-read";
inline constexpr std::size_t kReadChunkSize = 1024;
inline constexpr auto kReaderPause = std::chrono::milliseconds(20);

// Forwards what one port receives to a window, one event per read, until its stop
// channel's sender is released. Owns its duplicate port; never touches the port table.
class PortReader {
 public:
  PortReader(std::unique_ptr<SerialPort> port, StopReceiver stop, std::shared_ptr<framework::EventTarget> window)
      : port_(std::move(port)), stop_(std::move(stop)), window_(std::move(window)) {}

  // The pass loop. On return the duplicate and the hold on the window are released.
  void run() noexcept;

 private:
  void forward(const std::uint8_t* bytes, std::size_t n) noexcept;

  std::unique_ptr<SerialPort> port_;
  StopReceiver stop_;
  std::shared_ptr<framework::EventTarget> window_;
};

// Starts `body` on a new detached thread with that name. On failure `body` is destroyed
// before this returns, so whatever it held is released.
using ThreadLauncher = std::function<framework::Status(const std::string& name, std::function<void()> body)>;
framework::Status launch_detached_thread(const std::string& name, std::function<void()> body);

}  // namespace qel::uart
