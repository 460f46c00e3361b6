// A web view's content process, driven as the web view drives it: what a busy machine does to
// it, and what its owner going does to what waits on it.
#include "platform/webkit/internal/web_content_process.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/testing/main_queue_pump.h"
#include "platform/system/unique_fd.h"
#include "platform/webkit/content_process/content_protocol.h"
#include "platform/webkit/wk_error.h"
#include "platform/worker/worker_frame.h"

namespace {

using namespace std::chrono_literals;
using dispatch::testing::runUntil;
using webkit::WebContentProcess;

constexpr auto kGenerous = std::chrono::seconds(30);

struct Answer {
  AnyValue value;
  std::shared_ptr<NSError> error;
};

std::optional<Answer> evaluated(WebContentProcess& content, const std::string& script) {
  std::optional<Answer> answer;
  content.evaluate(script, [&](AnyValue value, const std::shared_ptr<NSError>& error) {
    answer = Answer{std::move(value), error};
  });
  return runUntil([&] { return answer.has_value(); }, kGenerous) ? answer : std::nullopt;
}

libsystem::UniqueFd pidfdOf(pid_t pid) {
  return libsystem::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

// The process of `content` once it has answered a first evaluation; none if it did not.
libsystem::UniqueFd readyProcess(WebContentProcess& content) {
  auto ready = evaluated(content, "1");
  if (!ready || ready->error) return {};
  return pidfdOf(content.processId());
}

void signalProcess(const libsystem::UniqueFd& process, int signal) {
  ASSERT_EQ(::syscall(SYS_pidfd_send_signal, process.get(), signal, nullptr, 0), 0);
}

TEST(WebContentProcessTest, AProcessGivenNoCpuBeforeItReadsARequestAnswersItOnceItRuns) {
  WebContentProcess content{WebContentProcess::Client{}};
  content.setScriptTimeBudget(200ms);
  auto process = readyProcess(content);
  ASSERT_TRUE(process.valid());
  pid_t pid = content.processId();
  // As starved as a machine can make it, for longer than three times the budget and 5 s more;
  // the request waits unread meanwhile.
  signalProcess(process, SIGSTOP);
  std::optional<Answer> answer;
  content.evaluate("6 * 7", [&](AnyValue value, const std::shared_ptr<NSError>& error) {
    answer = Answer{std::move(value), error};
  });
  runUntil([&] { return answer.has_value(); }, 7s);
  signalProcess(process, SIGCONT);
  ASSERT_TRUE(runUntil([&] { return answer.has_value(); }, kGenerous));
  EXPECT_FALSE(answer->error) << answer->error->domain << " " << answer->error->code;
  EXPECT_EQ(answer->value, AnyValue(int64_t{42}));
  EXPECT_EQ(content.processId(), pid);
}

TEST(WebContentProcessTest, WhatWaitsWhenTheProcessGoesIsAnsweredThatItsPageWentAway) {
  std::optional<std::vector<std::string>> loaded, continued;
  std::shared_ptr<NSError> evaluated;
  bool evaluation_answered = false;
  {
    WebContentProcess content{WebContentProcess::Client{}};
    content.loadPage("Looping", {"for (;;) {}"},
                     [&](std::vector<std::string> failures) { loaded = std::move(failures); });
    content.runScripts({"1"},
                       [&](std::vector<std::string> failures) { continued = std::move(failures); });
    content.evaluate("2", [&](AnyValue, const std::shared_ptr<NSError>& error) {
      evaluation_answered = true;
      evaluated = error;
    });
    // The load's scripts are running in the process when it goes.
    ASSERT_TRUE(runUntil([&] { return content.processId() != 0; }, kGenerous));
    runUntil([] { return false; }, std::chrono::milliseconds(200));
    ASSERT_FALSE(loaded);
  }
  ASSERT_TRUE(runUntil([&] { return loaded && continued && evaluation_answered; }, kGenerous))
      << "load " << loaded.has_value() << ", continuation " << continued.has_value()
      << ", evaluation " << evaluation_answered;
  for (const auto* failures : {&*loaded, &*continued}) {
    ASSERT_EQ(failures->size(), 1u);
    EXPECT_NE(failures->front().find("The Web Content process was terminated"), std::string::npos)
        << failures->front();
  }
  ASSERT_TRUE(evaluated);
  EXPECT_EQ(evaluated->domain, WKErrorDomain);
  EXPECT_EQ(evaluated->code, WKErrorWebViewInvalidated);
}

// A request is written off the main thread and sent from it on a later turn, by when the process
// may have ended, unheard of yet.
TEST(WebContentProcessTest, ARequestThatFindsItsProcessEndedIsAnsweredThatItEnded) {
  for (int round = 0; round < 3; ++round) {
    WebContentProcess content{WebContentProcess::Client{}};
    auto process = readyProcess(content);
    ASSERT_TRUE(process.valid());
    pid_t pid = content.processId();
    std::optional<Answer> answer;
    content.evaluate("2", [&](AnyValue value, const std::shared_ptr<NSError>& error) {
      answer = Answer{std::move(value), error};
    });
    signalProcess(process, SIGKILL);
    // The host reaps it and sees its socket close while the main thread, held here, has not.
    auto until = std::chrono::steady_clock::now() + kGenerous;
    while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < until) sched_yield();
    std::this_thread::sleep_for(50ms);  // the answer is the same however far the host got
    ASSERT_TRUE(runUntil([&] { return answer.has_value(); }, kGenerous));
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(answer->error->domain, WKErrorDomain);
    EXPECT_EQ(answer->error->code, WKErrorWebContentProcessTerminated)
        << answer->error->localizedDescription;
  }
}

// A page's process may be taken over: the room its posted messages may take in the host is kept
// by the host too. The test speaks for the process through its end of the socket.
TEST(WebContentProcessTest, AProcessThatPostsPastItsRoomIsEndedAndTheHostHoldsNoMore) {
  std::vector<std::shared_ptr<void>> held;  // the host's handler keeps every message
  bool terminated = false;
  WebContentProcess::Client client;
  client.messageHandlerNames = [] { return std::vector<std::string>{"b"}; };
  client.scriptMessage = [&](const std::string&, AnyValue, std::shared_ptr<void> lease) {
    held.push_back(std::move(lease));
  };
  client.terminated = [&] { terminated = true; };
  WebContentProcess content(std::move(client));
  auto process = readyProcess(content);
  ASSERT_TRUE(process.valid());
  signalProcess(process, SIGSTOP);
  constexpr int kWorkerSocket = 3;
  libsystem::UniqueFd socket(
      static_cast<int>(::syscall(SYS_pidfd_getfd, process.get(), kWorkerSocket, 0)));
  if (!socket.valid()) GTEST_SKIP() << "cannot reach the process's socket: " << errno;

  constexpr size_t kBody = size_t{1} << 20;
  constexpr int kPosts = static_cast<int>(webkit::content::kPostedBytesLimit / kBody) + 16;
  auto post = webkit::content::messageOf(webkit::content::Kind::kPost);
  post.string("b");
  post.byte(static_cast<uint8_t>(webkit::content::ValueTag::kString));
  post.string(std::string(kBody, 'x'));
  std::vector<uint8_t> frame = worker::frameHeader(post.size());
  auto body = post.take();
  frame.insert(frame.end(), body.begin(), body.end());
  std::thread writer([&] {
    for (int i = 0; i < kPosts; ++i) {
      for (size_t sent = 0; sent < frame.size();) {
        ssize_t wrote = ::send(socket.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;  // the host has ended the process
        sent += static_cast<size_t>(wrote);
      }
    }
  });
  EXPECT_TRUE(runUntil([&] { return terminated; }, kGenerous)) << held.size() << " held";
  ::shutdown(socket.get(), SHUT_RDWR);  // the writer's send ends, whatever the host has done
  writer.join();
  const size_t cost = webkit::content::heldMessageCost(frame.size() - worker::kFrameHeaderBytes, 1);
  EXPECT_LE(held.size() * cost, webkit::content::kPostedBytesLimit);
}

// Whether every thread of the process sleeps (waits), as their stat lines say.
bool sleeping(pid_t pid) {
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    auto after_name = line.rfind(')');
    if (after_name == std::string::npos || line.compare(after_name, 3, ") S") != 0) return false;
    any = true;
  }
  return any && !error;
}

// A message's cost counts what its values take in the host once read, not only its bytes on the
// wire, where a null takes one.
TEST(WebContentProcessTest, AMessageOfManySmallValuesCostsWhatTheHostHoldsOfIt) {
  std::vector<std::shared_ptr<void>> held;  // the host's handler keeps every message
  WebContentProcess::Client client;
  client.messageHandlerNames = [] { return std::vector<std::string>{"b"}; };
  client.scriptMessage = [&](const std::string&, AnyValue, std::shared_ptr<void> lease) {
    held.push_back(std::move(lease));
  };
  WebContentProcess content(std::move(client));
  content.setScriptTimeBudget(30s);
  content.loadPage("Posting",
                   {"var a = new Array(550000);"  // its missing elements go as nulls
                    "for (var k = 0; k < 3; k++) window.webkit.messageHandlers.b.postMessage(a);"},
                   [](std::vector<std::string>) {});
  // Some 35 MiB held each: one fits the room, the next waits for it. The page is waiting once
  // its process has slept a while with one message taken.
  std::optional<std::chrono::steady_clock::time_point> asleep_since;
  ASSERT_TRUE(runUntil(
      [&] {
        auto now = std::chrono::steady_clock::now();
        if (held.empty() || content.processId() == 0 || !sleeping(content.processId())) {
          asleep_since.reset();
        } else if (!asleep_since) {
          asleep_since = now;
        }
        return asleep_since && now - *asleep_since > 500ms;
      },
      std::chrono::minutes(1)));
  runUntil([] { return false; }, 200ms);
  EXPECT_EQ(held.size(), 1u);
}

TEST(WebContentProcessTest, AnOwnerThatGoesOnHearingItsProcessEndedHasEachRequestAnsweredOnce) {
  int loads = 0, evaluations = 0;
  std::vector<std::string> load_failures;
  std::optional<WebContentProcess> content;
  WebContentProcess::Client client;
  client.terminated = [&] { content.reset(); };
  content.emplace(std::move(client));
  content->loadPage("Looping", {"for (;;) {}"}, [&](std::vector<std::string> failures) {
    ++loads;
    load_failures = std::move(failures);
  });
  content->evaluate("2", [&](AnyValue, const std::shared_ptr<NSError>&) { ++evaluations; });
  ASSERT_TRUE(runUntil([&] { return content->processId() != 0; }, kGenerous));
  auto process = pidfdOf(content->processId());
  ASSERT_TRUE(process.valid());
  signalProcess(process, SIGKILL);
  ASSERT_TRUE(runUntil([&] { return loads > 0 && evaluations > 0; }, kGenerous));
  dispatch::testing::drainUntilIdle();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(evaluations, 1);
  ASSERT_EQ(load_failures.size(), 1u);
  EXPECT_NE(load_failures.front().find("The Web Content process was terminated"), std::string::npos)
      << load_failures.front();
}

}  // namespace
