/*
 * Holds the application's shared pieces and dispatches commands. Plugins are stored in the order
 * added and set up in that order until one fails; every plugin is told to exit even when some
 * throw. route sends "plugin:<name>|<command>" calls to the named plugin and every other call to
 * the single command handler, turning any exception into a rejection. Builder only collects
 * plugins, a handler and a set-up hook for run.
 */
#include "framework/core/app.hpp"

#include <glib.h>

#include "framework/core/logger.hpp"

namespace qel::framework {

App::App(PackageInfo package, std::filesystem::path config_dir, std::shared_ptr<MainThread> main_thread,
         std::size_t workers)
    : package_(std::move(package)),
      config_dir_(std::move(config_dir)),
      main_thread_(std::move(main_thread)),
      tasks_(workers) {}

void App::add_plugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }

Status App::setup_plugins() {
  for (auto& p : plugins_) {
    auto s = p->setup(*this);
    if (!s) return failure("plugin " + p->name() + ": " + s.error());
  }
  return success();
}

void App::exit_plugins() {
  for (auto& p : plugins_) {
    try {
      p->on_exit(*this);
    } catch (...) {
    }
  }
}

void App::route(Call call) {
  // The reply is copied first because the call is moved into the handler, and the catch blocks
  // still need it.
  auto reply = call.reply;
  try {
    call.app = this;
    const std::string prefix = "plugin:";
    if (call.command.rfind(prefix, 0) == 0) {
      auto bar = call.command.find('|', prefix.size());
      // "plugin:fs|read" gives name "fs" and command "read"; without a '|' both the name and the
      // command come out empty.
      std::string name = call.command.substr(prefix.size(), bar == std::string::npos ? 0 : bar - prefix.size());
      std::string command = bar == std::string::npos ? "" : call.command.substr(bar + 1);
      for (auto& p : plugins_) {
        if (p->name() != name) continue;
        if (!p->handle(command, call)) reply->reject("plugin " + name + " has no command " + command);
        return;
      }
      reply->reject("plugin " + name + " not found");
      return;
    }
    if (!handler_) {
      reply->reject("no command handler");
      return;
    }
    handler_(std::move(call));
  } catch (const std::exception& e) {
    if (reply) reply->reject(std::string("command failed: ") + e.what());
  } catch (...) {
    if (reply) reply->reject("command failed");
  }
}

std::filesystem::path config_dir_for(const std::string& identifier) {
  return std::filesystem::path(g_get_user_config_dir()) / identifier;
}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}
// A second call replaces the handler, whereas plugin() adds to the list.
Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

}  // namespace qel::framework
