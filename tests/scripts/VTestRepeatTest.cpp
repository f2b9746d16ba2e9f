// scripts/test-repeat.py's own tests (its --self-test), run with the suite: how a change
// maps to the tests it touches, the planner that spends the step's budget on them (a
// table over a timing fixture, its runs simulated on a clock of the test's own: faster
// runs widen the plan, slower ones narrow it, none passes the budget) and the runner
// that tells a failure, a hang and a cut apart. A fault there lets CI repeat less than
// it could, or run past its time.
#include "support/VChildProcess.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

TEST (VTestRepeatTest, TheStepsOwnTestsPassThePlannersTableAmongThem)
{
    const auto script = juce::File (PELORA_SOURCE_DIR).getChildFile ("scripts/test-repeat.py");
    VChildProcessOptions options;
    // A bound against a hang only; nothing here depends on how fast the machine runs.
    options.bound = std::chrono::minutes (10);
    const auto run = VrunChildProcess ({ VTestEnvironment::VgetSystemPython().toStdString(), script.getFullPathName().toStdString(), "--self-test" },
                                       options);
    ASSERT_TRUE (run.started);
    EXPECT_EQ (run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE (run.errors.find ("PlannerTest.test_faster_runs_widen_the_plan_slower_ones_narrow_it_and_none_passes_the_budget) ... ok"),
               std::string::npos)
        << run.errors;
}
