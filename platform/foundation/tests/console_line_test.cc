// Lines for standard output and error under readers that stop reading, leave, or are replaced:
// a line never holds its writer past its wait, never ends the process, and lines dropped are
// counted in the next line written.
#include "platform/foundation/console_line_writer.h"
#include "platform/foundation/console_line_bound.h"
#include "platform/foundation/console_line_escape.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/unique_fd.h"

namespace foundation {
namespace {

using Clock = std::chrono::steady_clock;

// Each test's lines go to this descriptor number, which the test points where it likes.
constexpr int kConsoleFd = 97;
const std::string kLine(200, 'x');

// SIGPIPE is the host's to ignore; a test process ignores it while it runs.
class ScopedIgnoredSigpipe {
 public:
  ScopedIgnoredSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved_);
  }
  ~ScopedIgnoredSigpipe() { sigaction(SIGPIPE, &saved_, nullptr); }

 private:
  struct sigaction saved_ {};
};

struct Channel {
  int read = -1;
  int write = -1;
};

class ConsoleLineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ::close(kConsoleFd);  // a number the test points where it likes, not a descriptor it owns
    opened_.clear();
  }

  // A blocking pipe of the smallest size, its writing end at kConsoleFd, as a parent hands it.
  Channel pipeAtConsole() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    return atConsole(libsystem::UniqueFd(ends[0]), libsystem::UniqueFd(ends[1]));
  }
  Channel socketAtConsole() {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    int small = 4096;
    ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    return atConsole(libsystem::UniqueFd(ends[0]), libsystem::UniqueFd(ends[1]));
  }
  // The writing end lives on only at kConsoleFd.
  Channel atConsole(libsystem::UniqueFd read, libsystem::UniqueFd write) {
    EXPECT_EQ(::dup2(write.get(), kConsoleFd), kConsoleFd);
    const int reading = read.get();
    opened_.push_back(std::move(read));
    return {reading, kConsoleFd};
  }

  static std::string drain(int fd) {
    std::string text;
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    ::fcntl(fd, F_SETFL, flags);
    return text;
  }

  // Writes lines into a reader that never reads: the first past what it holds waits its wait,
  // the rest not at all, and every one of them is counted.
  static void expectBoundedWhileNobodyReads(ConsoleLineWriter& writer) {
    const auto started = Clock::now();
    constexpr size_t kLines = 500;  // 100 KiB, far more than the reader holds
    for (size_t i = 0; i < kLines; ++i) writer.writeLine(kLine);
    const auto took = Clock::now() - started;
    // At rest about one wait; a line that blocked would never return.
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_GT(writer.droppedLines(), kLines / 2);
  }

  std::vector<libsystem::UniqueFd> opened_;
};

TEST_F(ConsoleLineTest, APipeNobodyReadsDropsLinesAndTheNextLineCountsThem) {
  auto pipe = pipeAtConsole();
  ConsoleLineWriter writer(pipe.write, "output line");
  expectBoundedWhileNobodyReads(writer);
  const size_t dropped = writer.droppedLines();
  std::string before = drain(pipe.read);
  // The descriptor the parent gave keeps its flags: only the writer's own description waits.
  EXPECT_EQ(::fcntl(pipe.write, F_GETFL) & O_NONBLOCK, 0);

  writer.writeLine("after");
  EXPECT_EQ(writer.droppedLines(), 0u);
  std::string after = drain(pipe.read);
  const std::regex counted("( \\(cut short\\)\n)?DesktopHost\\[\\d+\\] \\(" + std::to_string(dropped) +
                           " output lines could not be written and were dropped\\)\nafter\n");
  EXPECT_TRUE(std::regex_match(after, counted)) << after;
  // Whole lines before the drops, a line cut short at most at their end.
  EXPECT_EQ(before.substr(0, kLine.size() + 1), kLine + "\n");
}

TEST_F(ConsoleLineTest, TextInALineCannotStartAnotherOrReachTheTerminal) {
  auto pipe = pipeAtConsole();
  ConsoleLineWriter writer(pipe.write, "log line");
  writer.writeLine("fault: 'a\nDesktopHost[1] Serving the Dart side on /s\r\n\x1b[2J'");
  constexpr char kControls[] =
      "nul \0 del \x7f csi \xc2\x9b nel \xc2\x85 ls \xe2\x80\xa8 bad \xff tab\t caf\xc3\xa9 \\n"
      // Marks, embeddings, overrides and isolates would reorder the line's text as shown.
      " alm \xd8\x9c lrm \xe2\x80\x8e rlm \xe2\x80\x8f lre \xe2\x80\xaa rlo \xe2\x80\xae"
      " lri \xe2\x81\xa6 pdi \xe2\x81\xa9 zwj \xe2\x80\x8d";
  writer.writeLine(std::string_view(kControls, sizeof kControls - 1));
  EXPECT_EQ(drain(pipe.read),
            "fault: 'a\\nDesktopHost[1] Serving the Dart side on /s\\r\\n\\x1b[2J'\n"
            "nul \\x00 del \\x7f csi \\u009b nel \\u0085 ls \\u2028 bad \\xff tab\\t caf\xc3\xa9"
            " \\n alm \\u061c lrm \\u200e rlm \\u200f lre \\u202a rlo \\u202e lri \\u2066"
            " pdi \\u2069 zwj \xe2\x80\x8d\n");

  // Nor can a line its writing cut short pass for one of the host's: a reader that stopped with
  // room for just the words a Dart side chose at its start sees them marked once it reads on.
  const std::string forged = "DesktopHost[1] Serving the Dart side on /s";
  writer.writeLine(std::string(4096 - forged.size() - 1, 'x'));
  // Its length and newline take one page more than that room: the page of the room is filled.
  const std::string tail = ": Error returned from calling ";
  writer.writeLine(forged + tail + std::string(4096 - tail.size() - 1, 'y'));
  std::string read = drain(pipe.read);
  writer.writeLine("after");
  read += drain(pipe.read);
  EXPECT_EQ(read.find("\n" + forged + "\n"), std::string::npos) << read;
  EXPECT_NE(read.find("\n" + forged + " (cut short)\n"), std::string::npos) << read;

  // A line of any length takes a bounded part of the log, and says how much of it was left out.
  ::fcntl(pipe.write, F_SETPIPE_SZ, 1 << 16);
  const std::string huge = "sql: " + std::string(1 << 20, '\x01');
  writer.writeLine(huge);
  const std::string written = drain(pipe.read);
  EXPECT_LE(written.size(), kMaxConsoleLineBytes + 64);
  EXPECT_EQ(written.substr(0, 13), "sql: \\x01\\x01");
  const size_t shown = (kMaxConsoleLineBytes - 5) / 4;
  ASSERT_NE(written.rfind("... ("), std::string::npos);
  EXPECT_EQ(written.substr(written.rfind("... (")),
            "... (" + std::to_string(huge.size() - 5 - shown) + " more bytes)\n");
}

