#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/asset_table.hpp"

namespace qel::framework::assets {

// A front-end file as the asset scheme answers it: decompressed bytes and their media type.
struct ServedAsset {
  std::string key;  // the row that answered, e.g. "/index.html" for a route path
  std::vector<std::uint8_t> bytes;
  std::string mime;
};

// Receives one diagnostic line (no trailing newline). An empty sink means standard error.
using DiagnosticSink = std::function<void(std::string_view)>;

// Answers a request of the window for a front-end file. `address` is the whole address
// ("app://localhost/linkkit_json?x#y") or its path ("/linkkit_json"). Every miss of the
// requested file falls back to the page document, so route paths answer with the page.
// Nothing found, or no row that decompresses: empty. Never throws.
std::optional<ServedAsset> resolve(const AssetTable& table, std::string_view address,
                                   const DiagnosticSink& diagnostics = {}) noexcept;

// The path part of an address after query, fragment and one trailing "/" are dropped and it
// is percent-decoded (invalid UTF-8 becomes U+FFFD); the root gives "index.html", any other
// path loses its leading "/". So "app://localhost/a%20b/?q" gives "a b".
std::string request_path(std::string_view address);

// Decompresses one row's Brotli stream into a fresh buffer; empty when it does not decode.
std::optional<std::vector<std::uint8_t>> decompress(const AssetRow& row) noexcept;

// Media type of a served file, from its extension and, failing that, its content.
std::string media_type(std::string_view key, const std::vector<std::uint8_t>& bytes);

// The origin ("scheme://host[:port]") of an absolute address, e.g. "app://localhost" for
// "app://localhost/index.html"; empty when the address has no scheme.
std::string origin_of(std::string_view address);

}  // namespace qel::framework::assets
