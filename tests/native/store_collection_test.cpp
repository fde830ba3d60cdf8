#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/store/store_collection.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qel::framework::store::StoreCollection;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Every file below `root`, as relative generic paths, to show what an
// operation left on disk.
std::vector<std::string> files_under(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) out.push_back(fs::relative(e.path(), root).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The configuration folder is root/config, so a path that escapes it has a
// real file to damage: root/outside.json.
class StoreCollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::path(::testing::TempDir()) / "qel-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    folder_ = root_ / "config";
    fs::create_directories(folder_);
    write_text(root_ / "outside.json", R"({"keep":1})");
  }
  void TearDown() override { fs::remove_all(root_); }

  json file_json(const std::string& rel) { return json::parse(read_text(folder_ / rel)); }

  fs::path root_;
  fs::path folder_;
  std::optional<StoreCollection> store_;
  // A fresh collection, as after a restart of the program.
  StoreCollection& make() { return store_.emplace(folder_); }
};

TEST_F(StoreCollectionTest, RequestsTakeEffectInTheOrderIssued) {
  StoreCollection& s = make();
  EXPECT_EQ(s.get("profile.json", "user").value(), nullptr);  // no file yet: empty document

  ASSERT_TRUE(s.set("profile.json", "user", json::array({"a"})));
  EXPECT_EQ(s.get("profile.json", "user").value(), json::array({"a"}));
  EXPECT_FALSE(fs::exists(folder_ / "profile.json")) << "set alone writes nothing";

  ASSERT_TRUE(s.set("profile.json", "cur_project_name", "a"));
  ASSERT_TRUE(s.save("profile.json"));
  ASSERT_TRUE(s.set("profile.json", "user", json::array({"a", "b"})));
  EXPECT_EQ(file_json("profile.json"), (json{{"user", {"a"}}, {"cur_project_name", "a"}}));
  ASSERT_TRUE(s.save("profile.json"));
  EXPECT_EQ(file_json("profile.json"), (json{{"user", {"a", "b"}}, {"cur_project_name", "a"}}));

  // clear empties the memory only; the next save writes the empty document.
  ASSERT_TRUE(s.clear("profile.json"));
  EXPECT_EQ(s.get("profile.json", "user").value(), nullptr);
  EXPECT_EQ(file_json("profile.json")["user"], json::array({"a", "b"}));
  ASSERT_TRUE(s.save("profile.json"));
  EXPECT_EQ(read_text(folder_ / "profile.json"), "{}");
}

TEST_F(StoreCollectionTest, SaveWritesTheFileForm) {
  StoreCollection& s = make();
  ASSERT_TRUE(s.set("user/p.json", "key", {{"ps", "秘密"}, {"dn", "d"}, {"pk", 7}}));
  ASSERT_TRUE(s.set("user/p.json", "things", json::array({{{"name", 1.1}, {"dataValue", 2.0}}})));
  ASSERT_TRUE(s.save("user/p.json"));
  EXPECT_EQ(read_text(folder_ / "user/p.json"),
            R"({"key":{"dn":"d","pk":7,"ps":"秘密"},"things":[{"dataValue":2,"name":1.1}]})");
}

TEST_F(StoreCollectionTest, ReadsOnFirstUseAndKeepsTheDocument) {
  write_text(folder_ / "user/p.json", R"({"mcu_version":"1.0","n":1})");
  StoreCollection& s = make();
  EXPECT_EQ(s.get("user/p.json", "mcu_version").value(), "1.0");
  write_text(folder_ / "user/p.json", R"({"mcu_version":"changed on disk"})");
  EXPECT_EQ(s.get("user/p.json", "mcu_version").value(), "1.0");
  // Equivalent spellings address the same document.
  EXPECT_EQ(s.get("user/./p.json", "n").value(), 1);
  EXPECT_EQ(s.get("user//p.json", "n").value(), 1);
}

