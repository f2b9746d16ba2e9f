// The test runner: JUCE's message manager exists for the whole run, so timers and
// posted messages work; the data folder points at a private temporary folder.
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
