#pragma once
// Shared by the serial bridge suites: pty pairs, a recording window, process probes.
// No <termios.h> here, so a suite may use the kernel's termios2 next to it.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/event_target.hpp"

namespace qel::uart::testing {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// A pseudo-terminal pair: the test holds the master, the code under test opens `slave`.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0)
      throw std::runtime_error("no pty");
    slave_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  ~Pty() { close_master(); }

  const std::string& slave() const { return slave_; }
  int master() const { return master_; }

  void close_master() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  // Writes all of `bytes` to the app's side, waiting for room when the line is full.
  void write(const Bytes& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else {
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 10);
      }
    }
  }

  // What the app wrote, collected until `want` bytes came or `timeout` passed.
  Bytes read(std::size_t want, std::chrono::milliseconds timeout = 1000ms) const {
    Bytes got;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      std::uint8_t buf[4096];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) got.insert(got.end(), buf, buf + n);
    }
    return got;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

struct Event {
  std::chrono::steady_clock::time_point at;
  std::string name;
  nlohmann::json payload;
  Bytes bytes;  // payload as bytes, when it is an array of integers 0..255
};

// Stands in for the window: records every event, answers `accept`.
class FakeWindow : public framework::EventTarget {
 public:
  explicit FakeWindow(bool accept = true) : accept_(accept) {}

  bool emit(const std::string& event, const nlohmann::json& payload) override {
    Event e{std::chrono::steady_clock::now(), event, payload, {}};
    if (payload.is_array())
      for (const auto& v : payload)
        if (v.is_number_unsigned() && v.get<unsigned>() <= 255) e.bytes.push_back(v.get<std::uint8_t>());
    {
      std::lock_guard l(m_);
      events_.push_back(std::move(e));
    }
    cv_.notify_all();
    return accept_;
  }

  std::vector<Event> events() const {
    std::lock_guard l(m_);
    return events_;
  }
  std::size_t count() const {
    std::lock_guard l(m_);
    return events_.size();
  }
  Bytes all_bytes() const {
    std::lock_guard l(m_);
    Bytes all;
    for (const auto& e : events_) all.insert(all.end(), e.bytes.begin(), e.bytes.end());
    return all;
  }
  // Waits until the events hold at least `n` bytes in total.
  bool wait_bytes(std::size_t n, std::chrono::milliseconds timeout = 2000ms) const {
    std::unique_lock l(m_);
    return cv_.wait_for(l, timeout, [&] {
      std::size_t total = 0;
      for (const auto& e : events_) total += e.bytes.size();
      return total >= n;
    });
  }

 private:
  bool accept_;
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::vector<Event> events_;
};

inline bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 2000ms) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

inline std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

// Threads of this process whose name is `name`.
inline int threads_named(const std::string& name) {
  int n = 0;
  for (const auto& task : list_dir("/proc/self/task")) {
    std::ifstream comm("/proc/self/task/" + task + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++n;
  }
  return n;
}

// Descriptors of this process open on `path`.
inline int fds_open_on(const std::string& path) {
  int n = 0;
  for (const auto& fd : list_dir("/proc/self/fd")) {
    char target[512];
    ssize_t len = ::readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
    if (len > 0 && std::string(target, static_cast<std::size_t>(len)) == path) ++n;
  }
  return n;
}

}  // namespace qel::uart::testing
