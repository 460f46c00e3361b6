#include "platform/webkit/internal/web_content_process.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_log.h"
#include "platform/webkit/content_process/content_limits.h"
#include "platform/webkit/content_process/content_protocol.h"
#include "platform/webkit/content_process/script_deadline.h"
#include "platform/webkit/internal/content_values.h"
#include "platform/webkit/internal/text_encoding.h"
#include "platform/webkit/internal/web_kit_errors.h"
#include "platform/webkit/wk_error.h"
#include "platform/worker/worker_process.h"

namespace webkit {

using content::Kind;
using content::ProtocolReader;
using content::ProtocolWriter;

namespace content {

// A message of the content process, read off the main thread.
struct Incoming {
  Kind kind = Kind::kReady;
  std::string text;  // a title, or a handler name
  AnyValue value;    // a body or a result
  int64_t error_code = 0;
  std::string error_message;
  std::vector<std::string> failures;
  std::chrono::nanoseconds cpu_used{0};  // what the scripts took
  uint64_t size = 0;
  size_t values = 0;  // of a posted body
};

namespace {

std::optional<Incoming> parse(const std::vector<uint8_t>& message) {
  ProtocolReader in(message);
  Incoming incoming;
  incoming.kind = static_cast<Kind>(in.byte());
  incoming.size = message.size();
  switch (incoming.kind) {
    case Kind::kReady:
      break;
    case Kind::kTitle:
      // Cut before it is mended, so that mending costs a title's length at most.
      incoming.text = in.string();
      cutTitle(incoming.text);
      incoming.text = withValidUtf8(incoming.text);
      cutTitle(incoming.text);
      break;
    case Kind::kPost: {
      incoming.text = withValidUtf8(in.string());
      auto body = readScriptValue(in, &incoming.values);
      if (!body) return std::nullopt;
      incoming.value = std::move(*body);
      break;
    }
    case Kind::kResult:
      if (in.byte() == 0) {
        auto value = readScriptValue(in);
        if (!value) return std::nullopt;
        incoming.value = std::move(*value);
      } else {
        incoming.error_code = static_cast<int64_t>(in.u64());
        incoming.error_message = withValidUtf8(in.string());
      }
      break;
    case Kind::kScriptsDone:
      incoming.cpu_used = std::chrono::nanoseconds(
          static_cast<int64_t>(std::min<uint64_t>(in.u64(), uint64_t{1} << 62)));
      incoming.failures = in.strings();
      for (auto& failure : incoming.failures) failure = withValidUtf8(failure);
      break;
    default:
      return std::nullopt;
  }
  if (!in.atEnd()) return std::nullopt;
  return incoming;
}

}  // namespace
}  // namespace content

using content::Incoming;

namespace {

std::shared_ptr<NSError> timeoutError() {
  return javaScriptExceptionError("RangeError: execution timeout");
}

// What a page script's failure says: the exception's text, or the error's description.
std::string errorText(const NSError& error) {
  if (const auto* message =
          findValue(error.userInfo(), WKJavaScriptExceptionMessageErrorKey)) {
    if (const auto* text = message->getIf<std::string>()) return *text;
  }
  return describeError(error);
}

std::shared_ptr<NSError> terminatedError() { return webContentProcessTerminatedError(); }

}  // namespace

namespace content {

// The room a page's posted messages take in the host, given back from whatever thread lets the
// last copy of one go; closed when the process it speaks for is gone. The host keeps the bound
// itself: a process that a page has taken over may not keep its side.
struct CreditLine {
  // False when the message does not fit: the process posted without waiting for room, which it
  // never does when it keeps its side (one message always fits, and it counts what it has not
  // heard back of yet, never less than is held here).
  bool take(uint64_t bytes) {
    std::lock_guard lock(mutex);
    if (held > 0 && held + bytes > kPostedBytesLimit) return false;
    held += bytes;
    return true;
  }
  void release(uint64_t bytes) {
    std::lock_guard lock(mutex);
    held -= std::min(bytes, held);
    if (process == nullptr) return;
    auto out = messageOf(Kind::kAck);
    out.u64(bytes);
    process->send(out.take());
  }
  void close() {
    std::lock_guard lock(mutex);
    process = nullptr;
  }

