// The runner of the DNS-SD integration test. Unlike the suite's runner it leaves D-Bus
// alone: scripts/test-avahi.sh points it at the bus of its own private daemon.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/VTestEnvironment.h"

#include <csignal>

int main (int argc, char** argv)
{
    std::signal (SIGPIPE, SIG_IGN);
    VTestEnvironment::VusePrivateHome();
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    VTestEnvironment::VremovePrivateHome();
    return result;
}