TEST_F(StoreCollectionTest, FilesThatAreNotAnObjectReadAsEmptyAndAreLeftAlone) {
  const std::pair<const char*, const char*> cases[] = {
      {"corrupt", R"({"a":1,)"}, {"empty", ""},          {"array", "[1,2]"},
      {"text", R"("a")"},         {"null", "null"},       {"number too large", R"({"a":1e400})"},
      {"invalid UTF-8", "{\"a\":\"\xFF\"}"},
  };
  for (const auto& [what, text] : cases) {
    write_text(folder_ / "bad.json", text);
    StoreCollection& s = make();
    const auto got = s.get("bad.json", "a");
    ASSERT_TRUE(got) << what;
    EXPECT_EQ(got.value(), nullptr) << what;
    EXPECT_TRUE(s.save_all()) << what;
    EXPECT_EQ(read_text(folder_ / "bad.json"), text) << what << ": reading or exit must not rewrite it";
    ASSERT_TRUE(s.set("bad.json", "a", 1));
    ASSERT_TRUE(s.save("bad.json")) << what;
    EXPECT_EQ(read_text(folder_ / "bad.json"), R"({"a":1})") << what;
  }
  fs::create_directories(folder_ / "dir.json");
  StoreCollection& s = make();
  EXPECT_EQ(s.get("dir.json", "a").value(), nullptr);
}

TEST_F(StoreCollectionTest, SaveAllWritesChangedDocumentsBack) {
  write_text(folder_ / "untouched.json", R"({ "a" : 1 })");
  StoreCollection& s = make();
  ASSERT_TRUE(s.set("user/unsaved.json", "a", 1));
  ASSERT_TRUE(s.set("saved.json", "a", 1));
  ASSERT_TRUE(s.save("saved.json"));
  ASSERT_TRUE(s.set("saved.json", "b", 2));
  EXPECT_EQ(s.get("untouched.json", "a").value(), 1);
  EXPECT_EQ(s.get("never-existed.json", "a").value(), nullptr);

  ASSERT_TRUE(s.save_all());
  EXPECT_EQ(read_text(folder_ / "user/unsaved.json"), R"({"a":1})");
  EXPECT_EQ(read_text(folder_ / "saved.json"), R"({"a":1,"b":2})");
  EXPECT_EQ(read_text(folder_ / "untouched.json"), R"({ "a" : 1 })");
  EXPECT_FALSE(fs::exists(folder_ / "never-existed.json"));
}

TEST_F(StoreCollectionTest, RenamedAndRemovedFilesDoNotComeBack) {
  StoreCollection& s = make();
  for (const char* p : {"user/old.json", "user/gone.json", "user/new.json"}) {
    ASSERT_TRUE(s.set(p, "description", p));
    ASSERT_TRUE(s.save(p));
  }
  ASSERT_TRUE(s.set("user/old.json", "unsaved", true));
  ASSERT_TRUE(s.set("user/gone.json", "unsaved", true));

  // The target was open with other content: it must be read afresh.
  ASSERT_TRUE(s.rename("user/old.json", "user/new.json"));
  EXPECT_EQ(s.get("user/new.json", "description").value(), "user/old.json");
  ASSERT_TRUE(s.clear("user/old.json"));  // what the page does after a rename
  EXPECT_EQ(s.get("user/old.json", "description").value(), nullptr);

  ASSERT_TRUE(s.remove("user/gone.json"));
  EXPECT_FALSE(fs::exists(folder_ / "user/gone.json"));

  ASSERT_TRUE(s.save_all());
  EXPECT_EQ(files_under(folder_), std::vector<std::string>{"user/new.json"});
  EXPECT_EQ(file_json("user/new.json"), (json{{"description", "user/old.json"}}));

  // A later use starts from the file on disk, not from the forgotten document.
  write_text(folder_ / "user/gone.json", R"({"from":"disk"})");
  EXPECT_EQ(s.get("user/gone.json", "from").value(), "disk");
  EXPECT_EQ(s.get("user/gone.json", "unsaved").value(), nullptr);

  // Saving a path again brings it back, also for the exit.
  ASSERT_TRUE(s.set("user/old.json", "description", "again"));
  ASSERT_TRUE(s.save("user/old.json"));
  ASSERT_TRUE(s.set("user/old.json", "later", 1));
  ASSERT_TRUE(s.save_all());
  EXPECT_EQ(file_json("user/old.json"), (json{{"description", "again"}, {"later", 1}}));
}

