/*
 * Tests the custom_read_file command end to end. Most cases write bytes into a temporary folder,
 * send the command through host::dispatch_command and wait on a test::Answer; a few call
 * host::read_user_file directly. They check that valid text comes back byte for byte, and that
 * invalid UTF-8, a missing path or a folder give a string rejection. They also check that a
 * blocking read runs off the dispatching thread, so a command sent after it is answered first.
 */
#include "main/custom_read_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "main/dispatch_command.hpp"
#include "test_support.hpp"

namespace qel {
namespace {

using nlohmann::json;

class CustomReadFile : public ::testing::Test {
 protected:
  // Writes in binary mode so CR LF pairs and NUL bytes reach the disk unchanged. The temporary
  // ofstream flushes and closes at the end of the statement, before the path is returned.
  std::string write_file(const std::string& name, const std::string& bytes) {
    auto p = dir_.path() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  // Each answer is owned by a unique_ptr in answers_, so its address stays fixed while the vector
  // grows and a reply can settle it after dispatch returns. The caller waits, since the command
  // may answer from another thread.
  test::Answer& dispatch(const std::string& command, json args) {
    answers_.emplace_back(std::make_unique<test::Answer>());
    host::dispatch_command(test::make_call(app_, command, std::move(args), *answers_.back()));
    return *answers_.back();
  }

  test::TempDir dir_;
  framework::App app_ = test::make_test_app();
  std::vector<std::unique_ptr<test::Answer>> answers_;
};

struct TextCase {
  std::string name;
  std::string bytes;
};

class ReadsUnchanged : public CustomReadFile, public ::testing::WithParamInterface<TextCase> {};

// The value must be a JSON string equal to the file's bytes, so a byte order mark is not stripped
// and CR LF is not folded.
TEST_P(ReadsUnchanged, AnswersTheWholeText) {
  auto path = write_file("f.txt", GetParam().bytes);
  auto& answer = dispatch("custom_read_file", json{{"path", path}});
  ASSERT_TRUE(answer.wait());
  ASSERT_TRUE(answer.ok()) << answer.text();
  EXPECT_EQ(answer.value().get<std::string>(), GetParam().bytes);
}

// The nul case builds its string with an explicit length of 3, because a plain literal would stop
// at the NUL byte. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Files, ReadsUnchanged,
                         ::testing::Values(TextCase{"empty", ""}, TextCase{"bom", "\xEF\xBB\xBF{\"a\":1}"},
                                           TextCase{"crlf", "a\r\nb\r\n"}, TextCase{"chinese", "温度\n"},
                                           TextCase{"nul", std::string("a\0b", 3)}),
                         [](const auto& info) { return info.param.name; });

// read_user_file keeps the byte order mark, so the first three bytes of the text are the ones
// written.
TEST_F(CustomReadFile, ByteOrderMarkIsTheFirstCharacter) {
  auto text = host::read_user_file(write_file("b.json", "\xEF\xBB\xBFx"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value().substr(0, 3), "\xEF\xBB\xBF");
}

struct BadCase {
  std::string name;
  std::string bytes;
};
class InvalidUtf8 : public CustomReadFile, public ::testing::WithParamInterface<BadCase> {};

// Wherever the bad sequence sits (start, middle, end, or one of the named invalid forms), the
// whole read fails with a string and no partial text.
TEST_P(InvalidUtf8, IsRejectedAsAWhole) {
  auto& answer = dispatch("custom_read_file", json{{"path", write_file("bad.txt", GetParam().bytes)}});
  ASSERT_TRUE(answer.wait());
  EXPECT_FALSE(answer.ok());
  EXPECT_TRUE(answer.value().is_string());
}

INSTANTIATE_TEST_SUITE_P(Files, InvalidUtf8,
                         ::testing::Values(BadCase{"start", "\xC4\xE3 hello"}, BadCase{"middle", "hello \xFF world"},
                                           BadCase{"end", "hello \xE6\xB8"}, BadCase{"overlong", "\xC0\xAF"},
                                           BadCase{"surrogate", "\xED\xA0\x80"},
                                           BadCase{"beyond", "\xF4\x90\x80\x80"}),
                         [](const auto& info) { return info.param.name; });

// Tries a path that does not exist and then the temporary folder itself; both must reject with a
// string message.
TEST_F(CustomReadFile, MissingFileAndFolderAreRejected) {
  for (const auto& path : {(dir_.path() / "missing.json").string(), dir_.path().string()}) {
    auto& answer = dispatch("custom_read_file", json{{"path", path}});
    ASSERT_TRUE(answer.wait()) << path;
    EXPECT_FALSE(answer.ok()) << path;
    EXPECT_TRUE(answer.value().is_string());
  }
}

// The outcome only has to match whether this process can open the file with ifstream, so the test
// holds whether or not the file exists. A readable path outside the test folder is read like any
// other.
TEST_F(CustomReadFile, AnyReadableFileIsRead) {
  auto text = host::read_user_file("/etc/hostname");
  std::ifstream probe("/etc/hostname");
  EXPECT_EQ(text.ok(), probe.good());
}

// The read runs on a worker: a serial command sent meanwhile is answered first.
TEST_F(CustomReadFile, DoesNotHoldUpOtherCommands) {
  // A FIFO makes the read block, because opening it for reading waits until a writer opens the
  // other end.
  auto fifo = (dir_.path() / "slow").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto& read = dispatch("custom_read_file", json{{"path", fifo}});
  // uart_close must be answered while the read is still waiting, which shows the read left the
  // dispatching thread.
  auto& close = dispatch("uart_close", json{{"path", "/dev/none"}});
  EXPECT_TRUE(close.answered());
  EXPECT_FALSE(read.answered());

  int fd = ::open(fifo.c_str(), O_WRONLY);  // lets the blocked reader go on
  ASSERT_GE(fd, 0);
  // 4 << 20 is 4194304 bytes, more than a pipe's buffer holds. Writes therefore block until the
  // reader drains them, and the read has to loop until end of file.
  std::string big(4 << 20, 'x');
  // The writer has its own thread because write blocks once the pipe is full. A short write only
  // advances off, and close gives the reader its end of file.
  std::thread writer([&] {
    std::size_t off = 0;
    while (off < big.size()) {
      auto n = ::write(fd, big.data() + off, big.size() - off);
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  ASSERT_TRUE(read.wait());
  writer.join();
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value().get<std::string>().size(), big.size());
  // A count of 1 shows the reply settled exactly once.
  EXPECT_EQ(read.count(), 1);
}

}  // namespace
}  // namespace qel
