#include "framework/store/file_form.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qel::framework::store {
namespace {

using nlohmann::json;

void append_string(std::string& out, const std::string& s) {
  out += json(s).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Like a page's own number text: integral values below 1e21 in plain digits,
// everything else in the shortest form, with the exponent written bare
// ("1e-7", "1e21") rather than printf-style ("1e-07", "1e+21").
void append_double(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  if (d == 0) {  // also -0, which reads back equal
    out += '0';
    return;
  }
  char buf[400];
  const bool integral = std::trunc(d) == d && std::fabs(d) < 1e21;
  const auto r = integral ? std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed)
                          : std::to_chars(buf, buf + sizeof buf, d);
  std::string text(buf, r.ptr);
  const std::size_t e = text.find('e');
  if (e != std::string::npos) {
    std::size_t digits = e + 1;
    std::string exponent;
    if (text[digits] == '-') exponent += '-';
    if (text[digits] == '-' || text[digits] == '+') ++digits;
    while (digits + 1 < text.size() && text[digits] == '0') ++digits;
    exponent += text.substr(digits);
    text = text.substr(0, e + 1) + exponent;
  }
  out += text;
}

void append(std::string& out, const json& v) {
  switch (v.type()) {
    case json::value_t::object: {
      out += '{';
      bool first = true;
      // The default object type is a std::map<std::string>, whose order is
      // char_traits<char>::compare: unsigned byte order.
      for (const auto& [name, member] : v.items()) {
        if (!first) out += ',';
        first = false;
        append_string(out, name);
        out += ':';
        append(out, member);
      }
      out += '}';
      return;
    }
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : v) {
        if (!first) out += ',';
        first = false;
        append(out, element);
      }
      out += ']';
      return;
    }
    case json::value_t::string: append_string(out, v.get_ref<const std::string&>()); return;
    case json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    case json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return;
    case json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return;
    case json::value_t::number_float: append_double(out, v.get<double>()); return;
    case json::value_t::null:
    case json::value_t::binary:
    case json::value_t::discarded: out += "null"; return;
  }
  out += "null";
}

}  // namespace

std::string file_form(const nlohmann::json& value) {
  std::string out;
  append(out, value);
  return out;
}

}  // namespace qel::framework::store
