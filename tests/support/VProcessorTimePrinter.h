#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

/**
    GoogleTest's result lines with each test's processor time after them:

        [       OK ] Suite.Test (5230 ms) [processor 4810 ms]

    The processor time is the user and system time of this process (every thread) and
    of the children it reaped during the test, the difference from the test's start to
    its end (getrusage RUSAGE_SELF and RUSAGE_CHILDREN). On a loaded machine a test
    that works, in this process or in a child (a rerun of itself, an X server, a
    browser), gets a share of a core and takes long; one that waits takes long with
    little processor time. scripts/test-shards.py reads the figure to tell the two apart.

    GoogleTest's part of the line stays as GoogleTest writes it, and every other line
    is left to GoogleTest's own printer, which this one wraps. Installed once by the
    test main, after the flags are read; GoogleTest's brief mode keeps its own printer.
*/
class VProcessorTimePrinter : public testing::TestEventListener
{
public:
    /** Puts the printer in the place of the default result printer. */
    static void Vinstall (testing::TestEventListeners& listeners);

    /** This process's processor time so far, with that of its reaped children. */
    static std::chrono::milliseconds VprocessorTimeSoFar();

    explicit VProcessorTimePrinter (testing::TestEventListener* defaultPrinter);

    //==============================================================================
    void OnTestProgramStart (const testing::UnitTest& unit) override { inner->OnTestProgramStart (unit); }
    void OnTestIterationStart (const testing::UnitTest& unit, int iteration) override { inner->OnTestIterationStart (unit, iteration); }
    void OnEnvironmentsSetUpStart (const testing::UnitTest& unit) override { inner->OnEnvironmentsSetUpStart (unit); }
    void OnEnvironmentsSetUpEnd (const testing::UnitTest& unit) override { inner->OnEnvironmentsSetUpEnd (unit); }
    void OnTestSuiteStart (const testing::TestSuite& suite) override { inner->OnTestSuiteStart (suite); }
    void OnTestCaseStart (const testing::TestCase& suite) override { inner->OnTestCaseStart (suite); }
    void OnTestStart (const testing::TestInfo& info) override;
    void OnTestDisabled (const testing::TestInfo& info) override { inner->OnTestDisabled (info); }
    void OnTestPartResult (const testing::TestPartResult& result) override { inner->OnTestPartResult (result); }
    void OnTestEnd (const testing::TestInfo& info) override;
    void OnTestSuiteEnd (const testing::TestSuite& suite) override { inner->OnTestSuiteEnd (suite); }
    void OnTestCaseEnd (const testing::TestCase& suite) override { inner->OnTestCaseEnd (suite); }
    void OnEnvironmentsTearDownStart (const testing::UnitTest& unit) override { inner->OnEnvironmentsTearDownStart (unit); }
    void OnEnvironmentsTearDownEnd (const testing::UnitTest& unit) override { inner->OnEnvironmentsTearDownEnd (unit); }
    void OnTestIterationEnd (const testing::UnitTest& unit, int iteration) override { inner->OnTestIterationEnd (unit, iteration); }
    void OnTestProgramEnd (const testing::UnitTest& unit) override { inner->OnTestProgramEnd (unit); }

private:
    std::unique_ptr<testing::TestEventListener> inner;
    std::chrono::milliseconds atTestStart { 0 };
};
