#pragma once

#include <memory>
#include <vector>

#include "framework/core/app.hpp"

namespace qel::framework::gtk {

// The page-side modules the page needs: app, event, path and dialog.
std::vector<std::unique_ptr<Plugin>> builtin_plugins();

}  // namespace qel::framework::gtk
