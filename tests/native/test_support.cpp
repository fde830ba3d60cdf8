/*
 * Test helpers. A main thread runs queued work only inside drain, and an Answer records what a
 * call's Reply was given and lets a test block until it arrives. There are builders for an App and
 * a Call wired to these, and a temporary folder removed when its object dies. Answer guards all
 * its fields with one mutex because the reply may come from another thread.
 */
#include "test_support.hpp"

#include <random>

namespace qel::test {

void ManualMainThread::post(std::function<void()> work) {
  std::lock_guard<std::mutex> hold(mutex_);
  queue_.push_back(std::move(work));
}

// Takes one item at a time and runs it outside the lock, so work may post more work, which this
// same drain then runs; it returns only when it finds the queue empty.
void ManualMainThread::drain() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
}

// The callback captures this, so the Answer must outlive every holder of the returned Reply. Each
// call adds to count_ and overwrites ok_ and json_, so a later answer replaces an earlier one.
std::shared_ptr<framework::Reply> Answer::reply() {
  return std::make_shared<framework::Reply>([this](bool ok, std::string json) {
    std::lock_guard<std::mutex> hold(mutex_);
    ++count_;
    ok_ = ok;
    json_ = std::move(json);
    cv_.notify_all();
  });
}

bool Answer::wait(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(mutex_);
  // The predicate makes spurious wakeups harmless and returns true at once if the answer came
  // before the wait began.
  return cv_.wait_for(hold, timeout, [this] { return count_ > 0; });
}
bool Answer::answered() {
  std::lock_guard<std::mutex> hold(mutex_);
  return count_ > 0;
}
bool Answer::ok() {
  std::lock_guard<std::mutex> hold(mutex_);
  return ok_;
}
int Answer::count() {
  std::lock_guard<std::mutex> hold(mutex_);
  return count_;
}
nlohmann::json Answer::value() { return nlohmann::json::parse(text()); }
std::string Answer::text() {
  std::lock_guard<std::mutex> hold(mutex_);
  return json_;
}

framework::App make_test_app(const std::filesystem::path& config_dir) {
  framework::PackageInfo info{"qel-tools", {1, 0, 1, ""}, "", ""};
  // Each App gets its own ManualMainThread, so work it posts runs only when drained.
  return framework::App(info, config_dir, std::make_shared<ManualMainThread>(), 2);
}

framework::Call make_call(framework::App& app, std::string command, nlohmann::json args, Answer& answer,
                          std::shared_ptr<framework::EventTarget> window) {
  framework::Call call;
  call.command = std::move(command);
  call.args = std::move(args);
  call.app = &app;
  call.window = std::move(window);
  call.reply = answer.reply();
  return call;
}

TempDir::TempDir() {
  std::random_device rd;
  // Two random_device draws form the folder name, so separate test runs get distinct folders in
  // practice.
  path_ = std::filesystem::temp_directory_path() / ("qel-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace qel::test
