/*
 * Builds timestamped, levelled log lines and writes them to a sink, with per-module levels chosen
 * by longest prefix. install copies a configured ConsoleLogger into a process-wide atomic pointer,
 * which the free functions write and enabled then consult, and it routes GLib records through the
 * same path. Levels order by verbosity from off to trace, so a record passes when its level is at
 * or below its module's level.
 */
#include "framework/core/logger.hpp"

#include <fmt/format.h>
#include <glib.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>

namespace qel::framework::log {
namespace {

thread_local std::string t_thread_name;

std::atomic<ConsoleLogger*> g_logger{nullptr};

class StdoutSink : public LineSink {
 public:
  // Colour is decided once, when the shared sink is first made, from whether standard output is a
  // terminal.
  StdoutSink() : colours_(::isatty(STDOUT_FILENO) == 1) {}
  void write_line(std::string_view line) override {
    // One write per line under the lock, so lines of different threads never mix.
    std::lock_guard<std::mutex> hold(mutex_);
    const char* p = line.data();
    std::size_t left = line.size();
    // Loops because write may accept only part of the line; a partial write advances the pointer,
    // e.g. 40 of 100 bytes leaves 60 for the next round.
    while (left > 0) {
      ssize_t n = ::write(STDOUT_FILENO, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // no console or a closed pipe: drop the line
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  bool colours() const override { return colours_; }

 private:
  std::mutex mutex_;
  bool colours_;
};

std::string_view colour_of(Level level) {
  switch (level) {
    case Level::error: return "\x1b[31m";
    case Level::warn: return "\x1b[33m";
    case Level::info: return "\x1b[32m";
    case Level::debug: return "\x1b[34m";
    case Level::trace: return "\x1b[35m";
    case Level::off: break;
  }
  return "";
}

// Error and critical become error, warning becomes warn, message and info become info, and
// anything else, including GLib's debug, becomes debug.
Level from_glib(GLogLevelFlags flags) {
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return Level::error;
  if (flags & G_LOG_LEVEL_WARNING) return Level::warn;
  if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return Level::info;
  return Level::debug;
}

// The GLib domain becomes the module, so with_module_level can filter GLib records by domain name;
// records without a domain use glib.
GLogWriterOutput glib_writer(GLogLevelFlags flags, const GLogField* fields, gsize n_fields, gpointer) {
  std::string_view domain = "glib";
  std::string_view message;
  for (gsize i = 0; i < n_fields; ++i) {
    std::string_view key = fields[i].key;
    if (fields[i].length < 0 && fields[i].value == nullptr) continue;
    std::string_view value = fields[i].length < 0 ? std::string_view(static_cast<const char*>(fields[i].value))
                                                  : std::string_view(static_cast<const char*>(fields[i].value),
                                                                     static_cast<std::size_t>(fields[i].length));
    if (key == "GLIB_DOMAIN") domain = value;
    if (key == "MESSAGE") message = value;
  }
  write(from_glib(flags), domain, message);
  // Always reports the record as handled, so GLib does not also print it itself.
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::error: return "ERROR";
    case Level::warn: return "WARN";
    case Level::info: return "INFO";
    case Level::debug: return "DEBUG";
    case Level::trace: return "TRACE";
    case Level::off: break;
  }
  return "OFF";
}

// Each part is checked on its own and the parts are summed, so signs may differ: (5, -30, 0) gives
// 4 hours 30 minutes east.
Result<UtcOffset> make_offset(int hours, int minutes, int seconds) {
  if (hours < -25 || hours > 25 || minutes < -59 || minutes > 59 || seconds < -59 || seconds > 59)
    return Result<UtcOffset>::failure("utc offset out of range");
  return UtcOffset{std::chrono::hours(hours) + std::chrono::minutes(minutes) + std::chrono::seconds(seconds)};
}

std::string format_stamp(std::chrono::system_clock::time_point when, UtcOffset offset) {
  using namespace std::chrono;
  // Shifting the instant itself and then reading it as UTC yields the wall clock of the offset,
  // e.g. 12:00:00Z with +05:30 reads 17:30:00.
  auto shifted = when + offset.east;
  // floor rather than truncation keeps the millisecond remainder non-negative for instants before
  // the epoch.
  auto secs = floor<seconds>(shifted);
  auto millis = duration_cast<milliseconds>(shifted - secs).count();
  std::time_t t = system_clock::to_time_t(secs);
  std::tm tm{};
  ::gmtime_r(&t, &tm);  // already shifted: never consult the local zone
  // The suffix shows the hours and minutes of the offset's size: -19800 seconds becomes -05:30;
  // seconds of the offset shift the clock but do not appear.
  long east = static_cast<long>(offset.east.count());
  char sign = east < 0 ? '-' : '+';
  if (east < 0) east = -east;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}{}{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis, sign, east / 3600, (east % 3600) / 60);
}

void set_thread_name(std::string name) { t_thread_name = std::move(name); }

std::string current_thread_name() {
  if (!t_thread_name.empty()) return t_thread_name;
  char buf[32] = {};
  // Falls back to the OS thread name, and to <unnamed> when that is empty or cannot be read.
  if (::pthread_getname_np(::pthread_self(), buf, sizeof buf) == 0 && buf[0] != '\0') return buf;
  return "<unnamed>";
}

std::shared_ptr<LineSink> stdout_sink() {
  // Created once on first use and shared by every logger that takes the default sink, so they
  // share its lock.
  static std::shared_ptr<LineSink> sink = std::make_shared<StdoutSink>();
  return sink;
}

ConsoleLogger::ConsoleLogger(Level default_level, std::shared_ptr<LineSink> sink)
    : default_level_(default_level), sink_(std::move(sink)) {}

ConsoleLogger& ConsoleLogger::with_thread_names(bool on) {
  thread_names_ = on;
  return *this;
}
ConsoleLogger& ConsoleLogger::with_offset(UtcOffset offset) {
  offset_ = offset;
  return *this;
}
ConsoleLogger& ConsoleLogger::with_level(Level level) {
  default_level_ = level;
  return *this;
}
ConsoleLogger& ConsoleLogger::with_module_level(std::string module, Level level) {
  // Adding the same module twice keeps both entries; the stable sort leaves the first one ahead,
  // so it is the one level_for finds.
  modules_.emplace_back(std::move(module), level);
  // Longest module name first, so the most specific prefix decides.
  std::stable_sort(modules_.begin(), modules_.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  return *this;
}

Level ConsoleLogger::level_for(std::string_view module) const {
  // Plain text prefix match: an entry qel_framework applies to qel_framework::ipc but also to any
  // module name merely starting with those characters.
  for (const auto& [name, level] : modules_)
    if (module.substr(0, name.size()) == name) return level;
  return default_level_;
}

Level ConsoleLogger::max_level() const {
  Level top = default_level_;
  for (const auto& m : modules_) top = std::max(top, m.second);
  return top;
}

std::string ConsoleLogger::format(Level level, std::string_view module, std::string_view message,
                                  std::chrono::system_clock::time_point when) const {
  std::string line = format_stamp(when, offset_);
  line += ' ';
  bool colour = sink_ && sink_->colours();
  if (colour) line += colour_of(level);
  line += fmt::format("{:<5}", level_name(level));
  if (colour) line += "\x1b[0m";
  line += fmt::format(" [{}]", module);
  if (thread_names_) line += fmt::format(" [{}]", current_thread_name());
  line += ' ';
  line += message;
  line += '\n';
  return line;
}

void ConsoleLogger::log(Level level, std::string_view module, std::string_view message) const {
  // Off is never written, even when a module level is trace; a record more verbose than its
  // module's level, such as debug under info, is dropped.
  if (level == Level::off || level > level_for(module) || !sink_) return;
  try {
    sink_->write_line(format(level, module, message, std::chrono::system_clock::now()));
  } catch (...) {
    // Logging never fails the program.
  }
}

Status ConsoleLogger::install() {
  ConsoleLogger* expected = nullptr;
  // Installing a copy means later with_ calls on this object do not change the installed logger.
  auto* copy = new ConsoleLogger(*this);  // lives for the rest of the process
  if (!g_logger.compare_exchange_strong(expected, copy)) {
    delete copy;
    return failure("a logger is installed already");
  }
  g_log_set_writer_func(glib_writer, nullptr, nullptr);
  return success();
}

void write(Level level, std::string_view module, std::string_view message) {
  if (auto* logger = g_logger.load()) logger->log(level, module, message);
}

bool enabled(Level level, std::string_view module) {
  auto* logger = g_logger.load();
  return logger && level != Level::off && level <= logger->level_for(module);
}

}  // namespace qel::framework::log
