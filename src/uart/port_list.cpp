/*
 * Finds the serial ports the kernel lists under a tty class folder and puts their names in a fixed
 * order. An entry is kept only if it has a device link and does not report serial-core type 0. It
 * then becomes a /dev path. Any listing error or exception becomes a failure result, never a
 * partial list.
 */
#include "uart/port_list.hpp"

#include <algorithm>
#include <fstream>
#include <string_view>
#include <system_error>

namespace qel::uart {
namespace fs = std::filesystem;
using framework::Result;

namespace {

// Only a successful read of exactly 0 counts as a placeholder, so an unreadable or non-numeric
// type file keeps the port.
bool is_placeholder(const fs::path& entry) {
  std::ifstream type(entry / "type");
  if (!type) return false;  // not a serial-core port: nothing to rule out
  long value = -1;
  type >> value;
  return type && value == 0;
}

}  // namespace

Result<std::vector<std::string>> list_sysfs_ports(const fs::path& class_tty) {
  using R = Result<std::vector<std::string>>;
  try {
    std::error_code ec;
    fs::directory_iterator it(class_tty, ec);
    if (ec) return R::failure("cannot list " + class_tty.string() + ": " + ec.message());
    std::vector<std::string> names;
    // increment(ec) reports errors through ec instead of throwing, so the check at the top of each
    // pass turns a mid-listing error into a failure.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return R::failure("cannot list " + class_tty.string() + ": " + ec.message());
      const fs::path& entry = it->path();
      // Virtual terminals, ptmx and the console have no device behind them.
      if (!fs::exists(entry / "device", ec)) continue;
      if (is_placeholder(entry)) continue;
      std::string name = entry.filename().string();
      // Devices in a subfolder of /dev appear with '!' for '/'.
      std::replace(name.begin(), name.end(), '!', '/');
      names.push_back("/dev/" + name);
    }
    return names;
  } catch (const std::exception& e) {
    return R::failure(e.what());
  }
}

Result<std::vector<std::string>> list_system_ports() { return list_sysfs_ports("/sys/class/tty"); }

std::vector<std::string> order_port_names(std::vector<std::string> names) {
  // Compares as unsigned bytes, so a name with a high-bit character sorts after plain ASCII names
  // whatever the signedness of char.
  auto bytes_less = [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  };
  std::stable_sort(names.begin(), names.end(), bytes_less);
  constexpr std::string_view cu = "/dev/cu.";
  std::erase_if(names, [&](const std::string& n) { return n.size() > cu.size() && n.starts_with(cu); });
  return names;
}

}  // namespace qel::uart
