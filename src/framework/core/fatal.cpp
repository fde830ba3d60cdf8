/*
 * Reports a fatal condition with its source location and the logger's thread name on standard
 * error, then ends the process without running static destructors.
 */
#include "framework/core/fatal.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "framework/core/logger.hpp"

namespace qel::framework {

void fatal(std::string_view text, std::source_location where) {
  std::string out = fmt::format("fatal: {}\n  at {}:{}:{} on thread {}\n", text, where.file_name(), where.line(),
                                where.column(), log::current_thread_name());
  // One raw write of the whole report, so it does not depend on stdio buffering.
  ssize_t ignored = ::write(STDERR_FILENO, out.data(), out.size());
  (void)ignored;
  end_process(101);
}

void end_process(int status) {
  std::fflush(nullptr);
  // Reader threads may still run: skip static destructors.
  ::_exit(status);
}

}  // namespace qel::framework
