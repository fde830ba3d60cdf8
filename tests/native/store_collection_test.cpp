/*
 * Tests StoreCollection, which keeps JSON documents under one configuration folder, together with
 * the document_file helpers it uses. A document is read from disk on first use and then kept; set,
 * clear and get change only memory, while save, save_all, rename, remove and copy touch files. The
 * fixture makes a fresh root holding a config folder and a sibling outside.json, so escaping paths
 * have something real to damage. make() rebuilds the collection as after a restart and collects
 * its notices. Other tests cover atomic replacement, kept copies of unreadable files, and removal
 * of old temporary files.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/store/document_file.hpp"
#include "framework/store/store_collection.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qel::framework::store::StoreCollection;
namespace store = qel::framework::store;

// Reads the whole file in binary, byte for byte. A missing file gives an empty string because the
// stream fails at once.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes the parent folders first. The temporary ofstream flushes and closes at the end of the
// statement.
void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// As a file left long ago: the clean-up takes only temporary files of some age.
void age(const fs::path& p) {
  // Sets the modification time one minute beyond kLeftoverAge into the past, so the clean-up's age
  // check counts the file as old enough.
  fs::last_write_time(p, fs::file_time_type::clock::now() - store::kLeftoverAge - std::chrono::minutes(1));
}

// Every file below `root`, as relative generic paths, to show what an
// operation left on disk.
std::vector<std::string> files_under(const fs::path& root) {
  // Directory entries are skipped, so an empty folder left behind does not show. The iterator does
  // not follow directory links, and is_directory follows the link, so a linked folder is neither
  // listed nor entered. The list is sorted so it can be compared with a literal list.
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
  // mkdtemp fills in the XXXXXX in place, so the template string becomes the unique folder's path.
  void SetUp() override {
    std::string tmpl = (fs::path(::testing::TempDir()) / "qel-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    folder_ = root_ / "config";
    fs::create_directories(folder_);
    write_text(root_ / "outside.json", R"({"keep":1})");
  }
  // Removes the whole root, including outside.json and any kept copies.
  void TearDown() override { fs::remove_all(root_); }

  json file_json(const std::string& rel) { return json::parse(read_text(folder_ / rel)); }

  fs::path root_;
  fs::path folder_;
  // An optional, so make() can build a new collection in place; emplace destroys the previous one
  // first.
  std::optional<StoreCollection> store_;
  // A fresh collection, as after a restart of the program; its notices go to notices_.
  StoreCollection& make() {
    // A reference from an earlier make() dangles after this emplace, so each test uses an older
    // collection only before its next make().
    StoreCollection& s = store_.emplace(folder_);
    s.on_notice([this](const std::string& line) { notices_.push_back(line); });
    return s;
  }
  std::vector<std::string> notices_;
};

// Each call sees the effect of the ones before it. get on a path with no file returns null rather
// than failing.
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
  // An emptied document is written as {} and the file is not deleted.
  EXPECT_EQ(read_text(folder_ / "profile.json"), "{}");
}

// save writes compact JSON with keys in sorted order, non-ASCII text as raw UTF-8, and the
// whole-valued float 2.0 as 2.
TEST_F(StoreCollectionTest, SaveWritesTheFileForm) {
  StoreCollection& s = make();
  ASSERT_TRUE(s.set("user/p.json", "key", {{"ps", "秘密"}, {"dn", "d"}, {"pk", 7}}));
  ASSERT_TRUE(s.set("user/p.json", "things", json::array({{{"name", 1.1}, {"dataValue", 2.0}}})));
  ASSERT_TRUE(s.save("user/p.json"));
  EXPECT_EQ(read_text(folder_ / "user/p.json"),
            R"({"key":{"dn":"d","pk":7,"ps":"秘密"},"things":[{"dataValue":2,"name":1.1}]})");
}

// After the first get the document lives in memory, so later changes on disk are not seen. Paths
// are normalised, so ./ and a doubled slash name the same document.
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

// Anything that does not parse to a JSON object reads as an empty document, including a number
// beyond double range and invalid UTF-8. save_all leaves the file's bytes alone while nothing was
// set; only an explicit set and save replace them.
TEST_F(StoreCollectionTest, FilesThatAreNotAnObjectReadAsEmptyAndAreLeftAlone) {
  const std::pair<const char*, const char*> cases[] = {
      {"corrupt", R"({"a":1,)"},
      {"empty", ""},
      {"array", "[1,2]"},
      {"text", R"("a")"},
      {"null", "null"},
      {"number too large", R"({"a":1e400})"},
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
  // A folder at the document's path also reads as empty instead of failing.
  fs::create_directories(folder_ / "dir.json");
  StoreCollection& s = make();
  EXPECT_EQ(s.get("dir.json", "a").value(), nullptr);
}

// save_all writes every document set since its last save, whether or not it was ever saved. It
// skips documents that were only read or never found, so the hand-spaced file keeps its spacing
// and no empty file appears.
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

// After the rename, new.json is read from the moved file and its earlier in-memory copy is
// dropped. The unsaved changes to old.json and gone.json are not written at exit.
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

// A failed remove still marks the path as not to be written at exit, and a later set does not undo
// that; only save does.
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
  // ./a.json normalises to a.json, so the rename keeps the same document, and its unsaved b is
  // still written at exit.
  ASSERT_TRUE(s.rename("a.json", "./a.json"));
  ASSERT_TRUE(s.save_all());
  EXPECT_EQ(file_json("a.json"), (json{{"a", 1}, {"b", 2}}));

  // Folders are not files.
  fs::create_directories(folder_ / "user/sub");
  // remove and rename refuse a folder and leave it in place.
  EXPECT_FALSE(s.remove("user/sub"));
  EXPECT_FALSE(s.rename("user", "user2"));
  EXPECT_TRUE(fs::exists(folder_ / "user/sub"));
}

// Every operation, on either side of rename and copy, rejects these paths with an error containing
// "refused". The list covers empty, absolute, any dot or .. segment even one that stays inside, a
// backslash, a trailing slash and an embedded NUL. Nothing is created inside or outside the
// folder, and save_all still succeeds.
TEST_F(StoreCollectionTest, PathsThatCouldLeaveTheFolderAreRefusedAndTouchNothing) {
  const std::string refused[] = {"",
                                 "/abs.json",
                                 "/",
                                 "..",
                                 "../outside.json",
                                 "user/../../outside.json",
                                 "user/..",
                                 "a/../b.json",
                                 "..\\outside.json",
                                 "user/",
                                 ".",
                                 std::string("a\0b", 3)};
  const std::string outside = read_text(root_ / "outside.json");
  for (const std::string& bad : refused) {
    StoreCollection& s = make();
    const std::string why = "path \"" + bad + "\"";
    std::vector<qel::framework::Status> results = {s.set(bad, "k", 1),
                                                   s.clear(bad),
                                                   s.save(bad),
                                                   s.remove(bad),
                                                   s.rename(bad, "ok.json"),
                                                   s.rename("ok.json", bad),
                                                   s.copy(bad, "ok.json"),
                                                   s.copy("ok.json", bad)};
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

// The hard link keeps the old bytes, so save must have written a new file and renamed it over the
// path. The saved file is owner read-write only, and saving a path that was never set still writes
// it and creates the missing folders.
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

// A file name of 244 to 255 bytes once failed: the temporary file beside it was 12 bytes
// longer. Every name the file system takes must save, ASCII or not.
TEST_F(StoreCollectionTest, EveryFileNameUpTo255BytesSavesAndReadsBack) {
  // Each length from 240 to 255 bytes is built from ASCII units or three-byte characters, then
  // padded with x to the exact size.
  for (std::size_t bytes = 240; bytes <= 255; ++bytes) {
    for (const std::string unit : {"n", "灯"}) {
      std::string name;
      while (name.size() + unit.size() + 5 <= bytes) name += unit;
      name += std::string(bytes - 5 - name.size(), 'x') + ".json";
      ASSERT_EQ(name.size(), bytes);
      const std::string path = "user/" + name;
      const std::string why = std::to_string(bytes) + " bytes of " + unit;
      {
        StoreCollection& s = make();
        ASSERT_TRUE(s.set(path, "description", {{"name", name}}));
        const auto saved = s.save(path);
        ASSERT_TRUE(saved) << why << ": " << saved.error();
        ASSERT_TRUE(s.set(path, "later", 1));
        ASSERT_TRUE(s.save_all()) << why;
      }
      StoreCollection& again = make();
      EXPECT_EQ(again.get(path, "description").value(), (json{{"name", name}})) << why;
      EXPECT_EQ(again.get(path, "later").value(), 1) << why;
      // Only the document remains, so no temporary file was left beside it.
      EXPECT_EQ(files_under(folder_), std::vector<std::string>{path}) << why << ": something was left beside it";
      fs::remove(folder_ / path);
    }
  }
}

// Two shapes are accepted, each with exactly six letters or digits after the marker: the fixed
// .qel-tmp- prefix, or a dot, a name ending in .json and .tmp-. A missing leading dot, a wrong
// length or character, a name that is only .json, a name not ending in .json, and a kept copy are
// rejected.
TEST_F(StoreCollectionTest, TemporaryNamesAreShortAndRecognised) {
  const std::pair<const char*, bool> names[] = {
      {".qel-tmp-a1B2c3", true},
      {".profile.json.tmp-Ab12Cd", true},
      {".a.json.tmp-ZZZZZZ", true},
      {".qel-tmp-a1B2c", false},
      {".qel-tmp-a1B2c3d", false},
      {".qel-tmp-a1B2c!", false},
      {"profile.json.tmp-Ab12Cd", false},
      {"..tmp-Ab12Cd", false},
      {".a.json.tmp-Ab12C", false},
      {"profile.json", false},
      {"p.json.unreadable-20261216T101500Z", false},
      // Not the store's: only a document's name ends in ".json".
      {".notes.tmp-abc123", false},
      {".a.tmp-ZZZZZZ", false},
      {"..json.tmp-Ab12Cd", false},
  };
  for (const auto& [name, temporary] : names) EXPECT_EQ(store::is_temporary_name(name), temporary) << name;
}

// When a save replaces a file that did not read as an object, the old bytes are first kept in a
// sibling named with .unreadable- and a UTC stamp, and one notice names that copy. A second save
// in the same run finds the file is the store's own and keeps nothing more. After a restart the
// file reads fine, so again nothing is kept.
TEST_F(StoreCollectionTest, AnUnreadableFileIsKeptBesideItBeforeASaveReplacesIt) {
  const std::pair<const char*, std::string> cases[] = {
      {"truncated", R"({"cur_project_name":"lamp","user":["test@115200","la)"},
      {"not JSON", "hello"},
      {"empty", ""},
      {"an array", R"([{"description":{"name":"lamp@9600@linkkit@json"}},{"key":{"pk":"a"}}])"},
      {"text", R"("profile")"},
  };
  // The stamp is eight digits, T, six digits and Z; an optional -N suffix is also allowed.
  const std::regex kept_pattern(R"(profile\.json\.unreadable-\d{8}T\d{6}Z(-\d+)?)");
  for (const auto& [what, bytes] : cases) {
    fs::remove_all(folder_);
    write_text(folder_ / "profile.json", bytes);
    notices_.clear();
    StoreCollection& s = make();
    EXPECT_EQ(s.get("profile.json", "user").value(), nullptr) << what;  // reads as a first run
    ASSERT_TRUE(s.set("profile.json", "user", json::array({"test@115200", "desk"})));
    ASSERT_TRUE(s.save("profile.json")) << what;
    ASSERT_TRUE(s.set("profile.json", "cur_project_name", "desk"));
    ASSERT_TRUE(s.save("profile.json")) << what;  // the file is the store's own now: no second copy
    ASSERT_TRUE(s.save_all());

    const auto files = files_under(folder_);
    ASSERT_EQ(files.size(), 2u) << what;
    EXPECT_EQ(files[0], "profile.json") << what;
    EXPECT_TRUE(std::regex_match(files[1], kept_pattern)) << what << ": " << files[1];
    EXPECT_EQ(read_text(folder_ / files[1]), bytes) << what << ": the kept copy holds the old bytes";
    EXPECT_EQ(file_json("profile.json"), (json{{"user", {"test@115200", "desk"}}, {"cur_project_name", "desk"}}));
    ASSERT_EQ(notices_.size(), 1u) << what;
    EXPECT_NE(notices_[0].find(files[1]), std::string::npos) << notices_[0];

    // After a restart the file reads as the store wrote it; the next replacement keeps nothing.
    StoreCollection& later = make();
    ASSERT_TRUE(later.set("profile.json", "user", json::array({"desk"})));
    ASSERT_TRUE(later.save("profile.json"));
    EXPECT_EQ(files_under(folder_).size(), 2u) << what;
  }
}

TEST_F(StoreCollectionTest, EveryReplacementOfAnUnreadableFileKeepsItsOwnCopy) {
  // A project file opened after another project, then saved; also one cleared without being
  // read, and again after the file was damaged once more.
  const std::string array = R"([{"name":"lamp@9600@linkkit@json"},{"things":[1,2,3]}])";
  // Every replacement of a damaged file keeps its own copy: once for the array, and once for the
  // damage made after a restart, whose write comes from save_all. desk.json is cleared without
  // being read, yet its damaged bytes are still kept before the save writes {}.
  write_text(folder_ / "user/lamp.json", array);
  StoreCollection& s = make();
  EXPECT_EQ(s.get("user/lamp.json", "description").value(), nullptr);
  ASSERT_TRUE(s.set("user/lamp.json", "key", {{"pk", "a"}}));
  ASSERT_TRUE(s.save("user/lamp.json"));

  write_text(folder_ / "user/desk.json", "{broken");
  ASSERT_TRUE(s.clear("user/desk.json"));
  ASSERT_TRUE(s.save("user/desk.json"));

  StoreCollection& again = make();
  // The file is damaged after the new collection is made but before its first read, so this run
  // sees the new damage.
  write_text(folder_ / "user/lamp.json", "{broken again");
  EXPECT_EQ(again.get("user/lamp.json", "key").value(), nullptr);
  ASSERT_TRUE(again.set("user/lamp.json", "key", {{"pk", "b"}}));
  ASSERT_TRUE(again.save_all());  // the exit's write keeps it too

  std::vector<std::string> lamp_copies;
  std::string desk_copy;
  for (const auto& f : files_under(folder_)) {
    if (f.starts_with("user/lamp.json.unreadable-")) lamp_copies.push_back(read_text(folder_ / f));
    if (f.starts_with("user/desk.json.unreadable-")) desk_copy = read_text(folder_ / f);
  }
  // Sorted because the order in which the two copies are listed depends on their stamped names.
  std::sort(lamp_copies.begin(), lamp_copies.end());
  EXPECT_EQ(lamp_copies, (std::vector<std::string>{array, "{broken again"}));
  EXPECT_EQ(desk_copy, "{broken");
  EXPECT_EQ(file_json("user/lamp.json"), (json{{"key", {{"pk", "b"}}}}));
  EXPECT_EQ(read_text(folder_ / "user/desk.json"), "{}");
}

// kept_copy_stem appends .unreadable- and a stamp. For a long name it first shortens the name,
// cutting only between whole UTF-8 characters, so the result stays within 255 bytes.
TEST_F(StoreCollectionTest, KeptCopiesOfLongNamesStayWithin255Bytes) {
  const auto when =
      std::chrono::system_clock::time_point{} + std::chrono::seconds{1797416100};  // 2026-12-16 10:15:00 UTC
  EXPECT_EQ(store::kept_copy_stem("profile.json", when), "profile.json.unreadable-20261216T101500Z");
  std::string name;
  while (name.size() < 250) name += "灯";
  name = name.substr(0, 249) + ".json";  // 255 bytes, the last character cut in the middle
  const std::string kept = store::kept_copy_stem(name, when);
  EXPECT_LE(kept.size(), 255u);
  EXPECT_TRUE(kept.ends_with(".unreadable-20261216T101500Z"));
  const std::string stem = kept.substr(0, kept.size() - std::string(".unreadable-20261216T101500Z").size());
  // Every character here is three bytes, so a stem length divisible by 3 means the shortened name
  // ends on a character boundary.
  EXPECT_EQ(stem.size() % 3, 0u) << "a character was split";
  EXPECT_TRUE(name.starts_with(stem));

  // The same shortening in a real save: the kept copy is found under whatever name it got and
  // still holds the old bytes.
  write_text(folder_ / "user" / name, "not json");
  StoreCollection& s = make();
  ASSERT_TRUE(s.set("user/" + name, "a", 1));
  const auto saved = s.save("user/" + name);
  ASSERT_TRUE(saved) << saved.error();
  const auto files = files_under(folder_);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(read_text(folder_ / (files[0] == "user/" + name ? files[1] : files[0])), "not json");
}

// The first save into user/ removes old temporary files of either shape, but only in that folder.
// Other shapes, a file whose lock is held, and one younger than kLeftoverAge all stay, and each
// removal gives one notice mentioning leftover.
TEST_F(StoreCollectionTest, TheFirstWriteIntoAFolderRemovesLeftoverTemporaryFiles) {
  const std::vector<std::string> leftovers = {"user/.qel-tmp-a1B2c3",
                                              "user/.lamp@9600@linkkit@json.json.tmp-Zz9Yy8"};
  const std::vector<std::string> others = {"user/.qel-tmp-toolong", "user/lamp.json.tmp-Zz9Yy8", "user/notes.txt",
                                           "user/.notes.tmp-abc123",
                                           ".qel-tmp-q1W2e3"};  // the last one is in another folder
  for (const auto& f : leftovers) write_text(folder_ / f, R"({"half":)");
  for (const auto& f : others) write_text(folder_ / f, "keep");
  for (const auto& f : leftovers) age(folder_ / f);
  for (const auto& f : others) age(folder_ / f);
  // A save in progress elsewhere holds its file locked, and a fresh one has not locked it yet.
  write_text(folder_ / "user/.qel-tmp-Busy12", "");
  age(folder_ / "user/.qel-tmp-Busy12");
  write_text(folder_ / "user/.qel-tmp-Fresh1", "");
  // An exclusive flock on this file stands in for a save in progress; the clean-up must leave a
  // file whose lock is held.
  const int busy = ::open((folder_ / "user/.qel-tmp-Busy12").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);

  StoreCollection& s = make();
  ASSERT_TRUE(s.set("user/p.json", "a", 1));
  ASSERT_TRUE(s.save("user/p.json"));
  ::close(busy);

  std::vector<std::string> want = others;
  want.push_back("user/.qel-tmp-Busy12");
  want.push_back("user/.qel-tmp-Fresh1");
  want.push_back("user/p.json");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(files_under(folder_), want);
  ASSERT_EQ(notices_.size(), 2u);
  for (const auto& line : notices_) EXPECT_NE(line.find("leftover"), std::string::npos) << line;

  // Only the first write looks: a later leftover waits for the next run.
  write_text(folder_ / "user/.qel-tmp-Later1", "");
  age(folder_ / "user/.qel-tmp-Later1");
  ASSERT_TRUE(s.save("user/p.json"));
  EXPECT_TRUE(fs::exists(folder_ / "user/.qel-tmp-Later1"));
  StoreCollection& next = make();
  ASSERT_TRUE(next.save("user/p.json"));
  EXPECT_FALSE(fs::exists(folder_ / "user/.qel-tmp-Later1"));
  EXPECT_FALSE(fs::exists(folder_ / "user/.qel-tmp-Busy12")) << "its lock is gone";
  EXPECT_TRUE(fs::exists(folder_ / "user/.qel-tmp-Fresh1")) << "still too young";
}

// A save's temporary file is unlocked for a moment after its creation: another collection's
// clean-up (as in a second app process) must not take it then.
TEST_F(StoreCollectionTest, ASaveBetweenItsTemporaryFileAndItsLockKeepsItsFile) {
  std::promise<fs::path> made;
  std::promise<void> go_on;
  std::shared_future<void> resume = go_on.get_future().share();
  std::atomic<bool> first{true};
  // The hook runs after a save creates its temporary file. On the first call only, it publishes
  // the path and blocks that save until go_on is set, holding open the gap before the lock.
  store::set_temporary_made_hook([&](const fs::path& temp) {
    if (!first.exchange(false)) return;
    made.set_value(temp);
    resume.wait();
  });
  StoreCollection& a = make();
  ASSERT_TRUE(a.set("user/a.json", "n", 1));
  // The save runs on another thread because it blocks inside the hook.
  std::future<qel::framework::Status> saved = std::async(std::launch::async, [&] { return a.save("user/a.json"); });
  const fs::path temp = made.get_future().get();

  StoreCollection other(folder_);  // its first write in user/ looks for leftovers
  ASSERT_TRUE(other.set("user/b.json", "n", 2));
  const auto other_saved = other.save("user/b.json");
  // Checked before releasing the first save, while its temporary file is still unlocked.
  const bool kept = fs::exists(temp);
  go_on.set_value();
  const auto result = saved.get();
  // Cleared before the asserts, because a failing ASSERT returns at once and would leave the hook
  // set for later tests.
  store::set_temporary_made_hook(nullptr);

  ASSERT_TRUE(other_saved);
  EXPECT_TRUE(kept) << temp << " was removed";
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(file_json("user/a.json"), (json{{"n", 1}}));
  EXPECT_EQ(files_under(folder_), (std::vector<std::string>{"user/a.json", "user/b.json"}));
}

// The configuration folder may itself be a link; a link inside it leads elsewhere, where
// the clean-up has nothing to take. Saves through such a link still work.
TEST_F(StoreCollectionTest, TheCleanUpFollowsNoLinkInsideTheFolder) {
  const std::vector<std::string> elsewhere = {"elsewhere/.qel-tmp-a1B2c3", "elsewhere/inner/.qel-tmp-d4E5f6"};
  for (const auto& f : elsewhere) {
    write_text(root_ / f, "not the store's");
    age(root_ / f);
  }
  // user and nest are links inside the folder to a sibling that holds old temporary-shaped files;
  // real is a plain folder holding one.
  fs::create_directory_symlink(root_ / "elsewhere", folder_ / "user");
  fs::create_directory_symlink(root_ / "elsewhere", folder_ / "nest");
  write_text(folder_ / "real/.qel-tmp-g7H8i9", R"({"half":)");
  age(folder_ / "real/.qel-tmp-g7H8i9");
  fs::create_directory_symlink(folder_, root_ / "config-link");

  // The collection is rooted at a link to the folder, so a linked root itself is allowed.
  StoreCollection s(root_ / "config-link");
  for (const char* p : {"user/p.json", "nest/inner/p.json", "real/p.json"}) {
    ASSERT_TRUE(s.set(p, "n", 1));
    const auto saved = s.save(p);
    ASSERT_TRUE(saved) << p << ": " << saved.error();
  }
  // Files reached through the inner links keep their bytes, while the old leftover in real/ is
  // removed.
  for (const auto& f : elsewhere) EXPECT_EQ(read_text(root_ / f), "not the store's") << f;
  EXPECT_FALSE(fs::exists(folder_ / "real/.qel-tmp-g7H8i9")) << "an old leftover in a real folder goes";
  EXPECT_EQ(file_json("user/p.json"), (json{{"n", 1}}));
  EXPECT_EQ(read_text(root_ / "elsewhere/inner/p.json"), R"({"n":1})");
}

// copy puts the source's exact bytes at the target, whatever they are, and drops the target's
// in-memory document together with its unsaved changes. Neither a later get nor save_all brings
// the old content back, and the copy is owner read-write only.
TEST_F(StoreCollectionTest, CopyPlacesTheFileBytesUnderTheTarget) {
  const std::string known =
      R"({"description":{"name":"lamp"},"extra_member":{"note":"kept by hand"},"later_version_key":[1,2,3]})";
  const std::string array = R"([{"description":{"name":"lamp@9600@linkkit@json"}},{"things":[1,2,3]}])";
  // sizeof raw - 1 drops only the terminating NUL, keeping the embedded NUL byte in the string.
  constexpr char raw[] = "{\x00\xFF\n  not json";
  const std::string binary(raw, sizeof raw - 1);
  StoreCollection& s = make();
  for (const std::string& bytes : {known, array, binary}) {
    write_text(folder_ / "user/old.json", bytes);
    // The target is open with other content and changes the exit would write.
    fs::remove(folder_ / "user/new.json");
    ASSERT_TRUE(s.set("user/new.json", "stale", true));
    ASSERT_TRUE(s.save("user/new.json"));
    ASSERT_TRUE(s.set("user/new.json", "unsaved", true));
    ASSERT_TRUE(s.copy("user/old.json", "user/new.json"));
    EXPECT_EQ(read_text(folder_ / "user/new.json"), bytes);
    EXPECT_EQ(read_text(folder_ / "user/old.json"), bytes);
    EXPECT_EQ(s.get("user/new.json", "stale").value(), nullptr) << "the target's document was not forgotten";
    EXPECT_EQ((fs::status(folder_ / "user/new.json").permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(s.save_all());
    EXPECT_EQ(read_text(folder_ / "user/new.json"), bytes) << "the exit wrote the forgotten document back";
  }
  // The last copy was binary, which reads as an empty document. Copying the object file makes its
  // extra keys visible through get.
  EXPECT_EQ(s.get("user/new.json", "later_version_key").value(), nullptr);
  write_text(folder_ / "user/old.json", known);
  ASSERT_TRUE(s.copy("user/old.json", "user/new.json"));
  EXPECT_EQ(s.get("user/new.json", "later_version_key").value(), json::array({1, 2, 3}));

  // No file to copy: the target goes too, and the next use starts empty.
  ASSERT_TRUE(s.copy("user/missing.json", "user/new.json"));
  EXPECT_FALSE(fs::exists(folder_ / "user/new.json"));
  EXPECT_EQ(s.get("user/new.json", "description").value(), nullptr);
  // A missing source succeeds even when the target does not exist either.
  ASSERT_TRUE(s.copy("user/missing.json", "user/none.json"));

  // Folders are not files; a failed copy leaves the target as it was.
  fs::create_directories(folder_ / "user/dir.json");
  write_text(folder_ / "user/kept.json", R"({"k":1})");
  EXPECT_FALSE(s.copy("user/dir.json", "user/kept.json"));
  EXPECT_FALSE(s.copy("user/kept.json", "user/dir.json"));
  EXPECT_EQ(read_text(folder_ / "user/kept.json"), R"({"k":1})");
  // Copying onto the same normalised path succeeds and leaves the file as it is.
  ASSERT_TRUE(s.copy("user/kept.json", "./user/kept.json"));
  // new.json went with the missing-source copy, and dir.json is a folder, which files_under skips.
  EXPECT_EQ(files_under(folder_), (std::vector<std::string>{"user/kept.json", "user/old.json"}));
}

// A project renamed by copy, description save and removal: an unreadable file's bytes are
// kept beside the new file, and the old name stays gone.
TEST_F(StoreCollectionTest, RenamingAnUnreadableProjectKeepsItsBytesBesideTheNewFile) {
  const std::string array = R"([{"description":{"name":"lamp@9600@linkkit@json"}},{"key":{"pk":"a1"}}])";
  write_text(folder_ / "user/lamp@9600.json", array);
  StoreCollection& s = make();
  EXPECT_EQ(s.get("user/lamp@9600.json", "description").value(), nullptr);  // the page opened it
  // The copy places the array's bytes under the new name. The save then replaces an unreadable
  // file and keeps those bytes beside it under the new name, and after the remove save_all does
  // not bring the old name back.
  ASSERT_TRUE(s.copy("user/lamp@9600.json", "user/lamp@115200.json"));
  ASSERT_TRUE(s.set("user/lamp@115200.json", "description", {{"name", "lamp@115200"}}));
  ASSERT_TRUE(s.save("user/lamp@115200.json"));
  ASSERT_TRUE(s.remove("user/lamp@9600.json"));
  ASSERT_TRUE(s.save_all());

  const auto files = files_under(folder_);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], "user/lamp@115200.json");
  EXPECT_TRUE(files[1].starts_with("user/lamp@115200.json.unreadable-")) << files[1];
  EXPECT_EQ(read_text(folder_ / files[1]), array);
  EXPECT_EQ(file_json("user/lamp@115200.json"), (json{{"description", {{"name", "lamp@115200"}}}}));
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_NE(notices_[0].find(fs::path(files[1]).filename().string()), std::string::npos) << notices_[0];
}

}  // namespace
