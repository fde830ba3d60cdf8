#pragma once

#include <source_location>
#include <string_view>

namespace qel::framework {

// Writes the text and where it arose to standard error and ends the process with status 101.
[[noreturn]] void fatal(std::string_view text, std::source_location where = std::source_location::current());

// Flushes what is buffered and ends the process at once with the given status.
[[noreturn]] void end_process(int status);

}  // namespace qel::framework
