// A page's budget is its CPU time: a busy machine that gives its process little CPU ends no page
// that finishes within it, while a page that spins ends at its budget and one that waits without
// using CPU at the backstop.
#include "platform/webkit/content_process/script_deadline.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using webkit::ScriptClocks;
using webkit::ScriptDeadline;

class StandInClocks final : public ScriptClocks {
 public:
  std::chrono::nanoseconds threadCpuTime() const override { return cpu_; }
  Clock::time_point now() const override { return wall_; }
  void pass(std::chrono::nanoseconds cpu, Clock::duration wall) {
    cpu_ += cpu;
    wall_ += wall;
  }

 private:
  std::chrono::nanoseconds cpu_{7s};
  Clock::time_point wall_ = Clock::time_point() + 1000s;
};

TEST(ScriptDeadlineTest, AProcessGivenLittleCpuFinishesWithinItsBudgetWhileOneThatSpinsDoesNot) {
  {
    SCOPED_TRACE("a page that needs 2.95 s of its 5 s, given a tenth of a CPU");
    StandInClocks clocks;
    auto deadline = ScriptDeadline::after(5s, clocks);
    clocks.pass(2080ms, 20100ms);
    EXPECT_FALSE(deadline.passed());
    clocks.pass(870ms, 8700ms);
    EXPECT_FALSE(deadline.passed());
  }
  // Whatever the budget, a process given a twentieth of a CPU may use all of it.
  for (auto budget : {10ms, 200ms, 2000ms, 5000ms, 60000ms}) {
    SCOPED_TRACE(budget.count());
    StandInClocks clocks;
    auto deadline = ScriptDeadline::after(budget, clocks);
    clocks.pass(budget - 1ms, 20 * (budget - 1ms));
    EXPECT_FALSE(deadline.passed()) << "a twentieth of a CPU";
    clocks.pass(1ms, 20ms);
    EXPECT_TRUE(deadline.passed()) << "the budget used";

    StandInClocks spinning;
    auto spun = ScriptDeadline::after(budget, spinning);
    spinning.pass(budget - 1ms, budget - 1ms);
    EXPECT_FALSE(spun.passed());
    spinning.pass(1ms, 1ms);
    EXPECT_TRUE(spun.passed()) << "spinning, at its budget";
  }
}

TEST(ScriptDeadlineTest, APageThatWaitsWithoutCpuOrAStarvedProcessEndsAtTheBackstop) {
  for (auto budget : {10ms, 200ms, 5000ms}) {
    SCOPED_TRACE(budget.count());
    const auto backstop = ScriptDeadline::backstopOf(budget);
    // A wait is bounded: two minutes at the default budget.
    EXPECT_LE(backstop, 25 * budget + 10s);
    StandInClocks waiting;
    auto deadline = ScriptDeadline::after(budget, waiting);
    waiting.pass(0ms, backstop - 1ms);
    EXPECT_FALSE(deadline.passed());
    waiting.pass(0ms, 1ms);
    EXPECT_TRUE(deadline.passed()) << "waiting without CPU";

    StandInClocks starved;
    auto starving = ScriptDeadline::after(budget, starved);
    starved.pass(budget / 100, backstop);
    EXPECT_TRUE(starving.passed()) << "given a hundredth of what it needs";
  }
}

}  // namespace
