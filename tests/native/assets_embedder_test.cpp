/*
 * Tests the asset embedder against a temporary front-end folder: reading every file, generating
 * C++ source, and picking the page's module script. A small parser reads the generated source back
 * into kAssetN byte arrays, key-to-array rows and the script hash. Each stored array is then
 * decompressed and compared with the file on disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "framework/assets/asset_embedder.hpp"
#include "framework/assets/asset_resolver.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qel::framework::assets;

void write(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Every byte value, and the characters a literal must escape next to digits and question marks.
std::string awkward_bytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  s += "\"\\?\?=?\?/\0017\x7f"
       "8\n9";
  return s;
}

// Reads the string literals the generator writes: adjacent "..." tokens, three-digit octal
// escapes and \" \\ \?. Anything else fails the test.
std::string read_literal(const std::string& text, std::size_t& pos) {
  std::string out;
  while (true) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos >= text.size() || text[pos] != '"') return out;
    // text.at throws on an unterminated literal, which fails the test instead of reading past the
    // end.
    for (++pos; text.at(pos) != '"'; ++pos) {
      char c = text[pos];
      EXPECT_NE(c, '\n');
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = text.at(++pos);
      if (e == '"' || e == '\\' || e == '?') {
        out += e;
      } else {
        // Any other escape must be three octal digits, e.g. \101 gives 65; pos moves past two of
        // them here and the loop step passes the third.
        std::string digits = text.substr(pos, 3);
        EXPECT_TRUE(std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '7'; }))
            << digits;
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        pos += 2;
      }
    }
    // Steps over the closing quote, so the outer loop can join the next adjacent literal, if any.
    ++pos;
  }
}

struct Generated {
  std::map<std::string, std::string> arrays;              // kAssetN → stored bytes
  std::vector<std::pair<std::string, std::string>> rows;  // key → array name
  std::vector<std::string> script_hashes;
};

Generated parse(const std::string& text) {
  Generated g;
  std::regex array(R"(constexpr std::uint8_t (kAsset\d+)\[\] =)");
  for (std::sregex_iterator it(text.begin(), text.end(), array), end; it != end; ++it) {
    std::size_t pos = static_cast<std::size_t>(it->position() + it->length());
    g.arrays[(*it)[1]] = read_literal(text, pos);
  }
  std::size_t rows = text.find("AssetRow rows[] = {");
  std::size_t rows_end = text.find("};", rows);
  for (std::size_t pos = text.find("{\"", rows); pos < rows_end; pos = text.find("{\"", pos)) {
    ++pos;
    std::string key = read_literal(text, pos);
    // After the key, pos sits just past its closing quote, and the array name starts two
    // characters on, running to the next comma.
    std::size_t name_end = text.find(',', pos + 2);
    g.rows.emplace_back(key, text.substr(pos + 2, name_end - pos - 2));
  }
  std::size_t hashes = text.find("script_hashes[] = {");
  if (hashes != std::string::npos) {
    // 19 is the length of "script_hashes[] = {", so only the first hash literal is read.
    std::size_t pos = hashes + 19;
    g.script_hashes.push_back(read_literal(text, pos));
  }
  return g;
}

class assets_embedder : public ::testing::Test {
 protected:
  // index.html holds a classic script before a module script whose ./assets/app.js?v=1 address
  // must lead to the /assets/app.js file written below.
  assets_embedder() {
    write(dir.path() / "index.html",
          "<!DOCTYPE html><html><head><script src=\"/legacy.js\"></script>\n"
          "<script type=\"module\" crossorigin src=\"./assets/app.js?v=1\"></script></head></html>");
    write(dir.path() / "assets" / "app.js", "abc");
    write(dir.path() / "assets" / "style.css", std::string(5000, 'a'));
    write(dir.path() / "b" / "deep" / "pic.svg", "<svg/>");
    write(dir.path() / "empty.txt", "");
    write(dir.path() / "we\"ird ?.bin", awkward_bytes());
  }
  qel::test::TempDir dir;
};

TEST_F(assets_embedder, ReadsEveryFileKeyedBySlashPathSorted) {
  auto files = read_front_end(dir.path());
  ASSERT_TRUE(files) << files.error();
  std::vector<std::string> keys;
  for (const auto& f : files.value()) keys.push_back(f.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"/assets/app.js", "/assets/style.css", "/b/deep/pic.svg", "/empty.txt",
                                            "/index.html", "/we\"ird ?.bin"}));
  EXPECT_EQ(files.value().back().bytes.size(), awkward_bytes().size());
}

TEST_F(assets_embedder, GeneratedTableHoldsEveryFileAsOneBrotliStreamAndThePageScriptHash) {
  auto source = generate_asset_source(dir.path());
  ASSERT_TRUE(source) << source.error();
  Generated g = parse(source.value());

  auto files = read_front_end(dir.path()).value();
  ASSERT_EQ(g.rows.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].key);
    EXPECT_EQ(g.rows[i].first, files[i].key);
    ASSERT_TRUE(g.arrays.count(g.rows[i].second));
    const std::string& stored = g.arrays[g.rows[i].second];
    auto served = decompress({g.rows[i].first, reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()});
    ASSERT_TRUE(served);
    EXPECT_EQ(*served, files[i].bytes);
  }
  // rows[1] is /assets/style.css in the sorted order, and its 5000 repeated bytes must store in
  // under 100.
  EXPECT_LT(g.arrays[g.rows[1].second].size(), 100u);  // the repetitive style sheet shrinks
  // SHA-256("abc") in base64, the served bytes of the page script.
  EXPECT_EQ(g.script_hashes, (std::vector<std::string>{"'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"}));
}

// Refused in turn: a missing folder, a module script naming an absent file, a script without type
// module, and no index.html at all.
TEST_F(assets_embedder, FolderWithoutAUsablePageScriptIsRefused) {
  EXPECT_FALSE(generate_asset_source(dir.path() / "missing"));

  write(dir.path() / "index.html", "<script type=\"module\" src=\"/assets/gone.js\"></script>");
  EXPECT_FALSE(generate_asset_source(dir.path()));

  write(dir.path() / "index.html", "<script src=\"/assets/app.js\"></script>");
  EXPECT_FALSE(generate_asset_source(dir.path()));

  fs::remove(dir.path() / "index.html");
  EXPECT_FALSE(generate_asset_source(dir.path()));
}

// Tags and attributes match in any case and with any quoting, and relative and dot segments
// resolve from the root. Inline module scripts and non-module scripts are skipped, while a
// misspelled tag, a preload link or another origin give nothing.
TEST(assets_page_script, FirstModuleScriptWithAnAddressOnTheOrigin) {
  struct Case {
    std::string_view html;
    std::optional<std::string> key;
  } cases[] = {
      {R"(<script type="module" crossorigin src="/assets/index-K7Nh2lZa.js"></script>)",
       "/assets/index-K7Nh2lZa.js"},
      {R"(<SCRIPT TYPE=Module SRC=assets/App.js>)", "/assets/App.js"},
      {R"(<script src="/a.js"></script><script type='module' src='./b/../c.js'>)", "/c.js"},
      {R"(<script type="module">import "/x.js"</script><script type="module" src="/d.js">)", "/d.js"},
      {R"(<link rel="modulepreload" href="/e.js"><scripts type="module" src="/f.js">)", std::nullopt},
      {R"(<script type="module" src="https://cdn.example/x.js"></script>)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(page_script_key(c.html), c.key) << c.html;
}

}  // namespace
