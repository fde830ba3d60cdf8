#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/asset_table.hpp"
#include "framework/core/semver.hpp"

namespace qel::framework {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  double width = 800.0;
  double height = 600.0;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool center = false;
  bool maximized = false;
  bool fullscreen = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool file_drop = true;
};

struct Icon {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom
};

struct PackageInfo {
  std::string name;
  Version version;
  std::string authors;
  std::string description;
};

// Everything the framework needs to build the application; fixed at build time.
struct Context {
  std::string identifier;  // names the per-user configuration folder
  PackageInfo package;
  std::vector<WindowConfig> windows;
  const AssetTable* assets = nullptr;
  std::string dev_url;  // only used when dev_server is set
  bool dev_server = false;
  Icon icon;
  bool automation = false;  // WebDriver may drive the window
};

}  // namespace qel::framework
