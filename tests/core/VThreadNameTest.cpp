#include "core/VThreadName.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <thread>

// The system keeps at most 15 bytes of a thread's name and refuses a longer one whole.
TEST (VThreadName, LongNamesAreCutToFifteenBytesAtACharacterBoundary)
{
    struct Case { juce::String name; juce::String shown; };
    const Case cases[] {
        { "Proxy_Processor", "Proxy_Processor" },          // 15 bytes: kept
        { "TCP_Marwen_51000", "TCP_Marwen_5100" },         // 16: cut
        { "UDP Processor Thread", "UDP Processor T" },
        { "", "" },
        // The two-byte "ä" takes bytes 15 and 16: cut before it.
        { juce::String::fromUTF8 ("Verbindungsger\xc3\xa4t"), "Verbindungsger" },
    };
    for (const auto& c : cases)
    {
        const auto fitted = VThreadName::VfitToSystem (c.name);
        EXPECT_EQ (fitted, c.shown) << c.name;
        EXPECT_LE ((int) fitted.getNumBytesAsUTF8(), VThreadName::systemLimit) << c.name;
    }

    // Set on a thread of its own, the name is the one the system then shows.
    for (const auto& c : cases)
    {
        if (c.name.isEmpty())
            continue;
        bool set = false;
        char shown[32] {};
        std::thread named ([&]
        {
            set = VThreadName::VsetCurrent (c.name);
            pthread_getname_np (pthread_self(), shown, sizeof (shown));
        });
        named.join();
        EXPECT_TRUE (set) << c.name;
        EXPECT_EQ (juce::String::fromUTF8 (shown), c.shown) << c.name;
    }
}
