#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qel::framework {

// One compiled-in front-end file, Brotli-compressed.
struct AssetRow {
  std::string_view key;  // "/" + path below the front-end folder
  const std::uint8_t* data;
  std::size_t size;
};

struct AssetTable {
  std::span<const AssetRow> rows;
  // Content-security-policy sources of the page script ("'sha256-…'"), and of inline pages (none).
  std::span<const std::string_view> script_hashes;
  std::span<const std::string_view> page_hashes;
};

}  // namespace qel::framework
