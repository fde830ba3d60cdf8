/*
 * Tests framework::log: the timestamp at a fixed offset, per-module level filtering, the fields of
 * each line, and how a throwing sink and a second install are handled. Lines records every line it
 * gets and Throwing throws on every write, so the tests can watch what ConsoleLogger sends to its
 * sink.
 */
#include "framework/core/logger.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <thread>

namespace qel {
namespace {

using namespace framework::log;
using namespace std::chrono;

class Lines : public LineSink {
 public:
  void write_line(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

class Throwing : public LineSink {
 public:
  void write_line(std::string_view) override { throw std::runtime_error("closed"); }
};

// Builds an exact UTC instant from calendar parts using chrono's calendar types, so the result
// does not depend on the process time zone.
sys_time<milliseconds> at_utc(int y, unsigned m, unsigned d, int h, int min) {
  return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min};
}

// TZ is switched through four zones with different offsets, some not a whole number of hours. The
// stamp must use only the given +08:00 offset, so 00:30 UTC always prints as 08:30.
TEST(LoggerStamp, IsAtPlusEightWhateverTheLocalZone) {
  for (const char* tz : {"America/New_York", "UTC", "Asia/Kolkata", "Pacific/Chatham"}) {
    ::setenv("TZ", tz, 1);
    ::tzset();
    auto offset = make_offset(8, 0, 0);
    ASSERT_TRUE(offset);
    EXPECT_EQ(format_stamp(at_utc(2026, 12, 15, 0, 30), offset.value()), "2026-12-15T08:30:00.000+08:00") << tz;
    // Crossing midnight moves the date too.
    EXPECT_EQ(format_stamp(at_utc(2026, 12, 31, 20, 5), offset.value()), "2027-01-01T04:05:00.000+08:00") << tz;
  }
  ::unsetenv("TZ");
  ::tzset();
}

// The longest matching prefix wins. The match is on raw string prefix, so a name that merely
// begins with a configured one inherits its level, and an unmatched name falls back to the trace
// default.
TEST(LoggerLevels, LongestModulePrefixDecides) {
  ConsoleLogger logger(Level::trace, std::make_shared<Lines>());
  logger.with_module_level("Gdk", Level::error).with_module_level("Gdk::x11", Level::debug);
  EXPECT_EQ(logger.level_for("Gdk"), Level::error);
  EXPECT_EQ(logger.level_for("GdkPixbuf"), Level::error);  // a prefix of the origin, as module paths go
  EXPECT_EQ(logger.level_for("Gdk::x11::window"), Level::debug);
  EXPECT_EQ(logger.level_for("WebKit"), Level::trace);
  EXPECT_EQ(logger.max_level(), Level::trace);
}

// The warn line from the module capped at error is dropped, so two of the three lines reach the
// sink. The thread name is set inside the worker, and each line ends with a newline.
TEST(LoggerLines, CarryStampLevelModuleThreadAndMessage) {
  auto sink = std::make_shared<Lines>();
  ConsoleLogger logger(Level::trace, sink);
  logger.with_thread_names().with_offset(make_offset(8, 0, 0).value()).with_module_level("Gdk", Level::error);
  std::thread([&] {
    set_thread_name("uart recv");
    logger.log(Level::trace, "WebKit", "page loaded");
    logger.log(Level::warn, "Gdk", "dropped");
    logger.log(Level::error, "Gdk", "kept");
  }).join();
  ASSERT_EQ(sink->lines.size(), 2u);
  const auto& line = sink->lines[0];
  EXPECT_NE(line.find("+08:00"), std::string::npos) << line;
  EXPECT_NE(line.find("TRACE"), std::string::npos) << line;
  EXPECT_NE(line.find("[WebKit]"), std::string::npos) << line;
  EXPECT_NE(line.find("[uart recv]"), std::string::npos) << line;
  EXPECT_NE(line.find("page loaded\n"), std::string::npos) << line;
  EXPECT_NE(sink->lines[1].find("kept"), std::string::npos);
}

// The sink's exception must not escape log.
TEST(LoggerLines, AFailingSinkNeverFailsTheCaller) {
  ConsoleLogger logger(Level::trace, std::make_shared<Throwing>());
  EXPECT_NO_THROW(logger.log(Level::error, "x", "y"));
}

// A second install returns false rather than replacing the first.
TEST(LoggerInstall, OnlyOnce) {
  ConsoleLogger logger(Level::trace, std::make_shared<Lines>());
  EXPECT_TRUE(logger.install());
  EXPECT_FALSE(logger.install());
}

}  // namespace
}  // namespace qel
