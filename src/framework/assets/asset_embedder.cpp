#include "framework/assets/asset_embedder.hpp"

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <system_error>

namespace qel::framework::assets {
namespace fs = std::filesystem;
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Attributes of one start tag, names lower-cased; `tag` is the text between "<script" and ">".
std::map<std::string, std::string> attributes(std::string_view tag) {
  std::map<std::string, std::string> out;
  std::size_t i = 0;
  auto skip_space = [&] {
    while (i < tag.size() && (std::isspace(static_cast<unsigned char>(tag[i])) || tag[i] == '/')) ++i;
  };
  while (true) {
    skip_space();
    if (i >= tag.size()) break;
    std::size_t name_start = i;
    while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])) && tag[i] != '=' && tag[i] != '/')
      ++i;
    std::string name = lower(tag.substr(name_start, i - name_start));
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    std::string value;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        char quote = tag[i++];
        std::size_t end = tag.find(quote, i);
        if (end == std::string_view::npos) end = tag.size();
        value = tag.substr(i, end - i);
        i = std::min(end + 1, tag.size());
      } else {
        std::size_t start = i;
        while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        value = tag.substr(start, i - start);
      }
    }
    if (!name.empty()) out.emplace(std::move(name), std::move(value));
  }
  return out;
}

// A script address of the page document as a key; empty for another origin.
std::optional<std::string> key_of_src(std::string src) {
  src = src.substr(0, src.find_first_of("?#"));
  if (src.empty() || src.find("://") != std::string::npos || src.rfind("//", 0) == 0) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= src.size()) {
    std::size_t end = std::min(src.find('/', start), src.size());
    std::string part = src.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  std::string key;
  for (const std::string& part : parts) key += "/" + part;
  if (key.empty()) return std::nullopt;
  return key;
}

// Bytes as a C++ string literal body: printable characters as themselves, the rest as
// three-digit octal escapes (a following digit cannot extend them, unlike "\x").
void append_literal(std::string& out, std::span<const std::uint8_t> bytes, std::string_view indent) {
  constexpr std::size_t kLineWidth = 100;
  std::size_t line_start = out.size();
  out += indent;
  out += '"';
  for (std::uint8_t b : bytes) {
    if (out.size() - line_start >= kLineWidth) {
      out += "\"\n";
      line_start = out.size();
      out += indent;
      out += '"';
    }
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') {
      out += static_cast<char>(b);
    } else {
      out += '\\';
      out += static_cast<char>('0' + ((b >> 6) & 7));
      out += static_cast<char>('0' + ((b >> 3) & 7));
      out += static_cast<char>('0' + (b & 7));
    }
  }
  out += '"';
}

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

Result<std::vector<FrontEndFile>> read_front_end(const fs::path& folder) {
  using R = Result<std::vector<FrontEndFile>>;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return R::failure("not a folder: " + folder.string());
  std::vector<FrontEndFile> files;
  fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) return R::failure("cannot read " + it->path().string());
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return R::failure("cannot read " + it->path().string());
    files.push_back({"/" + it->path().lexically_relative(folder).generic_string(), std::move(bytes)});
  }
  if (ec) return R::failure("cannot list " + folder.string() + ": " + ec.message());
  std::sort(files.begin(), files.end(), [](const FrontEndFile& a, const FrontEndFile& b) { return a.key < b.key; });
  return files;
}

std::optional<std::string> page_script_key(std::string_view index_html) {
  const std::string text = lower(index_html);
  for (std::size_t pos = text.find("<script"); pos != std::string::npos; pos = text.find("<script", pos + 1)) {
    std::size_t start = pos + 7;
    if (start < text.size() && !std::isspace(static_cast<unsigned char>(text[start])) && text[start] != '>')
      continue;
    std::size_t close = text.find('>', start);
    if (close == std::string::npos) break;
    // Attribute values keep their letter case, so read them from the original text.
    auto attrs = attributes(index_html.substr(start, close - start));
    auto type = attrs.find("type");
    auto src = attrs.find("src");
    if (type == attrs.end() || lower(type->second) != "module" || src == attrs.end()) continue;
    if (auto key = key_of_src(src->second)) return key;
  }
  return std::nullopt;
}

std::string script_hash_source(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sum(g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free);
  g_checksum_update(sum.get(), bytes.data(), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(sum.get(), digest, &length);
  gchar* base64 = g_base64_encode(digest, length);
  std::string out = std::string("'sha256-") + base64 + "'";
  g_free(base64);
  return out;
}

Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> bytes) {
  std::size_t size = std::max<std::size_t>(BrotliEncoderMaxCompressedSize(bytes.size()), 64);
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             bytes.data(), &size, out.data()))
    return Result<std::vector<std::uint8_t>>::failure("Brotli compression failed");
  out.resize(size);
  return out;
}

Result<std::string> generate_asset_source(const fs::path& folder) {
  using R = Result<std::string>;
  auto files = read_front_end(folder);
  if (!files) return R::failure(files.error());

  auto index = std::find_if(files.value().begin(), files.value().end(),
                            [](const FrontEndFile& f) { return f.key == "/index.html"; });
  if (index == files.value().end()) return R::failure("no index.html in " + folder.string());
  std::string_view page(reinterpret_cast<const char*>(index->bytes.data()), index->bytes.size());
  auto script_key = page_script_key(page);
  if (!script_key) return R::failure("index.html loads no module script");
  auto script = std::find_if(files.value().begin(), files.value().end(),
                             [&](const FrontEndFile& f) { return f.key == *script_key; });
  if (script == files.value().end()) return R::failure("the page script " + *script_key + " is not in the folder");

  std::string out =
      "// Generated by qel_embed_assets from the front-end output folder; do not edit.\n"
      "#include <cstdint>\n"
      "#include <string_view>\n\n"
      "#include \"framework/assets/embedded_assets.hpp\"\n\n"
      "namespace {\n\n";
  for (std::size_t i = 0; i < files.value().size(); ++i) {
    const FrontEndFile& file = files.value()[i];
    auto compressed = brotli_compress(file.bytes);
    if (!compressed) return R::failure(compressed.error() + " for " + file.key);
    out += "// " + std::to_string(file.bytes.size()) + " bytes, " + std::to_string(compressed.value().size()) +
           " stored\n";
    out += "constexpr std::uint8_t kAsset" + std::to_string(i) + "[] =\n";
    append_literal(out, compressed.value(), "    ");
    out += ";\n\n";
  }
  out +=
      "}  // namespace\n\n"
      "const qel::framework::AssetTable& qel::embedded_assets() {\n"
      "  static constexpr qel::framework::AssetRow rows[] = {\n";
  for (std::size_t i = 0; i < files.value().size(); ++i) {
    const std::string name = "kAsset" + std::to_string(i);
    out += "      {";
    append_literal(out, as_bytes(files.value()[i].key), "");
    out += ", " + name + ", sizeof " + name + " - 1},\n";
  }
  out += "  };\n  static constexpr std::string_view script_hashes[] = {";
  append_literal(out, as_bytes(script_hash_source(script->bytes)), "");
  out +=
      "};\n"
      "  static constexpr qel::framework::AssetTable table{rows, script_hashes, {}};\n"
      "  return table;\n"
      "}\n";
  return out;
}

}  // namespace qel::framework::assets
