#include "uart/port_reader.hpp"

#include <pthread.h>

#include <array>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

namespace qel::uart {

void PortReader::forward(const std::uint8_t* bytes, std::size_t n) noexcept {
  if (!window_) return;
  try {
    auto chunk = nlohmann::json::array();
    for (std::size_t i = 0; i < n; ++i) chunk.push_back(bytes[i]);
    window_->emit(kReadEvent, chunk);  // a refused event is simply lost
  } catch (...) {
  }
}

void PortReader::run() noexcept {
  while (stop_.poll() == StopPoll::nothing) {
    std::array<std::uint8_t, kReadChunkSize> buffer;
    try {
      auto got = port_->read(buffer);
      // Time-outs and a device that has gone look alike here: no event, keep polling.
      if (got.ok()) forward(buffer.data(), got.value());
    } catch (...) {
    }
    std::this_thread::sleep_for(kReaderPause);
  }
  port_.reset();
  window_.reset();
}

namespace {

struct ThreadStart {
  std::function<void()> body;
};

void* thread_main(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  try {
    start->body();
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

framework::Status launch_detached_thread(const std::string& name, std::function<void()> body) {
  try {
    auto* heap = new ThreadStart{std::move(body)};
    pthread_t thread;
    if (int e = pthread_create(&thread, nullptr, thread_main, heap); e != 0) {
      delete heap;
      return framework::failure(std::strerror(e));
    }
    // Named before detaching, while the handle is sure to be valid, so the name is in
    // place by the time the caller goes on. The kernel keeps 15 bytes of it.
    pthread_setname_np(thread, name.substr(0, 15).c_str());
    pthread_detach(thread);
    return framework::success();
  } catch (const std::exception& ex) {
    return framework::failure(ex.what());
  }
}

}  // namespace qel::uart
