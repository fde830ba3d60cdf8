#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/result.hpp"

namespace qel::framework::log {

enum class Level { off = 0, error, warn, info, debug, trace };

std::string_view level_name(Level level);

// A fixed clock offset east of UTC.
struct UtcOffset {
  std::chrono::seconds east;
};
Result<UtcOffset> make_offset(int hours, int minutes, int seconds);

// "2026-12-15T08:30:00.123+08:00", whatever the machine's time zone.
std::string format_stamp(std::chrono::system_clock::time_point when, UtcOffset offset);

// Names the calling thread for log lines without renaming the OS thread (the main thread
// keeps the process name).
void set_thread_name(std::string name);
std::string current_thread_name();

// Where finished lines go. Must never fail the program.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void write_line(std::string_view line) = 0;
  virtual bool colours() const { return false; }
};
// Standard output; silently drops lines when it is missing or unwritable.
std::shared_ptr<LineSink> stdout_sink();

class ConsoleLogger {
 public:
  explicit ConsoleLogger(Level default_level, std::shared_ptr<LineSink> sink = stdout_sink());
  ConsoleLogger& with_thread_names(bool on = true);
  ConsoleLogger& with_offset(UtcOffset offset);
  ConsoleLogger& with_level(Level level);
  ConsoleLogger& with_module_level(std::string module, Level level);

  // The level that applies to a record from this module: the longest matching prefix wins.
  Level level_for(std::string_view module) const;
  Level max_level() const;
  void log(Level level, std::string_view module, std::string_view message) const;
  // Exposed for tests: the line a record would be written as.
  std::string format(Level level, std::string_view module, std::string_view message,
                     std::chrono::system_clock::time_point when) const;

  // Makes this the process-wide logger and routes GLib/GTK/WebKit records into it.
  // Fails when a logger is installed already.
  Status install();

 private:
  Level default_level_;
  bool thread_names_ = false;
  UtcOffset offset_{std::chrono::seconds{0}};
  std::vector<std::pair<std::string, Level>> modules_;
  std::shared_ptr<LineSink> sink_;
};

// Logs through the installed logger; does nothing when none is installed.
void write(Level level, std::string_view module, std::string_view message);
bool enabled(Level level, std::string_view module);

}  // namespace qel::framework::log
