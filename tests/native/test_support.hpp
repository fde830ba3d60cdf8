#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "framework/core/app.hpp"
#include "framework/core/call.hpp"

namespace qel::test {

// A main thread that runs posted work only when the test drains it.
class ManualMainThread : public framework::MainThread {
 public:
  void post(std::function<void()> work) override;
  void drain();

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

// What a call was answered with; waits for answers that come from another thread.
class Answer {
 public:
  std::shared_ptr<framework::Reply> reply();
  // Waits up to the timeout; nullopt when no answer came.
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool answered();
  bool ok();
  int count();
  nlohmann::json value();  // the answer parsed back from its JSON text
  std::string text();      // the answer's JSON text as sent

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
  bool ok_ = false;
  std::string json_;
};

framework::App make_test_app(const std::filesystem::path& config_dir = std::filesystem::temp_directory_path());

framework::Call make_call(framework::App& app, std::string command, nlohmann::json args, Answer& answer,
                          std::shared_ptr<framework::EventTarget> window = nullptr);

// A fresh folder under the temp directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace qel::test
