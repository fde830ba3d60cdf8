/*
 * Runs queued tasks on a fixed set of worker threads that wait on one condition variable; the
 * destructor stops them only after the queue is drained.
 */
#include "framework/core/task_runner.hpp"

#include <pthread.h>

namespace qel::framework {

TaskRunner::TaskRunner(std::size_t workers) {
  // Zero is treated as one, so spawned tasks always have a thread to run on.
  if (workers == 0) workers = 1;
  for (std::size_t i = 0; i < workers; ++i) {
    workers_.emplace_back([this] {
      ::pthread_setname_np(::pthread_self(), "async worker");
      work();
    });
  }
}

TaskRunner::~TaskRunner() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void TaskRunner::spawn(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskRunner::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> hold(mutex_);
      wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
      // Only returns once stopping is set and nothing is left, so tasks queued before destruction
      // still run.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (...) {
    }
  }
}

}  // namespace qel::framework
