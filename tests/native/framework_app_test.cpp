/*
 * Tests core parts of framework::App: the reply handle behind each call, routing to the set
 * command handler or to plugins, per-type managed state, and framework::parse_version. Calls built
 * by test::make_call go through app_.route, and the helper waits for each answer before returning.
 * The fixture roots the app in a temporary folder, so the store and fs plugins work on files
 * there.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "framework/core/app.hpp"
#include "framework/core/semver.hpp"
#include "framework/plugins/store_plugin.hpp"
#include "test_support.hpp"

namespace qel {
namespace {

using nlohmann::json;

// The first settlement wins, so the reject after resolve is dropped. A reply destroyed without
// being settled still settles once, as a rejection, so a caller never waits forever.
TEST(Reply, SettlesExactlyOnceAndADroppedCallStillSettles) {
  test::Answer answer;
  {
    auto reply = answer.reply();
    reply->resolve(json(1));
    reply->reject("late");
  }
  EXPECT_EQ(answer.count(), 1);
  EXPECT_TRUE(answer.ok());

  test::Answer dropped;
  { auto reply = dropped.reply(); }
  EXPECT_EQ(dropped.count(), 1);
  EXPECT_FALSE(dropped.ok());
}

class Routing : public ::testing::Test {
 protected:
  test::Answer& call(const std::string& command, json args = json::object()) {
    answers_.emplace_back(std::make_unique<test::Answer>());
    app_.route(test::make_call(app_, command, std::move(args), *answers_.back()));
    EXPECT_TRUE(answers_.back()->wait());
    return *answers_.back();
  }
  test::TempDir dir_;
  framework::App app_ = test::make_test_app(dir_.path());
  std::vector<std::unique_ptr<test::Answer>> answers_;
};

// route catches an exception thrown by the command handler and turns it into a rejection whose
// text includes the exception's message.
TEST_F(Routing, AThrowingHandlerBecomesARejection) {
  app_.set_command_handler([](framework::Call) { throw std::runtime_error("boom"); });
  auto& a = call("anything");
  EXPECT_FALSE(a.ok());
  EXPECT_NE(a.value().get<std::string>().find("boom"), std::string::npos);
}

// Names starting with plugin: go to the plugins. An unknown plugin, or an unknown command of a
// known one, rejects without falling back to the handler; a plain name does reach the handler.
TEST_F(Routing, PluginCallsNeverReachTheHandler) {
  bool reached = false;
  app_.set_command_handler([&](framework::Call c) {
    reached = true;
    c.reply->resolve(json(nullptr));
  });
  app_.add_plugin(framework::plugins::make_store_plugin());
  ASSERT_TRUE(app_.setup_plugins());
  EXPECT_FALSE(call("plugin:nothing|x").ok());
  EXPECT_FALSE(call("plugin:store|nothing").ok());
  EXPECT_FALSE(reached);
  call("uart_update");
  EXPECT_TRUE(reached);
}

// A value set through store and saved lands under the app folder, and the fs rename moves that
// file. The later exit_plugins does not recreate the old name.
TEST_F(Routing, StoreAndFileCommandsShareOneCollection) {
  app_.add_plugin(framework::plugins::make_store_plugin());
  app_.add_plugin(framework::plugins::make_fs_plugin());
  ASSERT_TRUE(app_.setup_plugins());
  EXPECT_TRUE(call("plugin:store|set", {{"path", "user/a.json"}, {"key", "n"}, {"value", 3}}).ok());
  EXPECT_EQ(call("plugin:store|get", {{"path", "user/a.json"}, {"key", "n"}}).value(), json(3));
  EXPECT_EQ(call("plugin:store|get", {{"path", "user/a.json"}, {"key", "none"}}).value(), json(nullptr));
  EXPECT_TRUE(call("plugin:store|save", {{"path", "user/a.json"}}).ok());
  EXPECT_TRUE(call("plugin:fs|rename", {{"from", "user/a.json"}, {"to", "user/b.json"}}).ok());
  app_.exit_plugins();
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "user/a.json"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "user/b.json"));

  // A path that climbs out of the folder and an absolute path are both refused, and get without a
  // key rejects.
  auto& outside = call("plugin:store|set", {{"path", "../x.json"}, {"key", "k"}, {"value", 1}});
  EXPECT_FALSE(outside.ok());
  EXPECT_FALSE(call("plugin:fs|remove", {{"path", "/etc/hostname"}}).ok());
  EXPECT_FALSE(call("plugin:store|get", {{"path", "a.json"}}).ok());  // no key
}

// manage keeps the first value for a type and returns false for a second one. state of a type
// never managed is null.
TEST_F(Routing, ManagedStateIsOnePerType) {
  EXPECT_TRUE(app_.manage(std::make_shared<int>(1)));
  EXPECT_FALSE(app_.manage(std::make_shared<int>(2)));
  EXPECT_EQ(*app_.state<int>(), 1);
  EXPECT_EQ(app_.state<double>(), nullptr);
}

// Only exactly three dot-separated numbers are accepted. Missing or extra parts, a leading zero,
// letters, a minus sign and a trailing dash are rejected.
TEST(Version, ParsesSemanticVersions) {
  auto v = framework::parse_version("1.0.1");
  ASSERT_TRUE(v);
  EXPECT_EQ(v.value().major, 1u);
  EXPECT_EQ(v.value().patch, 1u);
  EXPECT_EQ(v.value().text(), "1.0.1");
  for (const char* bad : {"", "1", "1.0", "1.0.1.2", "01.0.1", "a.b.c", "1.0.-1", "1.0.1-"})
    EXPECT_FALSE(framework::parse_version(bad)) << bad;
}

}  // namespace
}  // namespace qel
