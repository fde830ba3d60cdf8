/*
 * Tests how host::dispatch_command matches command names and decodes their arguments. Before each
 * test the fixture registers the port table with host::setup_port_table, and every call goes out
 * through test::make_call and waits for its single answer. Names must match exactly, and a
 * rejection quotes the name as received. Arguments are checked key by key in a fixed order, and
 * the first failure names the key and the command in backticks. Rejected calls must leave the port
 * table unchanged.
 */
#include "main/dispatch_command.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "uart/port_table.hpp"

namespace qel {
namespace {

using nlohmann::json;

class DispatchTest : public ::testing::Test {
 protected:
  // Registers the uart::PortTable state the uart commands use. ASSERT inside SetUp stops the test
  // if setup fails.
  void SetUp() override { ASSERT_TRUE(host::setup_port_table(app_)); }

  // Dispatches and waits for the one answer.
  test::Answer& run(const std::string& command, json args) {
    // EXPECT is used rather than ASSERT because ASSERT macros can only return from functions
    // returning void, and this helper returns a reference.
    answers_.emplace_back(std::make_unique<test::Answer>());
    auto& answer = *answers_.back();
    host::dispatch_command(test::make_call(app_, command, std::move(args), answer));
    EXPECT_TRUE(answer.wait());
    return answer;
  }

