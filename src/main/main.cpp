/*
 * Starts the application: it ignores SIGPIPE, names the main thread and installs a console logger
 * before anything else runs, then builds the context and runs the framework with the store plugin,
 * the host command handler and the port table setup. A failure in logger setup or in the run ends
 * through fatal.
 */
#include <csignal>
#include <cstring>

#include "framework/core/app.hpp"
#include "framework/core/fatal.hpp"
#include "framework/core/logger.hpp"
#include "framework/plugins/store_plugin.hpp"
#include "main/dispatch_command.hpp"
#include "main/host_config.hpp"

namespace {

using namespace qel;
using framework::log::Level;

void install_logger() {
  auto offset = framework::log::make_offset(8, 0, 0);
  if (!offset) framework::fatal(offset.error());
  framework::log::ConsoleLogger logger(Level::trace);
  logger.with_thread_names()
      .with_offset(offset.value())
      .with_level(Level::trace)
      .with_module_level("Gdk", Level::error);  // the windowing layer's platform module
  if (auto s = logger.install(); !s) framework::fatal(s.error());
}

bool automation_requested(int argc, char** argv) {
#ifdef QEL_AUTOMATION
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) return true;
#else
  (void)argc;
  (void)argv;
#endif
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  framework::log::set_thread_name("main");
  install_logger();

  host::HostConfig config;
  auto context = host::make_context(config, automation_requested(argc, argv));
  framework::Builder builder;
  // Without the port table setup, each table command rejects with "the port table is not
  // registered".
  builder.plugin(framework::plugins::make_store_plugin())
      .invoke_handler(host::dispatch_command)
      .setup(host::setup_port_table);
  auto ran = builder.run(context);
  if (!ran) framework::fatal("error while running the qel-tools application: " + ran.error());
  return 0;
}