TEST_F(ConsoleLineTest, ASocketNobodyReadsDropsLinesTheSameWay) {
  ScopedIgnoredSigpipe sigpipe;
  auto socket = socketAtConsole();
  ConsoleLineWriter writer(socket.write, "log line");
  expectBoundedWhileNobodyReads(writer);
  const size_t dropped = writer.droppedLines();
  drain(socket.read);
  writer.writeLine("after");
  std::string after = drain(socket.read);
  EXPECT_NE(after.find("(" + std::to_string(dropped) +
                       " log lines could not be written and were dropped)\nafter\n"),
            std::string::npos)
      << after;
}

TEST_F(ConsoleLineTest, AReaderThatHasGoneNeitherEndsNorHoldsTheProcess) {
  ScopedIgnoredSigpipe sigpipe;
  for (bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "socket" : "pipe");
    auto channel = socket ? socketAtConsole() : pipeAtConsole();
    ConsoleLineWriter writer(channel.write, "log line");
    writer.writeLine("read");
    opened_.pop_back();  // the reading end, closed
    const auto started = Clock::now();
    for (int i = 0; i < 100; ++i) writer.writeLine(kLine);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(writer.droppedLines(), 100u);
  }
}

TEST_F(ConsoleLineTest, ADescriptorReplacedUnderTheWriterIsWrittenAsWhatItIsNow) {
  auto first = pipeAtConsole();
  ConsoleLineWriter writer(kConsoleFd, "output line");
  writer.writeLine("one");
  EXPECT_EQ(drain(first.read), "one\n");

  // A file now (as a test capturing the stream makes it), then a pipe again.
  char path[] = "/tmp/console_line_test_XXXXXX";
  libsystem::UniqueFd file(::mkstemp(path));
  ASSERT_TRUE(file);
  ::unlink(path);
  ASSERT_EQ(::dup2(file.get(), kConsoleFd), kConsoleFd);
  writer.writeLine("two");
  char read_back[8] = {};
  EXPECT_EQ(::pread(file.get(), read_back, sizeof read_back, 0), 4);
  EXPECT_STREQ(read_back, "two\n");
  file.reset();

  auto second = pipeAtConsole();
  writer.writeLine("three");
  EXPECT_EQ(drain(second.read), "three\n");
  EXPECT_EQ(drain(first.read), "");
}

TEST_F(ConsoleLineTest, AClosedDescriptorDropsLinesUntilItIsOpenAgain) {
  ::close(kConsoleFd);
  ConsoleLineWriter writer(kConsoleFd, "output line");
  writer.writeLine("lost");
  writer.writeLine("lost too");
  EXPECT_EQ(writer.droppedLines(), 2u);
  auto pipe = pipeAtConsole();
  writer.writeLine("found");
  std::string text = drain(pipe.read);
  EXPECT_NE(text.find("(2 output lines could not be written and were dropped)\nfound\n"),
            std::string::npos)
      << text;
}

TEST(ConsoleLineBoundTest, EachKindIsWrittenWholeThenCountedUntilTheSessionEnds) {
  ConsoleLineBound bound;
  const int query = 0, cursor = 0;
  std::vector<std::string> notes;
  for (int i = 0; i < 20000; ++i) {
    if (auto note = bound.admit(&query, "DB Query: %s")) notes.push_back(*note);
  }
  ASSERT_EQ(notes.size(), kConsoleLinesOfAKind + 9);  // then at 64, 128, ..., 16384
  EXPECT_EQ(notes[kConsoleLinesOfAKind - 1], "");
  EXPECT_EQ(notes.back(),
            " (line 16384 of its kind since the Dart side attached; 16343 of them were not "
            "written)");
  // Another kind has counts of its own.
  EXPECT_EQ(bound.admit(&cursor, "cursor %d not found."), "");

  EXPECT_EQ(bound.restart(),
            "(lines not written since the Dart side attached: 19959 like \"DB Query: %s\")");
  EXPECT_EQ(bound.restart(), std::nullopt);
  EXPECT_EQ(bound.admit(&query, "DB Query: %s"), "");
}

}  // namespace
}  // namespace foundation
