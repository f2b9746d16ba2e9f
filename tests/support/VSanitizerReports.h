#pragma once

/**
    Counts the reports of the undefined-behaviour sanitizer in this process, so that a
    test can check that a decoder ran clean. The sanitizer build of the suite stops at
    the first report (as it stops at an address error), so there the check holds
    whenever the test gets to it; a build that lets the sanitizer recover counts the
    reports instead. In a build without sanitizers the count stays 0.

    The sanitizer reports each code location once per process, and the suite runs many
    tests in one process: a recovering build may miss a report here that an earlier
    test already made, while the halting build never gets that far.
*/
namespace VSanitizerReports
{
    /** True when this binary was built with the sanitizers. */
    bool VareActive();

    /** Undefined-behaviour reports so far. */
    int VgetUndefinedBehaviourCount();
}
