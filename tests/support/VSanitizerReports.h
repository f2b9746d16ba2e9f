#pragma once

/**
    Counts the reports of the undefined-behaviour sanitizer in this process, so that a
    test can check that a decoder ran clean. The sanitizer build of the suite stops at
    the first report (as it stops at an address error), so there the check holds
    whenever the test gets to it; a build that lets the sanitizer recover counts the
    reports instead. In a build without sanitizers the count stays 0.

    The sanitizer reports each code location once per process: check the count in a
    test that runs on its own, as ctest runs every test.
*/
namespace VSanitizerReports
{
    /** True when this binary was built with the sanitizers. */
    bool VareActive();

    /** Undefined-behaviour reports so far. */
    int VgetUndefinedBehaviourCount();
}
