#pragma once

#include <functional>

namespace qel::framework {

// Runs work on the thread of the window's event loop. Safe to call from any thread.
class MainThread {
 public:
  virtual ~MainThread() = default;
  virtual void post(std::function<void()> work) = 0;
};

}  // namespace qel::framework
