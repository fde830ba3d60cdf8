#include "main/host_config.hpp"

#include "framework/assets/default_icon.hpp"
#include "framework/assets/embedded_assets.hpp"
#include "framework/core/fatal.hpp"

namespace qel::host {

framework::Context make_context(const HostConfig& config, bool automation) {
  framework::Context ctx;
  auto version = framework::parse_version(config.version);
  if (!version) framework::fatal("invalid version: " + version.error());
  // rfind from position 0 can match only at the start, so this is a prefix test; an https address
  // is refused too.
  if (config.dev_url.rfind("http://", 0) != 0) framework::fatal("invalid development address: " + config.dev_url);
  ctx.identifier = config.identifier;
  ctx.package = {config.product_name, version.value(), config.authors, config.description};
  ctx.windows = {config.main_window};
  ctx.assets = &embedded_assets();
  ctx.dev_url = config.dev_url;
#ifdef QEL_DEV_SERVER
  // Set only in builds that define QEL_DEV_SERVER.
  ctx.dev_server = true;
#endif
  ctx.icon = framework::default_window_icon();
  ctx.automation = automation;
  return ctx;
}

}  // namespace qel::host