  std::mutex mutex;
  worker::WorkerProcess* process = nullptr;
  uint64_t held = 0;
};

namespace {

struct Lease {
  Lease(std::shared_ptr<CreditLine> line, uint64_t bytes) : line(std::move(line)), bytes(bytes) {}
  ~Lease() { line->release(bytes); }
  std::shared_ptr<CreditLine> line;
  uint64_t bytes;
};

}  // namespace
}  // namespace content

// The state of a web view's content process and its requests, on the main thread. The process's
// handlers and the blocks that write requests hold it weakly, so that none outlives its owner.
struct WebContentProcess::Core : std::enable_shared_from_this<WebContentProcess::Core> {
  explicit Core(Client client)
      : client_(std::move(client)),
        read_queue_(dispatch_queue_create("WebContentProcess.read", DISPATCH_QUEUE_SERIAL)) {}

  struct Request {
    Kind kind = Kind::kEvaluate;
    std::optional<std::string> title;
    std::vector<std::string> scripts;
    ScriptsDone scripts_done;
    EvaluationDone evaluation_done;
    size_t bytes = 0;
    // A load's scripts (at its start, then at the end of its document) share its one budget.
    enum class Load { none, opens, continues } load = Load::none;
    std::chrono::milliseconds budget{0};  // as sent
  };

  // The owner went: the process ends, the client is let go, and what waits is answered on a
  // later turn.
  void close();

  void enqueue(Request request);
  void pump();
  void start();
  void sendFront();
  void transmit(std::vector<uint8_t> message);
  void handle(Incoming incoming);
  void handleEnd(worker::WorkerEnd end);
  // The process never ran: the requests fail with why, and the next one tries again.
  void handleStartFailure(int code);
  void finishRunning(const std::shared_ptr<NSError>& error, AnyValue value,
                     std::vector<std::string> failures);
  // Lets the process go; what it says from now on is ignored.
  void dropProcess();
  // Fails the running and waiting requests with `runningError` and `waitingError`.
  void failAll(const std::shared_ptr<NSError>& runningError,
               const std::shared_ptr<NSError>& waitingError);

