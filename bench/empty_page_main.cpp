// The same framework and window showing an empty page: the baseline of the start-up benchmark.
#include "framework/assets/embedded_assets.hpp"
#include "framework/core/app.hpp"
#include "framework/core/fatal.hpp"
#include "framework/core/logger.hpp"

int main() {
  using namespace qel::framework;
  log::set_thread_name("main");
  // Trace level is the logger's widest setting; the module rule below holds Gdk to errors.
  log::ConsoleLogger logger(log::Level::trace);
  logger.with_thread_names()
      .with_offset(log::make_offset(8, 0, 0).value())
      .with_module_level("Gdk", log::Level::error);
  (void)logger.install();

  Context ctx;
  ctx.identifier = "com.vornik.qel-tools.bench";
  ctx.package = {"qel-tools", parse_version("1.0.1").value(), "", ""};
  WindowConfig w;
  w.title = "qel-tools";
  w.width = 1025.0;
  w.height = 749.0;
  ctx.windows = {w};
  ctx.assets = &qel::embedded_assets();
  Builder builder;
  // The empty page defines no commands, so any call it makes is rejected with the command's name
  // in the message.
  builder.invoke_handler([](Call call) { call.reply->reject("command " + call.command + " not found"); });
  // run returns only when building fails; a normal run ends the process when the window closes, so
  // the check below sees only build errors.
  auto ran = builder.run(ctx);
  if (!ran) fatal(ran.error());
}
