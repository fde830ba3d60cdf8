/*
 * Prints and parses versions of the form major.minor.patch with an optional pre-release after the
 * first dash.
 */
#include "framework/core/semver.hpp"

#include <charconv>

namespace qel::framework {

std::string Version::text() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) s += "-" + pre;
  return s;
}

Result<Version> parse_version(std::string_view text) {
  Version v;
  std::string_view core = text;
  // Everything after the first dash is the pre-release, unchecked except that it must not be
  // empty: 1.2.3-rc.1 gives pre rc.1.
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    core = text.substr(0, dash);
    if (v.pre.empty()) return Result<Version>::failure("empty pre-release in version");
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto end = core.find('.');
    std::string_view num = core.substr(0, end);
    // Leading zeros are refused, so 0 passes but 01 fails; from_chars then rejects signs, other
    // characters and values beyond 64 bits.
    if (num.empty() || (num.size() > 1 && num[0] == '0'))
      return Result<Version>::failure("invalid version number: " + std::string(text));
    auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), *parts[i]);
    if (ec != std::errc() || p != num.data() + num.size())
      return Result<Version>::failure("invalid version number: " + std::string(text));
    if ((i < 2) != (end != std::string_view::npos))
      return Result<Version>::failure("a version has three parts: " + std::string(text));
    core = end == std::string_view::npos ? std::string_view() : core.substr(end + 1);
  }
  return v;
}

}  // namespace qel::framework
