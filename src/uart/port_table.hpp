#pragma once

#include <map>
#include <mutex>
#include <string>

namespace qel::uart {

// Placeholder until the serial bridge lands.
struct PortEntry {};

struct PortTable {
  std::mutex lock;
  std::map<std::string, PortEntry> entries;
};

}  // namespace qel::uart
