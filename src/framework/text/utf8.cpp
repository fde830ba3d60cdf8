/*
 * Walks a byte string one UTF-8 sequence at a time, either stopping at the first bad sequence or
 * copying each good sequence and writing one U+FFFD for each bad stretch. step_at is the shared
 * decoder: it sizes the sequence from the lead byte and narrows the allowed range of the second
 * byte, which rules out overlong forms, surrogates and values past U+10FFFF.
 */
#include "framework/text/utf8.hpp"

#include <algorithm>
#include <cstddef>

namespace qel::framework::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

struct Step {
  bool valid;
  std::size_t length;  // bytes taken: the whole sequence, or the maximal invalid subpart
};

// Reads the sequence that starts at i.
Step step_at(std::string_view in, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return {true, 1};
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {false, 1};
  }
  std::size_t j = i + 1;
  for (std::size_t n = 0; n < need; ++n, ++j) {
    unsigned char min = n == 0 ? lo : 0x80, max = n == 0 ? hi : 0xBF;
    // The length is the bytes before the failing one, at least one: for E0 80, lo is A0, so one
    // byte is taken and 80 then fails alone, giving two U+FFFD; a truncated E2 82 at the end gives
    // one.
    if (j >= in.size() || byte(j) < min || byte(j) > max) return {false, std::max<std::size_t>(j - i, 1)};
  }
  return {true, j - i};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    Step s = step_at(bytes, i);
    if (!s.valid) return false;
    i += s.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  // Only a starting size, since each replaced byte grows to three in the output.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    Step s = step_at(bytes, i);
    if (s.valid)
      out.append(bytes.substr(i, s.length));
    else
      out.append(kReplacement);
    i += s.length;
  }
  return out;
}

}  // namespace qel::framework::text