TEST_F(StoreCollectionTest, FailedOrTrivialFileOperations) {
  StoreCollection& s = make();
  // Removing a file that was never saved fails, yet the exit must not create it.
  ASSERT_TRUE(s.set("user/only-in-memory.json", "a", 1));
  EXPECT_FALSE(s.remove("user/only-in-memory.json"));
  ASSERT_TRUE(s.set("user/only-in-memory.json", "b", 2));  // only a save brings a path back
  ASSERT_TRUE(s.save_all());
  EXPECT_FALSE(fs::exists(folder_ / "user/only-in-memory.json"));

  // A failed rename changes nothing: the document stays and is written at exit.
  ASSERT_TRUE(s.set("a.json", "a", 1));
  const auto failed = s.rename("a.json", "b.json");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("a.json"), std::string::npos);
  EXPECT_EQ(s.get("a.json", "a").value(), 1);

  // Renaming onto itself keeps the document.
  ASSERT_TRUE(s.save("a.json"));
  ASSERT_TRUE(s.set("a.json", "b", 2));
  ASSERT_TRUE(s.rename("a.json", "./a.json"));
  ASSERT_TRUE(s.save_all());
  EXPECT_EQ(file_json("a.json"), (json{{"a", 1}, {"b", 2}}));

  // Folders are not files.
  fs::create_directories(folder_ / "user/sub");
  EXPECT_FALSE(s.remove("user/sub"));
  EXPECT_FALSE(s.rename("user", "user2"));
  EXPECT_TRUE(fs::exists(folder_ / "user/sub"));
}

TEST_F(StoreCollectionTest, PathsThatCouldLeaveTheFolderAreRefusedAndTouchNothing) {
  const std::string refused[] = {"",          "/abs.json",   "/",           "..",      "../outside.json",
                                 "user/../../outside.json",  "user/..",     "a/../b.json", "..\\outside.json",
                                 "user/",     ".",           std::string("a\0b", 3)};
  const std::string outside = read_text(root_ / "outside.json");
  for (const std::string& bad : refused) {
    StoreCollection& s = make();
    const std::string why = "path \"" + bad + "\"";
    std::vector<qel::framework::Status> results = {
        s.set(bad, "k", 1), s.clear(bad), s.save(bad), s.remove(bad), s.rename(bad, "ok.json"), s.rename("ok.json", bad)};
    const auto got = s.get(bad, "k");
    ASSERT_FALSE(got) << why;
    EXPECT_NE(got.error().find("refused"), std::string::npos) << why << ": " << got.error();
    for (const auto& r : results) {
      ASSERT_FALSE(r) << why;
      EXPECT_NE(r.error().find("refused"), std::string::npos) << why << ": " << r.error();
    }
    EXPECT_TRUE(s.save_all()) << why;
    EXPECT_TRUE(fs::is_empty(folder_)) << why;
    EXPECT_EQ(read_text(root_ / "outside.json"), outside) << why;
    EXPECT_EQ(files_under(root_), std::vector<std::string>{"outside.json"}) << why;
  }
}

TEST_F(StoreCollectionTest, SaveReplacesTheFileAtomically) {
  write_text(folder_ / "user/p.json", R"({"old":1})");
  fs::create_hard_link(folder_ / "user/p.json", root_ / "old-link");
  StoreCollection& s = make();
  ASSERT_TRUE(s.set("user/p.json", "new", 1));
  ASSERT_TRUE(s.save("user/p.json"));
  ASSERT_TRUE(s.save("user/deeper/q.json"));  // missing folders are made

  // The old file was replaced, not rewritten in place: a link to it still
  // holds the old content. Nothing is left beside the files.
  EXPECT_EQ(read_text(root_ / "old-link"), R"({"old":1})");
  EXPECT_EQ(read_text(folder_ / "user/p.json"), R"({"new":1,"old":1})");
  EXPECT_EQ(files_under(folder_), (std::vector<std::string>{"user/deeper/q.json", "user/p.json"}));
  EXPECT_EQ((fs::status(folder_ / "user/p.json").permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);

  // A save that cannot replace its target fails and leaves no temporary file.
  fs::create_directories(folder_ / "user/dir.json/inner");
  const auto failed = s.save("user/dir.json");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("dir.json"), std::string::npos);
  EXPECT_EQ(files_under(folder_), (std::vector<std::string>{"user/deeper/q.json", "user/p.json"}));
}

}  // namespace
