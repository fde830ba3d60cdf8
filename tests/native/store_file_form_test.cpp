/*
 * Checks that file_form writes a JSON value as compact text. Object members are sorted by byte,
 * doubles with no fraction are written as integers and other doubles in the shortest form that
 * reads back. Non-finite numbers become null, and invalid UTF-8 is replaced instead of throwing.
 * One test compares exact output for a table of cases; the other parses the output back and
 * requires the very same double.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "framework/store/file_form.hpp"

namespace {

using nlohmann::json;
using qel::framework::store::file_form;

// what labels the case in failure output; text is the exact expected output, byte for byte, with
// no blanks anywhere.
struct Case {
  const char* what;
  json value;
  const char* text;
};

TEST(StoreFileForm, WritesCompactSortedShortestText) {
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"nested members in byte order, upper case and non-ASCII names included",
       {{"b", {{"z", 1}, {"a", 2}, {"\xC3\xA9", 3}, {"Z", 4}, {"_", 5}}}},
       R"({"b":{"Z":4,"_":5,"a":2,"z":1,"é":3}})"},
      {"a thing row",
       json::array({{{"_checked", false},
                     {"name", "n"},
                     {"identifier", "i"},
                     {"dataType", "bool"},
                     {"dataValue", 0},
                     {"isEdit", true}}}),
       R"([{"_checked":false,"dataType":"bool","dataValue":0,"identifier":"i","isEdit":true,"name":"n"}])"},
      {"arrays keep their order, no blanks", json::array({3, json::array({2, json::object()}), "x", nullptr}),
       R"([3,[2,{}],"x",null])"},
      {"integers",
       json::array({5, -3, std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::min()}),
       "[5,-3,18446744073709551615,-9223372036854775808]"},
      {"integral doubles as integers", json::array({5.0, -0.0, 1e20, -123456789012.0}),
       "[5,0,100000000000000000000,-123456789012]"},
      {"shortest round-trip", json::array({1.1, 0.1 + 0.2, -2.5, 1e-7, 1e21, 1.5e300, 5e-324}),
       "[1.1,0.30000000000000004,-2.5,1e-7,1e21,1.5e300,5e-324]"},
      {"non-finite as null", json::array({std::nan(""), inf, -inf}), "[null,null,null]"},
      {"non-ASCII as itself, controls and quotes escaped", json::array({"中文é😀", "a\"b\\c\n\x01"}),
       "[\"中文é😀\",\"a\\\"b\\\\c\\n\\u0001\"]"},
      {"invalid UTF-8 replaced rather than thrown", json::array({"a\xFF"}), "[\"a\xEF\xBF\xBD\"]"},
  };
  // EXPECT_EQ does not stop the loop, so every case is checked even after one fails, and the
  // streamed label names the failing one.
  for (const Case& c : cases) {
    EXPECT_EQ(file_form(c.value), c.text) << c.what;
  }
}

TEST(StoreFileForm, NumbersReadBackToTheSameValue) {
  // Edge values include DBL_MIN, the smallest subnormal, DBL_MAX, and 2^53+1, which as a literal
  // rounds to 2^53. They also include numbers on either side of 1e21, so both integer-like and
  // exponent output must read back.
  for (double d : {1.1, 0.1 + 0.2, 1.0 / 3, -1e-300, 2.2250738585072014e-308, 4.9e-324, 9007199254740993.0,
                   1.7976931348623157e308, 123456.789, 1e21, 9.999999999999999e20}) {
    const std::string text = file_form(d);
    // Compared exactly, not within a tolerance, so a single lost digit fails; the written text is
    // shown on failure.
    EXPECT_EQ(json::parse(text).get<double>(), d) << text;
  }
}

}  // namespace
