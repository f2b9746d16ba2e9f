#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

/**
    True when the run is CI's (the `CI` variable set to anything but empty, "0" or
    "false"): there a test that cannot get what it needs must fail, so that a green
    run proves it ran.
*/
inline bool VrunningUnderCI()
{
    const char* ci = std::getenv ("CI");
    if (ci == nullptr || *ci == '\0')
        return false;
    const std::string value (ci);
    return value != "0" && value != "false" && value != "FALSE";
}

/**
    Skips the current test with the reason outside CI; under CI fails it with the same
    reason. Use only for what the machine may lack (a loopback port, a display); a skip
    that depends on the kernel stays a plain GTEST_SKIP and is named in docs/TESTING.md.
*/
#define VSKIP_UNLESS_CI(reason)                                      \
    do                                                               \
    {                                                                \
        if (VrunningUnderCI())                                       \
            FAIL() << "cannot run under CI: " << (reason);           \
        else                                                         \
            GTEST_SKIP() << (reason);                                \
    } while (false)
