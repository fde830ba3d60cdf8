#pragma once

#include <string>
#include <string_view>

namespace qel::framework::text {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Valid UTF-8 is kept; each maximal invalid subpart becomes one U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace qel::framework::text
