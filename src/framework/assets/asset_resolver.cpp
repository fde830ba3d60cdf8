/*
 * Serves compiled-in front-end files to the window. An address is cut to its path, percent-decoded
 * and turned into a key. resolve then tries the exact key, the key plus ".html", the key's
 * "/index.html" and finally the page document, each found by a linear scan of the table. The first
 * row whose Brotli stream decodes is returned with a media type taken from its extension or,
 * failing that, sniffed from its bytes. A miss of the exact key, and any row that fails to decode,
 * is reported through the diagnostic sink, or to standard error when the sink is empty.
 */
#include "framework/assets/asset_resolver.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <iostream>
#include <memory>

#include "framework/text/utf8.hpp"

namespace qel::framework::assets {
namespace {

// The address's path with query and fragment cut off; a bare path is taken as it is.
std::string_view path_part(std::string_view address) {
  auto scheme_end = address.find("://");
  if (scheme_end != std::string_view::npos &&
      address.substr(0, scheme_end).find_first_of("/?#") == std::string_view::npos) {
    std::string_view rest = address.substr(scheme_end + 3);
    auto path_start = rest.find_first_of("/?#");
    address = path_start == std::string_view::npos ? std::string_view{} : rest.substr(path_start);
  }
  return address.substr(0, address.find_first_of("?#"));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes its byte; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Two characters must follow the '%', so "%4" at the end or "%zz" is copied unchanged; a
    // decoded byte can be any value, including invalid UTF-8, which request_path repairs
    // afterwards.
    if (in[i] == '%' && i + 2 < in.size()) {
      int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

// Linear scan in table order; the first row with an equal key wins.
const AssetRow* find_row(const AssetTable& table, std::string_view key) {
  for (const AssetRow& row : table.rows)
    if (row.key == key) return &row;
  return nullptr;
}

std::string lower_extension(std::string_view key) {
  auto slash = key.rfind('/');
  std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  auto dot = name.rfind('.');
  // A name that starts with its only dot, as in "/.env", gives no extension; "/a/B.JS" gives "js".
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Only `text` is lower-cased, so every prefix passed here must already be lower-case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

std::string sniff(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::array<std::uint8_t, 8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The PNG signature is checked on the raw bytes before any text test.
  if (bytes.size() >= png.size() && std::equal(png.begin(), png.end(), bytes.begin())) return "image/png";
  // The markup tests look only at the first 1024 bytes, after an optional UTF-8 byte-order mark
  // and any leading whitespace.
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 1024));
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  if (starts_with_nocase(text, "<!doctype html") || starts_with_nocase(text, "<html")) return "text/html";
  if (starts_with_nocase(text, "<svg") ||
      (starts_with_nocase(text, "<?xml") && text.find("<svg") != std::string_view::npos))
    return "image/svg+xml";
  std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // This scan covers all bytes: any control byte below 0x20 other than tab, line feed, carriage
  // return and form feed makes the file binary.
  bool printable = std::none_of(all.begin(), all.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f';
  });
  if (printable && text::is_valid_utf8(all)) return "text/plain";
  return "application/octet-stream";
}

// Exceptions from the sink or the stream are swallowed, so a diagnostic cannot turn a found file
// into a failure of the noexcept callers.
void write_line(const DiagnosticSink& sink, const std::string& line) noexcept {
  try {
    if (sink) {
      sink(line);
    } else {
      std::cerr << line << '\n';
    }
  } catch (...) {
    // A diagnostic never costs the answer.
  }
}

}  // namespace

std::string request_path(std::string_view address) {
  std::string_view path = path_part(address);
  // Only one trailing '/' is dropped, so "/docs/" and "/docs" give the same key.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Decoding runs after the query and fragment are cut, so an encoded "%3F" stays in the path as
  // '?'.
  std::string decoded = text::to_valid_utf8(percent_decode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::optional<std::vector<std::uint8_t>> decompress(const AssetRow& row) noexcept {
  if (row.data == nullptr || row.size == 0) return std::nullopt;
  try {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;
    // The buffer starts at four times the stored size and at least 4096 bytes: a 1500-byte row
    // gets 6000 bytes, doubled to 12000 if the decoder asks for more room, and `used` keeps the
    // bytes already written across the resize.
    std::vector<std::uint8_t> out(std::max<std::size_t>(row.size * 4, 4096));
    std::size_t avail_in = row.size, used = 0;
    const std::uint8_t* next_in = row.data;
    for (;;) {
      std::size_t avail_out = out.size() - used;
      std::uint8_t* next_out = out.data() + used;
      BrotliDecoderResult result =
          BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
      used = out.size() - avail_out;
      if (result == BROTLI_DECODER_RESULT_SUCCESS) {
        if (avail_in != 0) return std::nullopt;  // bytes after the end of the stream
        out.resize(used);
        return out;
      }
      if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        out.resize(out.size() * 2);
        continue;
      }
      return std::nullopt;  // corrupt, or truncated (needs more input than there is)
    }
  } catch (...) {
    return std::nullopt;
  }
}

std::string media_type(std::string_view key, const std::vector<std::uint8_t>& bytes) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> by_extension = {{
      {"html", "text/html"},        {"htm", "text/html"},        {"js", "text/javascript"},
      {"mjs", "text/javascript"},   {"css", "text/css"},         {"svg", "image/svg+xml"},
      {"json", "application/json"}, {"map", "application/json"}, {"png", "image/png"},
      {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},      {"gif", "image/gif"},
      {"webp", "image/webp"},       {"ico", "image/x-icon"},     {"woff", "font/woff"},
      {"woff2", "font/woff2"},      {"ttf", "font/ttf"},         {"wasm", "application/wasm"},
      {"txt", "text/plain"},
  }};
  std::string ext = lower_extension(key);
  for (const auto& [e, type] : by_extension)
    if (e == ext) return std::string(type);
  // Sniffing runs only for extensions missing from the table, including names with none.
  return sniff(bytes);
}

std::optional<ServedAsset> resolve(const AssetTable& table, std::string_view address,
                                   const DiagnosticSink& diagnostics) noexcept {
  try {
    const std::string exact = "/" + request_path(address);
    // For "/linkkit_json" the tries are "/linkkit_json", "/linkkit_json.html",
    // "/linkkit_json/index.html" and "/index.html"; the root gives "/index.html" both first and
    // last.
    const std::array<std::string, 4> candidates = {exact, exact + ".html", exact + "/index.html", "/index.html"};
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const std::string& key = candidates[i];
      if (std::find(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(i), key) !=
          candidates.begin() + static_cast<std::ptrdiff_t>(i))
        continue;  // the root's candidates repeat "/index.html"
      const AssetRow* row = find_row(table, key);
      std::optional<std::vector<std::uint8_t>> bytes;
      if (row) bytes = decompress(*row);
      if (bytes) {
        std::string mime = media_type(key, *bytes);
        return ServedAsset{key, std::move(*bytes), std::move(mime)};
      }
      // Only the first candidate's miss is reported as not found; later candidates stay silent
      // unless their row exists and fails to decode, so absent fallbacks make no noise.
      if (i == 0) {
        write_line(diagnostics,
                   "asset \"" + key + (row ? "\" does not decompress" : "\" not found") + ", trying the fallbacks");
      } else if (row) {
        write_line(diagnostics, "asset \"" + key + "\" does not decompress");
      }
    }
    // Reached only when even the page document is missing or does not decode.
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

std::string origin_of(std::string_view address) {
  auto scheme_end = address.find("://");
  // No scheme, an empty scheme ("://x") or a '/', '?' or '#' before "://" gives no origin.
  if (scheme_end == std::string_view::npos || scheme_end == 0 ||
      address.substr(0, scheme_end).find_first_of("/?#") != std::string_view::npos)
    return {};
  auto authority_end = address.find_first_of("/?#", scheme_end + 3);
  return std::string(address.substr(0, authority_end));
}

}  // namespace qel::framework::assets