  Client client_;
  std::chrono::milliseconds budget_ = kDefaultScriptTimeBudget;
  // What the last load's scripts have left of its budget, in the page's CPU time.
  std::chrono::nanoseconds load_budget_left_{0};
  std::deque<Request> waiting_;
  size_t waiting_bytes_ = 0;
  std::unique_ptr<Request> running_;
  std::unique_ptr<worker::WorkerProcess> process_;
  bool ready_ = false;
  // Counts processes, so that what an earlier one said is ignored.
  uint64_t generation_ = 0;
  // Counts the requests sent, so that a message written for one that is gone is not sent.
  uint64_t sent_requests_ = 0;
  std::shared_ptr<content::CreditLine> credit_;
  const dispatch_queue_t read_queue_;
};

WebContentProcess::WebContentProcess(Client client)
    : core_(std::make_shared<Core>(std::move(client))) {}

WebContentProcess::~WebContentProcess() { core_->close(); }

void WebContentProcess::setScriptTimeBudget(std::chrono::milliseconds budget) {
  core_->budget_ = budget;
}

void WebContentProcess::loadPage(std::optional<std::string> title, std::vector<std::string> scripts,
                                 ScriptsDone done) {
  auto core = core_;  // a callback may let this go
  // A page without scripts needs no process; one that starts later starts with a fresh page.
  if (scripts.empty() && !core->process_ && !core->running_ && core->waiting_.empty()) {
    core->load_budget_left_ = core->budget_;
    done({});
    return;
  }
  Core::Request request;
  request.kind = Kind::kLoadPage;
  request.title = std::move(title);
  request.scripts = std::move(scripts);
  request.scripts_done = std::move(done);
  request.load = Core::Request::Load::opens;
  core->enqueue(std::move(request));
}

void WebContentProcess::runScripts(std::vector<std::string> scripts, ScriptsDone done) {
  auto core = core_;  // a callback may let this go
  if (scripts.empty()) {
    done({});
    return;
  }
  Core::Request request;
  request.kind = Kind::kRunScripts;
  request.scripts = std::move(scripts);
  request.scripts_done = std::move(done);
  request.load = Core::Request::Load::continues;
  core->enqueue(std::move(request));
}

void WebContentProcess::evaluate(std::string script, EvaluationDone done) {
  auto core = core_;  // a callback may let this go
  if (core->waiting_bytes_ + script.size() + kWaitingRequestBytes > kMaxWaitingScriptBytes) {
    dispatch_async(dispatch_get_main_queue(), [done = std::move(done)] {
      done(AnyValue(), javaScriptExceptionError("Error: too many scripts are waiting to run"));
    });
    return;
  }
  Core::Request request;
  request.kind = Kind::kEvaluate;
  request.scripts.push_back(std::move(script));
  request.evaluation_done = std::move(done);
  core->enqueue(std::move(request));
}

void WebContentProcess::terminate() {
  auto core = core_;  // a callback may let this go
  core->dropProcess();
  core->failAll(terminatedError(), terminatedError());
}

void WebContentProcess::raiseFatalError() {
  Core::Request request;
  request.kind = Kind::kRaiseFatal;
  core_->enqueue(std::move(request));
}

pid_t WebContentProcess::processId() const { return core_->process_ ? core_->process_->pid() : 0; }

void WebContentProcess::Core::close() {
  dropProcess();
  // A request under way in a block that still holds the core tells its owner nothing more.
  client_ = Client{};
  // Whoever waits for an answer still gets one, on a later turn.
  auto running = std::move(running_);
  auto waiting = std::move(waiting_);
  waiting_bytes_ = 0;
  if (running) waiting.push_front(std::move(*running));
  for (auto& request : waiting) {
    dispatch_async(dispatch_get_main_queue(), [evaluated = std::move(request.evaluation_done),
                                               scripts = std::move(request.scripts_done)] {
      if (evaluated) {
        evaluated(AnyValue(), makeObject<NSError>(WKErrorDomain, WKErrorWebViewInvalidated));
      }
      if (scripts) scripts({errorText(*terminatedError())});
    });
  }
}

void WebContentProcess::Core::enqueue(Request request) {
  request.bytes = kWaitingRequestBytes;
  for (const auto& script : request.scripts) request.bytes += script.size();
  waiting_bytes_ += request.bytes;
  waiting_.push_back(std::move(request));
  pump();
}

void WebContentProcess::Core::pump() {
  if (running_ || waiting_.empty()) return;
  if (!process_) start();
  if (ready_) sendFront();
}

void WebContentProcess::Core::start() {
  ++generation_;
  ready_ = false;
  // A fresh process starts with the page as the web view shows it.
  if (waiting_.front().kind != Kind::kLoadPage) {
    Request fresh;
    fresh.kind = Kind::kLoadPage;
    fresh.title = client_.currentTitle ? client_.currentTitle() : std::nullopt;
    waiting_.push_front(std::move(fresh));
  }
  worker::WorkerOptions options;
  options.executable = content::kContentProcessExecutable;
  options.memoryLimitBytes = content::kContentProcessMemoryBytes;
  options.maxMessageBytes = content::kMaxMessageBytes;
  // What the process says is handled on the main thread while it is still the core's process.
  auto onMainQueue = [weak = weak_from_this(),
                      generation = generation_](std::function<void(Core&)> work) {
    dispatch_async(dispatch_get_main_queue(), [weak, generation, work = std::move(work)] {
      auto self = weak.lock();
      if (self && generation == self->generation_) work(*self);
    });
  };
  process_ = worker::WorkerProcess::start(
      std::move(options), read_queue_,
      [onMainQueue](std::vector<uint8_t> message) {
        // Read here, off the main thread; handled there, after which the next one is read.
        auto incoming = content::parse(message);
        onMainQueue([incoming = std::move(incoming)](Core& self) mutable {
          if (!incoming) {
            NSLog("WKWebView: the content process broke its protocol");
            self.process_->terminate();
            return;
          }
          auto* process = self.process_.get();
          self.handle(std::move(*incoming));
          if (self.process_.get() == process && self.process_) self.process_->resumeReading();
        });
        return false;
      },
      [onMainQueue](worker::WorkerEnd end) {
        onMainQueue([end](Core& self) { self.handleEnd(end); });
      });
  credit_ = std::make_shared<content::CreditLine>();
  credit_->process = process_.get();
  process_->setDeadline(std::chrono::steady_clock::now() + kStartLimit);
}

namespace {

// A request as it goes to the content process.
struct Outgoing {
  Kind kind = Kind::kEvaluate;
  uint32_t budget = 0;
  std::optional<std::string> title;
  std::vector<std::string> names;
  std::vector<std::string> scripts;
};

std::vector<uint8_t> encode(const Outgoing& request) {
  auto out = messageOf(request.kind);
  if (request.kind == Kind::kRaiseFatal) return out.take();
  out.u32(request.budget);
  if (request.kind == Kind::kLoadPage) {
    out.byte(request.title ? 1 : 0);
    out.string(request.title.value_or(""));
  }
  out.strings(request.names);
  if (request.kind == Kind::kEvaluate) {
    out.string(request.scripts.empty() ? std::string() : request.scripts.front());
  } else {
    out.strings(request.scripts);
  }
  return out.take();
}

}  // namespace

// What goes with the scripts is read here; the message is written off the main thread, since
// scripts may be long, and sent from here once written, unless its request is gone by then.
void WebContentProcess::Core::sendFront() {
  running_ = std::make_unique<Request>(std::move(waiting_.front()));
  waiting_.pop_front();
  waiting_bytes_ -= running_->bytes;
  if (running_->load == Request::Load::opens) load_budget_left_ = budget_;
  running_->budget = budget_;
  if (running_->load == Request::Load::continues) {
    running_->budget = std::chrono::floor<std::chrono::milliseconds>(load_budget_left_);
  }
  Outgoing outgoing;
  outgoing.kind = running_->kind;
  outgoing.budget = content::budgetMilliseconds(running_->budget.count());
  outgoing.title = std::move(running_->title);
  if (client_.messageHandlerNames) outgoing.names = client_.messageHandlerNames();
  outgoing.scripts = std::move(running_->scripts);
  uint64_t request = ++sent_requests_;
  dispatch_async(dispatch_get_global_queue(QOS_CLASS_USER_INITIATED, 0),
                 [weak = weak_from_this(), request, outgoing = std::move(outgoing)]() mutable {
                   auto message = std::make_shared<std::vector<uint8_t>>(encode(outgoing));
                   outgoing = {};
                   dispatch_async(dispatch_get_main_queue(), [weak, request, message] {
                     auto self = weak.lock();
                     if (self && request == self->sent_requests_ && self->running_)
                       self->transmit(std::move(*message));
                   });
                 });
}

void WebContentProcess::Core::transmit(std::vector<uint8_t> message) {
  if (!process_ || !process_->send(std::move(message))) {
    // One that has ended, unheard of yet, refuses it too: its end answers the request.
    if (process_ && process_->hasEnded()) return;
    finishRunning(javaScriptExceptionError("RangeError: the script is too large to run"),
                  AnyValue(), {"the scripts are too large to run"});
    return;
  }
  // The budget counts the page's CPU time, as the page counts it, so that a busy machine ends no
  // page that finishes in time on an idle one; the wall clock only backs it up, far later.
  // What the process does besides the page's scripts (reading the request, making the page,
  // writing the answer, its runtime's own threads) counts here too: a quarter more.
  auto budget = running_->budget;
  process_->setCpuDeadline(budget + budget / 4 + kKillGrace);
  // The process's own backstop starts when it reads the request, and its grace is CPU time it
  // may get as slowly as its budget: both count here at the least share the backstop allows for.
  process_->setDeadline(std::chrono::steady_clock::now() +
                        ScriptDeadline::backstopOf(budget + kKillGrace));
}

void WebContentProcess::Core::handle(Incoming incoming) {
  switch (incoming.kind) {
    case Kind::kReady:
      ready_ = true;
      process_->setDeadline(std::nullopt);
      pump();
      return;
    case Kind::kTitle:
      // Each callback runs from a copy: what it does may close this core and clear the client.
      if (auto titleChanged = client_.titleChanged) titleChanged(incoming.text);
      return;
    case Kind::kPost: {
      const uint64_t cost = content::heldMessageCost(incoming.size, incoming.values);
      if (!credit_->take(cost)) {
        NSLog("WKWebView: the content process posted past its room");
        process_->terminate();
        return;
      }
      auto lease = std::make_shared<content::Lease>(credit_, cost);
      if (auto scriptMessage = client_.scriptMessage) {
        scriptMessage(incoming.text, std::move(incoming.value), lease);
      }
      return;
    }
    case Kind::kResult:
      if (running_ && running_->kind == Kind::kEvaluate) {
        std::shared_ptr<NSError> error;
        if (incoming.error_code == WKErrorJavaScriptResultTypeIsUnsupported) {
          error = javaScriptResultTypeIsUnsupportedError();
        } else if (incoming.error_code != 0) {
          error = javaScriptExceptionError(incoming.error_message);
        }
        finishRunning(error, std::move(incoming.value), {});
        return;
      }
      break;
    case Kind::kScriptsDone:
      if (running_ && running_->kind != Kind::kEvaluate) {
        if (running_->load != Request::Load::none) {
          load_budget_left_ -= std::min(incoming.cpu_used, load_budget_left_);
        }
        finishRunning(nullptr, AnyValue(), std::move(incoming.failures));
        return;
      }
      break;
    default:
      break;
  }
  NSLog("WKWebView: the content process answered what was not asked");
  process_->terminate();
}

void WebContentProcess::Core::finishRunning(const std::shared_ptr<NSError>& error, AnyValue value,
                                            std::vector<std::string> failures) {
  auto finished = std::move(running_);
  if (process_) {
    process_->setDeadline(std::nullopt);
    process_->setCpuDeadline(std::nullopt);
  }
  pump();
  if (finished->evaluation_done) {
    finished->evaluation_done(error ? AnyValue() : std::move(value), error);
  } else if (finished->scripts_done) {
    if (error) failures.push_back(errorText(*error));
    finished->scripts_done(std::move(failures));
  }
}

void WebContentProcess::Core::handleEnd(worker::WorkerEnd end) {
  if (end.reason == worker::WorkerEndReason::failedToStart) return handleStartFailure(end.code);
  bool past_deadline = end.reason == worker::WorkerEndReason::deadlinePassed && ready_;
  NSLog("WKWebView: the content process ended (%d, %d)", static_cast<int>(end.reason), end.code);
  dropProcess();
  // A client that lets its owner go here has had what waits answered already.
  if (auto terminated = client_.terminated) terminated();
  failAll(past_deadline ? timeoutError() : terminatedError(), terminatedError());
}

void WebContentProcess::Core::handleStartFailure(int code) {
  auto error = posixError(code);
  NSLog("WKWebView: the content process could not start: %s", describeError(*error).c_str());
  dropProcess();
  if (auto startFailed = client_.startFailed) startFailed(error);
  failAll(error, error);
}

void WebContentProcess::Core::dropProcess() {
  if (credit_) credit_->close();
  process_.reset();
  ready_ = false;
  ++generation_;
}

void WebContentProcess::Core::failAll(const std::shared_ptr<NSError>& runningError,
                                      const std::shared_ptr<NSError>& waitingError) {
  auto running = std::move(running_);
  auto waiting = std::move(waiting_);
  waiting_bytes_ = 0;
  // What a load's scripts took of its budget died with the process: none is left to the rest.
  if (running && running->load != Request::Load::none) load_budget_left_ = {};
  auto fail = [](Request& request, const std::shared_ptr<NSError>& error) {
    if (request.evaluation_done) request.evaluation_done(AnyValue(), error);
    if (request.scripts_done) request.scripts_done({errorText(*error)});
  };
  if (running) fail(*running, runningError);
  for (auto& request : waiting) fail(request, waitingError);
}

}  // namespace webkit
