/*
 * Tests turning a request address into a Brotli-compressed asset row. It covers how the request
 * path is decoded, the fallbacks when a file is missing, the diagnostics for a miss, the media
 * type chosen and the origin of an address. Tables are built in memory from plain text. Some rows
 * are stored as invalid or truncated streams, to show that a row which fails to decompress counts
 * as absent.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/assets/asset_embedder.hpp"
#include "framework/assets/asset_resolver.hpp"

namespace {

using qel::framework::AssetRow;
using qel::framework::AssetTable;
using namespace qel::framework::assets;

constexpr std::string_view kPage = "<!DOCTYPE html><html lang=\"en\"><div id=\"app\"></div></html>";

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }
std::string text_of(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// A table of Brotli rows built from plain contents; rows marked raw keep their bytes as they are.
class Table {
 public:
  // Compresses the content and then stores it through the same path as a raw row.
  Table& add(std::string key, std::string_view content) {
    return add_raw(std::move(key), brotli_compress(bytes_of(content)).value());
  }
  Table& add_raw(std::string key, std::vector<std::uint8_t> stored) {
    // Each row keeps a raw pointer to its stored bytes, so every key and buffer is boxed in
    // unique_ptr to stay at its address when the vectors reallocate.
    keys_.push_back(std::make_unique<std::string>(std::move(key)));
    stored_.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(stored)));
    rows_.push_back({*keys_.back(), stored_.back()->data(), stored_.back()->size()});
    return *this;
  }
  AssetTable table() const { return {rows_, {}, {}}; }

 private:
  std::vector<std::unique_ptr<std::string>> keys_;
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> stored_;
  std::vector<AssetRow> rows_;
};

// Half of a compressed stream has no proper end, which decompression rejects.
std::vector<std::uint8_t> truncated(std::string_view content) {
  auto stored = brotli_compress(bytes_of(content)).value();
  stored.resize(stored.size() / 2);
  return stored;
}

class assets_resolver : public ::testing::Test {
 protected:
  assets_resolver() {
    front_end.add("/index.html", kPage)
        .add("/assets/index.a65325ee.css", "body{margin:0}")
        .add("/assets/index.a2e3ecef.js", "import './x.js';")
        .add("/guide.html", "guide page")
        .add_raw("/docs.html", bytes_of("not a Brotli stream"))
        .add("/docs/index.html", "docs index")
        .add_raw("/broken.js", truncated("console.log('never served')"))
        .add("/a b/\xC3\xBC.json", "{}")
        .add("/x\xEF\xBF\xBD.svg", "<svg/>");
  }

  // Every diagnostic line the resolver emits is collected in lines for the tests to count.
  std::optional<ServedAsset> get(std::string_view address) {
    return resolve(front_end.table(), address, [this](std::string_view line) { lines.emplace_back(line); });
  }

  Table front_end;
  std::vector<std::string> lines;
};

// Addresses may be absolute or bare paths. Query and fragment are dropped, and percent escapes
// decode in either letter case before the lookup.
TEST_F(assets_resolver, RequestsAnswerTheirFileOrThePageAfterTheFallbacks) {
  struct Case {
    std::string_view address, key;
    std::size_t diagnostics;
  } cases[] = {
      {"app://localhost/", "/index.html", 0},
      {"app://localhost", "/index.html", 0},
      {"app://localhost/index.html?lang=en#top", "/index.html", 0},
      {"/index.html#a?b", "/index.html", 0},
      {"app://localhost/assets/index.a65325ee.css", "/assets/index.a65325ee.css", 0},
      {"/assets/index.a2e3ecef.js", "/assets/index.a2e3ecef.js", 0},
      {"app://localhost/linkkit_json", "/index.html", 1},
      {"app://localhost/linkkit_json/?tab=2", "/index.html", 1},
      {"app://localhost/assets/x.js", "/index.html", 1},
      {"/guide", "/guide.html", 1},
      {"/guide/", "/guide.html", 1},
      // "/docs.html" does not decompress, so the next candidate answers.
      {"/docs", "/docs/index.html", 2},
      // The exact row is there but truncated: counts as absent.
      {"/broken.js", "/index.html", 1},
      {"/a%20b/%C3%BC.json", "/a b/\xC3\xBC.json", 0},
      {"/a%20b/%c3%bc.json", "/a b/\xC3\xBC.json", 0},
      {"/x%FF.svg", "/x\xEF\xBF\xBD.svg", 0},
  };
  // SCOPED_TRACE labels each failure with its address, and lines is cleared so each case counts
  // only its own diagnostics.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address));
    lines.clear();
    auto asset = get(c.address);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->key, c.key);
    EXPECT_EQ(lines.size(), c.diagnostics);
  }
  // Besides choosing the right key, the answer carries the decompressed contents.
  EXPECT_EQ(text_of(get("/")->bytes), kPage);
  EXPECT_EQ(text_of(get("/assets/index.a65325ee.css")->bytes), "body{margin:0}");
}

TEST_F(assets_resolver, DiagnosticNamesTheMissedFile) {
  ASSERT_TRUE(get("app://localhost/linkkit_json"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("/linkkit_json"), std::string::npos) << lines[0];
  // A diagnostic is a single line that holds no newline of its own.
  EXPECT_EQ(lines[0].find('\n'), std::string::npos);
}

TEST_F(assets_resolver, DefaultDiagnosticsGoToStandardErrorAndASinkThatThrowsCostsNothing) {
  testing::internal::CaptureStderr();
  auto asset = resolve(front_end.table(), "/linkkit_json");
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(asset);
  // Exactly one newline on stderr: the miss produces one diagnostic line.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("/linkkit_json"), std::string::npos);

  // A sink that throws must not stop the lookup: the page still answers.
  auto thrower = [](std::string_view) { throw std::runtime_error("sink down"); };
  auto page = resolve(front_end.table(), "/linkkit_json", thrower);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->key, "/index.html");
}

// There is no answer when neither the request nor /index.html can be served. That covers an empty
// table, a truncated page and an empty stored row.
TEST(assets_resolver_parts, NothingFoundGivesNothing) {
  Table no_page;
  no_page.add("/assets/app.js", "x");
  std::vector<std::string> lines;
  auto sink = [&](std::string_view line) { lines.emplace_back(line); };
  EXPECT_FALSE(resolve(no_page.table(), "/linkkit_json", sink));
  EXPECT_FALSE(resolve(no_page.table(), "/", sink));
  EXPECT_FALSE(resolve(AssetTable{}, "/", sink));

  Table broken_page;
  broken_page.add_raw("/index.html", truncated(kPage)).add_raw("/empty", {});
  EXPECT_FALSE(resolve(broken_page.table(), "/", sink));
  EXPECT_FALSE(resolve(broken_page.table(), "/empty", sink));
}

// One extra zero byte after a complete stream makes decompression fail, so the input must end
// exactly where the stream does.
TEST(assets_resolver_parts, BytesAfterTheEndOfTheStreamDoNotDecompress) {
  auto stored = brotli_compress(bytes_of(kPage)).value();
  ASSERT_TRUE(decompress({"/index.html", stored.data(), stored.size()}));
  stored.push_back(0);
  EXPECT_FALSE(decompress({"/index.html", stored.data(), stored.size()}));
}

// About 700,000 bytes of varied text, to check that long output comes back complete.
TEST(assets_resolver_parts, LargeFileDecompressesWhole) {
  std::string big;
  for (int i = 0; big.size() < 700'000; ++i)
    big += "function f" + std::to_string(i) + "(){return " + std::to_string(i * 7) + "}\n";
  auto stored = brotli_compress(bytes_of(big)).value();
  auto out = decompress({"/assets/index.js", stored.data(), stored.size()});
  ASSERT_TRUE(out);
  EXPECT_EQ(text_of(*out), big);
}

// An empty path, a bare origin and a root give index.html, and the leading slash and one trailing
// slash are dropped. %2F decodes to a slash, while broken escapes stay literal. Decoded bytes that
// are not valid UTF-8 become replacement characters, one per bad byte in the surrogate, overlong
// and too-large cases.
TEST(assets_resolver_parts, RequestPath) {
  struct Case {
    std::string_view address, path;
  } cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"app://localhost?x=1", "index.html"},
      {"app://localhost/#/home", "index.html"},
      {"/assets/", "assets"},
      {"/a//", "a/"},  // one trailing "/" only
      {"/a%2Fb", "a/b"},
      {"/100%", "100%"},
      {"/%zz%4", "%zz%4"},
      {"/%E4%B8%AD%E6%96%87", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"/%E2%82", "\xEF\xBF\xBD"},                                            // truncated sequence: one U+FFFD
      {"/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                 // surrogate
      {"/%C0%AFx", "\xEF\xBF\xBD\xEF\xBF\xBDx"},                              // overlong
      {"/%F4%90%80%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(request_path(c.address), c.path) << c.address;
}

// Extension matching ignores letter case, as /logo.SVG shows. An unknown extension with binary
// content falls to application/octet-stream.
TEST(assets_resolver_parts, MediaTypes) {
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
  struct Case {
    std::string_view key;
    std::vector<std::uint8_t> content;
    std::string_view type;
  } cases[] = {
      {"/index.html", bytes_of(kPage), "text/html"},
      {"/assets/index.a2e3ecef.js", bytes_of("let a"), "text/javascript"},
      {"/assets/index.a65325ee.css", bytes_of("a{}"), "text/css"},
      {"/logo.SVG", bytes_of("<svg/>"), "image/svg+xml"},
      {"/manifest.json", bytes_of("{}"), "application/json"},
      {"/icons/32x32.png", png, "image/png"},
      // No extension: the content decides.
      {"/page", bytes_of("\n  <!doctype HTML><p>"), "text/html"},
      {"/picture", bytes_of("<?xml version=\"1.0\"?><svg/>"), "image/svg+xml"},
      {"/image", png, "image/png"},
      {"/README", bytes_of("plain words\n"), "text/plain"},
      {"/blob.xyz", {0, 1, 2, 0xFF}, "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(media_type(c.key, c.content), c.type) << c.key;
}

TEST_F(assets_resolver, AnswerCarriesTheMediaTypeOfTheRowThatAnswered) {
  // /linkkit_json is answered by /index.html, so the type follows the row that answered, not the
  // name requested.
  EXPECT_EQ(get("/linkkit_json")->mime, "text/html");
  EXPECT_EQ(get("/assets/index.a2e3ecef.js")->mime, "text/javascript");
  EXPECT_EQ(get("/assets/index.a65325ee.css")->mime, "text/css");
  EXPECT_EQ(get("/x%FF.svg")->mime, "image/svg+xml");
}

// The origin is the scheme and authority, port included. A bare path has none, even one containing
// ://.
TEST(assets_resolver_parts, OriginOfAnAddress) {
  EXPECT_EQ(origin_of("app://localhost/index.html"), "app://localhost");
  EXPECT_EQ(origin_of("app://localhost"), "app://localhost");
  EXPECT_EQ(origin_of("app://localhost?x#y"), "app://localhost");
  EXPECT_EQ(origin_of("http://localhost:1420/linkkit_json"), "http://localhost:1420");
  EXPECT_EQ(origin_of("/index.html"), "");
  EXPECT_EQ(origin_of("/a://b"), "");
}

}  // namespace
