#pragma once

#include <string>
#include <vector>

#include "framework/core/config.hpp"

namespace qel::host {

// The compiled-in configuration; nothing of it is read at run time.
struct HostConfig {
  std::string product_name = "qel-tools";
  std::string version = "1.0.1";
  std::string identifier = "com.vornik.qel-tools";
  std::string description = "This is tools for qel";
  std::string authors = "qel-tools developers";
  std::vector<std::string> icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                    "icons/icon.icns", "icons/icon.ico"};
  std::string front_end_dist = "../dist";
  std::string dev_url = "http://localhost:1420/";
  framework::WindowConfig main_window = [] {
    framework::WindowConfig w;
    w.label = "main";
    w.url = "index.html";
    w.title = "qel-tools";
    w.width = 1025.0;
    w.height = 749.0;
    w.resizable = true;
    w.decorations = true;
    w.visible = true;
    w.focus = true;
    w.center = false;
    w.file_drop = true;
    return w;
  }();
};

// The application context built from the configuration; parses the version and the
// development address, and stops the process if either does not parse.
framework::Context make_context(const HostConfig& config, bool automation);

}  // namespace qel::host
