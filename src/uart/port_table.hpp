#pragma once

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "uart/serial_port.hpp"
#include "uart/stop_channel.hpp"

namespace qel::uart {

struct PortEntry {
  std::unique_ptr<SerialPort> port;
  std::optional<StopSender> stop_sender;  // present while the entry's reader runs
};

// The open ports, keyed by the path exactly as the page sent it, behind one lock.
// A command that ends by an exception while holding the lock leaves it unusable for good.
class PortTable {
 public:
  using Entries = std::map<std::string, PortEntry>;

  class Access {
   public:
    explicit Access(PortTable& t) : table_(t), lock_(t.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    ~Access() {
      if (std::uncaught_exceptions() > exceptions_) table_.unusable_ = true;
    }
    // False when the lock has been marked unusable; then nothing may be done under it.
    explicit operator bool() const { return !table_.unusable_; }
    Entries& entries() { return table_.entries_; }

   private:
    PortTable& table_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // Waits for the lock.
  Access lock() { return Access(*this); }

 private:
  std::mutex mutex_;
  bool unusable_ = false;
  Entries entries_;
};

}  // namespace qel::uart
