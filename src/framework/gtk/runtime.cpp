/*
 * Runs the GTK application: checks the context, builds the App with built-in then user plugins,
 * creates the first configured window, runs plugin and user setup, loads the page and blocks in
 * the GTK loop until the window is destroyed.
 */
#include <gtk/gtk.h>

#include "framework/core/app.hpp"
#include "framework/core/fatal.hpp"
#include "framework/core/logger.hpp"
#include "framework/gtk/builtin_plugins.hpp"
#include "framework/gtk/glib_main_thread.hpp"
#include "framework/gtk/web_window.hpp"

namespace qel::framework {

Status Builder::run(const Context& context) {
  if (!gtk_init_check(nullptr, nullptr)) return failure("the windowing system could not be initialised");
  if (context.windows.empty()) return failure("no window configured");
  if (!context.assets && !context.dev_server) return failure("no front-end assets");

  App app(context.package, config_dir_for(context.identifier), std::make_shared<gtk::GlibMainThread>());
  for (auto& p : gtk::builtin_plugins()) app.add_plugin(std::move(p));
  for (auto& p : plugins_) app.add_plugin(std::move(p));
  plugins_.clear();
  app.set_command_handler(handler_);

  // Only the first configured window is created.
  auto window = gtk::WebWindow::create(context, context.windows.front(), app);
  if (!window) return failure(window.error());
  log::write(log::Level::debug, "qel_framework::window", "window " + context.windows.front().label + " created");

  if (auto s = app.setup_plugins(); !s) return s;
  if (setup_) {
    if (auto s = setup_(app); !s) return s;
  }
  // Loading comes after setup, so handlers are in place before the page can call.
  window.value()->load();
  gtk_main();

  // The window is gone: let the plugins write back what they hold, then end.
  log::write(log::Level::debug, "qel_framework::app", "exit requested");
  app.exit_plugins();
  // Success never returns to the caller: the process ends here with status 0.
  end_process(0);
}

}  // namespace qel::framework
