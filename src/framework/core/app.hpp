#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "framework/core/call.hpp"
#include "framework/core/config.hpp"
#include "framework/core/main_thread.hpp"
#include "framework/core/task_runner.hpp"
#include "framework/result.hpp"

namespace qel::framework {

class App;

// A named bundle of commands ("plugin:<name>|<command>") with set-up and exit hooks.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  virtual Status setup(App&) { return success(); }
  // False when the plugin has no such command.
  virtual bool handle(const std::string& command, Call& call) = 0;
  virtual void on_exit(App&) {}
};

using CommandHandler = std::function<void(Call)>;
using SetupHook = std::function<Status(App&)>;

class App {
 public:
  App(PackageInfo package, std::filesystem::path config_dir, std::shared_ptr<MainThread> main_thread,
      std::size_t workers = 4);

  const PackageInfo& package() const { return package_; }
  const std::filesystem::path& config_dir() const { return config_dir_; }
  MainThread& main_thread() { return *main_thread_; }
  TaskRunner& tasks() { return tasks_; }

  // Managed state, one value per type. True when the type was not managed before.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard<std::mutex> hold(state_mutex_);
    return state_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard<std::mutex> hold(state_mutex_);
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  void add_plugin(std::unique_ptr<Plugin> plugin);
  void set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }
  Status setup_plugins();
  void exit_plugins();

  // Routes one call to its plugin or to the command handler. Never throws: a failure
  // anywhere ends as a rejection of the call.
  void route(Call call);

 private:
  PackageInfo package_;
  std::filesystem::path config_dir_;
  std::shared_ptr<MainThread> main_thread_;
  TaskRunner tasks_;
  mutable std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
};

// The per-user configuration folder for an application identifier.
std::filesystem::path config_dir_for(const std::string& identifier);

class Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);
  // Builds the application and runs its event loop. Returns only when building failed;
  // a normal run ends the process when the window closes.
  Status run(const Context& context);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  SetupHook setup_;
};

}  // namespace qel::framework