  framework::App app_ = test::make_test_app();
  std::vector<std::unique_ptr<test::Answer>> answers_;
};

class UnknownName : public DispatchTest, public ::testing::WithParamInterface<std::string> {};

// Case changes, surrounding spaces, a prefix, an extra letter and a plugin-style name all fall
// through to the not-found text, which embeds the name verbatim.
TEST_P(UnknownName, IsRejectedWithTheNameAsReceived) {
  auto& answer = run(GetParam(), json::object());
  EXPECT_FALSE(answer.ok());
  EXPECT_EQ(answer.value(), json("command " + GetParam() + " not found"));
}

INSTANTIATE_TEST_SUITE_P(Names, UnknownName,
                         ::testing::Values("UART_OPEN", "Uart_open", "uart_open ", " uart_open", "", "uart_ope",
                                           "uart_openx", "custom_read_file2", "plugin:store|set"));

// With an empty name, the spaces on both sides of it in the message meet, giving a double blank.
TEST_F(DispatchTest, EmptyNameLeavesTwoBlanks) {
  EXPECT_EQ(run("", json::object()).value(), json("command  not found"));
}

// uart_update takes no arguments: keys of wrong type and extra keys are ignored, and the result is
// an array.
TEST_F(DispatchTest, UartUpdateIgnoresItsArguments) {
  auto& answer = run("uart_update", json{{"path", 5}, {"x", "y"}});
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer.value().is_array());
}

struct ArgCase {
  std::string command;
  json args;
  std::string key;     // the argument the rejection must name; empty: the call resolves
  std::string reason;  // a piece of the rejection text
};

// Lets gtest print a case as its command plus compact JSON instead of raw object bytes.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.command << " " << c.args.dump(); }

class Arguments : public DispatchTest, public ::testing::WithParamInterface<ArgCase> {};

// A case with an empty key must resolve to an object. Otherwise the rejection text must contain
// the key and the command, each in backticks, plus the reason fragment.
TEST_P(Arguments, AreTakenInOrderAndTheFirstFailureIsReported) {
  const auto& c = GetParam();
  auto& answer = run(c.command, c.args);
  if (c.key.empty()) {
    ASSERT_TRUE(answer.ok()) << answer.text();
    auto v = answer.value();
    ASSERT_TRUE(v.is_object());
    // The result record goes out as {"code", "message"}, in that order.
    EXPECT_EQ(answer.text().rfind("{\"code\":", 0), 0u) << answer.text();
    EXPECT_TRUE(v.contains("message"));
    return;
  }
  ASSERT_FALSE(answer.ok());
  auto text = answer.value();
  ASSERT_TRUE(text.is_string());
  auto s = text.get<std::string>();
  EXPECT_NE(s.find("`" + c.key + "`"), std::string::npos) << s;
  EXPECT_NE(s.find("`" + c.command + "`"), std::string::npos) << s;
  EXPECT_NE(s.find(c.reason), std::string::npos) << s;
}

// A port path that cannot exist. Calls that pass decoding still resolve with a record holding a
// code and a message rather than being rejected.
const std::string kNoPort = "/nonexistent/qel-port";

// The cases show the order of checks: path comes before baudRate or value, so a missing path is
// reported even when value is also wrong. baudRate must be a string, extra keys are ignored, an
// empty close path resolves, and each element of value must be an integer from 0 to 255.
INSTANTIATE_TEST_SUITE_P(
    Table, Arguments,
    ::testing::Values(
        ArgCase{"uart_open", json::object(), "path", "missing required key path"},
        ArgCase{"uart_open", json{{"baudRate", 9600}}, "path", "missing"},
        ArgCase{"uart_open", json{{"path", nullptr}, {"baudRate", "9600"}}, "path", "expected a string"},
        ArgCase{"uart_open", json{{"path", 3}}, "path", "invalid type: integer `3`"},
        ArgCase{"uart_open", json{{"path", kNoPort}}, "baudRate", "missing required key baudRate"},
        ArgCase{"uart_open", json{{"path", kNoPort}, {"baudRate", 9600}}, "baudRate", "expected a string"},
        ArgCase{"uart_open", json{{"path", kNoPort}, {"baudRate", "9600"}, {"extra", true}}, "", ""},
        ArgCase{"uart_close", json{{"path", json::array()}}, "path", "expected a string"},
        ArgCase{"uart_close", json{{"path", ""}}, "", ""},
        ArgCase{"uart_read", json{{"path", json::object()}}, "path", "expected a string"},
        ArgCase{"uart_read", json{{"path", kNoPort}}, "", ""},
        ArgCase{"uart_send", json{{"value", json::array()}}, "path", "missing"},
        ArgCase{"uart_send", json{{"path", kNoPort}}, "value", "missing required key value"},
        ArgCase{"uart_send", json{{"path", kNoPort}, {"value", "C0"}}, "value", "expected a sequence"},
        ArgCase{"uart_send", json{{"path", kNoPort}, {"value", {1, 2, 256}}}, "value", "integer `256`"},
        ArgCase{"uart_send", json{{"path", kNoPort}, {"value", {-1}}}, "value", "integer `-1`"},
        ArgCase{"uart_send", json{{"path", kNoPort}, {"value", {1.5}}}, "value", "floating point `1.5`"},
        ArgCase{"uart_send", json{{"path", kNoPort}, {"value", {192, "1"}}}, "value", "expected u8"},
        ArgCase{"uart_send", json{{"path", kNoPort}, {"value", {true}}}, "value", "expected u8"},
        ArgCase{"uart_send", json{{"path", kNoPort}, {"value", json::array()}, {"more", 1}}, "", ""},
        ArgCase{"uart_send", json{{"path", kNoPort}, {"value", {0, 255}}}, "", ""},
        ArgCase{"custom_read_file", json::object(), "path", "missing required key path"},
        ArgCase{"custom_read_file", json{{"path", 7}}, "path", "expected a string"}));

// Both calls fail during argument decoding, one on the byte 256 and one on an integer baud rate,
// so no entry may appear in the table.
TEST_F(DispatchTest, ARejectedSendLeavesThePortTableAlone) {
  auto table = app_.state<uart::PortTable>();
  ASSERT_TRUE(table);
  run("uart_send", json{{"path", kNoPort}, {"value", {1, 256}}});
  run("uart_open", json{{"path", kNoPort}, {"baudRate", 9600}});
  auto access = table->lock();
  EXPECT_TRUE(access.entries().empty());
}

// state<T>() returns the same shared pointer on each call, which shows setup registered a single
// table.
TEST_F(DispatchTest, SetupRegistersOneEmptyTable) {
  auto table = app_.state<uart::PortTable>();
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->lock().entries().empty());
  EXPECT_EQ(table, app_.state<uart::PortTable>());
}

}  // namespace
}  // namespace qel
