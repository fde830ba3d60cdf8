#pragma once

#include "framework/core/app.hpp"
#include "framework/core/call.hpp"
#include "framework/result.hpp"

namespace qel::host {

// The one command handler: matches the six host commands by exact name and answers
// every call exactly once.
void dispatch_command(framework::Call call);

// Registers the empty port table as managed state.
framework::Status setup_port_table(framework::App& app);

}  // namespace qel::host
