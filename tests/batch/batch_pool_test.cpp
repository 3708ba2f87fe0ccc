// The worker pool: every job reported once, with what its last step made of
// it, and the jobs a worker leaves unfinished when it dies reported as
// failed rather than lost or reported twice.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "batch_pool.h"
#include "exit_codes.h"

namespace calligo::cli::batch {
namespace {

struct Outcome {
  int exitCode = -1;
  std::string message;
  int times = 0;
};

std::map<size_t, Outcome> RunJobs(size_t count, int workers, const WorkFunction& work) {
  std::map<size_t, Outcome> outcomes;
  std::string why;
  const int most = RunPool(
      count, PoolSettings{workers, 30}, work,
      [&](size_t job, const WorkerReport& report) {
        Outcome& o = outcomes[job];
        o.exitCode = report.exitCode;
        o.message = report.message;
        ++o.times;
      },
      why);
  EXPECT_GE(most, 1) << why;
  return outcomes;
}

TEST(BatchPool, LastStepsFinishEveryJobOnceAndMayFailIt) {
  for (const int workers : {1, 2}) {
    SCOPED_TRACE(workers);
    const size_t count = 23;
    const auto outcomes = RunJobs(count, workers, [](size_t job) {
      WorkResult result;
      result.report.width = static_cast<int32_t>(job);
      if (job % 3 == 0) return result;  // done without a last step
      // The step sees the report its job made, and runs after it.
      result.finish = [job](WorkerReport& report) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (report.width != static_cast<int32_t>(job)) report.SetMessage("the step saw another job's report");
        if (job % 3 == 2) {
          report.exitCode = kExitFile;
          report.SetMessage("step failed");
        }
      };
      return result;
    });
    ASSERT_EQ(outcomes.size(), count);
    for (const auto& [job, o] : outcomes) {
      SCOPED_TRACE(job);
      EXPECT_EQ(o.times, 1);
      EXPECT_EQ(o.exitCode, job % 3 == 2 ? kExitFile : kExitOk);
      EXPECT_EQ(o.message, job % 3 == 2 ? "step failed" : "");
    }
  }
}

TEST(BatchPool, AWorkerThatDiesWithStepsUnfinishedFailsThoseJobs) {
  // One worker: job 0's last step is still waiting when job 1 kills the
  // worker. Job 0's picture was never put in place; a fresh worker renders
  // the rest.
  const auto outcomes = RunJobs(4, 1, [](size_t job) {
    WorkResult result;
    if (job == 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      raise(SIGKILL);
    }
    if (job == 0) {
      result.finish = [](WorkerReport&) { std::this_thread::sleep_for(std::chrono::seconds(5)); };
    }
    return result;
  });
  ASSERT_EQ(outcomes.size(), 4u);
  for (const auto& [job, o] : outcomes) EXPECT_EQ(o.times, 1) << job;
  EXPECT_EQ(outcomes.at(0).exitCode, kExitInternal);
  EXPECT_NE(outcomes.at(0).message.find("before this picture was written"), std::string::npos)
      << outcomes.at(0).message;
  EXPECT_EQ(outcomes.at(1).exitCode, kExitInternal);
  EXPECT_NE(outcomes.at(1).message.find("crashed"), std::string::npos) << outcomes.at(1).message;
  EXPECT_EQ(outcomes.at(2).exitCode, kExitOk);
  EXPECT_EQ(outcomes.at(3).exitCode, kExitOk);
}

}  // namespace
}  // namespace calligo::cli::batch
