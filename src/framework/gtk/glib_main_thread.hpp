#pragma once

#include "framework/core/main_thread.hpp"

namespace qel::framework::gtk {

// Posts work to GLib's default main context, the window's event loop.
class GlibMainThread : public MainThread {
 public:
  void post(std::function<void()> work) override;
};

}  // namespace qel::framework::gtk
