/*
 * Prints each test's result line itself in order to append the processor time the test used, and
 * hands the other events to the default printer it wraps. Installing takes that printer out of the
 * listener list and puts the wrapper in. A reading taken at a test's start is subtracted from one
 * at its end; the single stored value relies on tests running one after another.
 */
#include "support/VProcessorTimePrinter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
std::chrono::milliseconds processorTimeOf (int who)
{
    rusage usage {};
    if (::getrusage (who, &usage) != 0)
        return std::chrono::milliseconds (0);
    // Both times are added in microseconds before dividing: 1600 and 1600 give 3 ms, where
    // rounding each first would give 2.
    const auto micros = [] (const timeval& t) { return (long long) t.tv_sec * 1000000 + t.tv_usec; };
    return std::chrono::milliseconds ((micros (usage.ru_utime) + micros (usage.ru_stime)) / 1000);
}

/** GoogleTest's choice of colour, which its own lines follow. */
bool useColour()
{
    const auto flag = GTEST_FLAG_GET (color);
    if (::strcasecmp (flag.c_str(), "auto") == 0)
    {
        const char* term = std::getenv ("TERM");
        if (term == nullptr || ! ::isatty (::fileno (stdout)))
            return false;
        for (const char* known : { "xterm", "xterm-color", "xterm-256color", "screen", "screen-256color", "tmux",
                                   "tmux-256color", "rxvt-unicode", "rxvt-unicode-256color", "linux", "cygwin" })
            if (std::strcmp (term, known) == 0)
                return true;
        return false;
    }
    for (const char* yes : { "yes", "true", "t" })
        if (::strcasecmp (flag.c_str(), yes) == 0)
            return true;
    return flag == "1";
}
} // namespace

void VProcessorTimePrinter::Vinstall (testing::TestEventListeners& listeners)
{
    // Every forwarded event uses the wrapped printer unchecked, so without one nothing is
    // installed.
    if (GTEST_FLAG_GET (brief) || listeners.default_result_printer() == nullptr)
        return;
    // Release passes ownership to the wrapper, and Append passes the wrapper's to the listener
    // list.
    auto* printer = new VProcessorTimePrinter (listeners.Release (listeners.default_result_printer()));
    listeners.Append (printer);
}

std::chrono::milliseconds VProcessorTimePrinter::VprocessorTimeSoFar()
{
    // A child counts only once waited for, and then with its whole time, even if an earlier test
    // started it.
    return processorTimeOf (RUSAGE_SELF) + processorTimeOf (RUSAGE_CHILDREN);
}

VProcessorTimePrinter::VProcessorTimePrinter (testing::TestEventListener* defaultPrinter) : inner (defaultPrinter)
{
}

void VProcessorTimePrinter::OnTestStart (const testing::TestInfo& info)
{
    // Forwarded first, so the inner printer's own work stays out of the figure.
    inner->OnTestStart (info);
    atTestStart = VprocessorTimeSoFar();
}

void VProcessorTimePrinter::OnTestEnd (const testing::TestInfo& info)
{
    // Read before any printing. The inner printer is not called for this event, or the line would
    // appear twice.
    const auto processor = VprocessorTimeSoFar() - atTestStart;
    // GoogleTest's line as its own printer writes it, then the figure.
    const auto* result = info.result();
    const char* tag = result->Passed() ? "[       OK ] " : result->Skipped() ? "[  SKIPPED ] " : "[  FAILED  ] ";
    if (useColour())
        std::printf ("\033[0;3%sm%s\033[m", result->Failed() ? "1" : "2", tag);
    else
        std::printf ("%s", tag);
    std::printf ("%s.%s", info.test_suite_name(), info.name());
    if (result->Failed() && (info.type_param() != nullptr || info.value_param() != nullptr))
    {
        std::printf (", where ");
        if (info.type_param() != nullptr)
            std::printf ("TypeParam = %s%s", info.type_param(), info.value_param() != nullptr ? " and " : "");
        if (info.value_param() != nullptr)
            std::printf ("GetParam() = %s", info.value_param());
    }
    if (GTEST_FLAG_GET (print_time))
        std::printf (" (%lld ms)", (long long) result->elapsed_time());
    std::printf (" [processor %lld ms]\n", (long long) processor.count());
    std::fflush (stdout);
}
