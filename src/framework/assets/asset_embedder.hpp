#pragma once

// Build-time side of the asset table: reads the front-end output folder and writes the C++
// source that compiles it in. Used by the qel_embed_assets tool; nothing here runs in the app.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace qel::framework::assets {

struct FrontEndFile {
  std::string key;                  // "/" + path below the folder, "/" between folders
  std::vector<std::uint8_t> bytes;  // as served
};

// Every regular file below `folder`, sorted by key (byte order).
Result<std::vector<FrontEndFile>> read_front_end(const std::filesystem::path& folder);

// The key of the first module script that the page document loads ("/assets/index-….js"),
// resolved against the folder's root; empty when it loads none.
std::optional<std::string> page_script_key(std::string_view index_html);

// The content-security-policy source of a script: "'sha256-" + base64(SHA-256) + "'".
std::string script_hash_source(std::span<const std::uint8_t> bytes);

// One Brotli stream at the highest quality.
Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> bytes);

// The C++ source defining qel::embedded_assets() for the files of `folder`.
// Fails when the folder has no page document, or the page loads no module script it holds.
Result<std::string> generate_asset_source(const std::filesystem::path& folder);

}  // namespace qel::framework::assets
