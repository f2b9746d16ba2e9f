// The gate of one family, without proxies: what it admits and refuses (with its
// repeated lines), the answers it takes per address, the remembered devices it takes
// back or refuses, and the confirmed marks, each going with the device. Which IDs
// "have a proxy" is a set the test keeps; times are handed in.
#include "devices/frame/VProxyAdmission.h"

#include "support/VLogCapture.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
constexpr uint32_t firstSender = 0x0A000001;   // 10.0.0.1
constexpr uint32_t secondSender = 0x0A000002;   // 10.0.0.2

struct VProxyAdmissionTest : ::testing::Test
{
    VProxyAdmission::Admitted admit (uint64_t id, uint32_t sender)
    {
        const auto admitted = gate.Vadmit (id, sender, now);
        if (admitted.admitted)
            proxies.insert (id);
        if (admitted.displaced)
            gone (*admitted.displaced);
        return admitted;
    }
    /** What the manager does when a proxy goes. */
    void gone (uint64_t id)
    {
        proxies.erase (id);
        gate.VdeviceGone (id);
    }

    juce::CriticalSection lock;
    std::set<uint64_t> proxies;
    int64_t now = 1000000;
    VProxyAdmission gate { lock, "VTestManager", [this] (uint64_t id) { return proxies.count (id) != 0; },
                           [this] { return now; } };
};
} // namespace

// A family without rules takes every device; with them, a full set of places refuses
// newcomers with one line (then one a gap with the count) naming the busiest address,
// and a quiet holder's place goes to a newcomer, the holder named for removal.
TEST_F (VProxyAdmissionTest, PlacesAreCappedARefusalIsWrittenOnceAndAQuietHolderIsDisplaced)
{
    EXPECT_TRUE (admit (99, firstSender).admitted);
    EXPECT_EQ (gate.VgetHeardOnlyCount(), 0);
    gone (99);

    VIdentityAdmission::Rules rules;
    rules.places = 2;
    gate.VuseRules (rules);
    ASSERT_TRUE (gate.VcapsHeardOnly());
    EXPECT_EQ (gate.VgetHeardOnlyCap(), 2);

    VLogCapture log;
    EXPECT_TRUE (admit (1, firstSender).admitted);
    EXPECT_TRUE (admit (2, firstSender).admitted);
    for (uint64_t id = 3; id < 13; ++id)
        EXPECT_FALSE (admit (id, secondSender).admitted) << id;
    const juce::String full ("VTestManager::vadmitHeardOnly: 2 devices known only from their announcements are held;"
                             " further ones get no proxy until one goes quiet (most held from 10.0.0.1: 2)");
    EXPECT_EQ (log.count (full), 1);
    EXPECT_EQ (gate.VgetHeardOnlyCountFrom (firstSender), 2);

    // 2 is heard again; 1 goes quiet and its place goes to the newcomer.
    now += VProxyAdmission::heardOnlyQuietMs - 1;
    gate.Vheard (2, firstSender, now);
    now += 1;
    const auto taken = admit (20, secondSender);
    EXPECT_TRUE (taken.admitted);
    ASSERT_TRUE (taken.displaced.has_value());
    EXPECT_EQ (*taken.displaced, 1u);
    EXPECT_TRUE (gate.VisHeardOnly (20));
    EXPECT_FALSE (gate.VisHeardOnly (1));
    EXPECT_EQ (gate.VgetHeardOnlyCountFrom (secondSender), 1);

    // An admitted device of which no proxy came is not counted; one with a proxy is.
    now += VProxyAdmission::heardOnlyQuietMs;
    gate.Vheard (20, secondSender, now);
    const auto admitted = gate.Vadmit (21, secondSender, now);
    ASSERT_TRUE (admitted.admitted);
    if (admitted.displaced)
        gone (*admitted.displaced);
    gate.VmadeNoProxy (21);
    EXPECT_FALSE (gate.VisHeardOnly (21));
    gate.VmadeNoProxy (20);
    EXPECT_TRUE (gate.VisHeardOnly (20));
}

// An address holds at most `answeredPerAddress` answered devices: a further one there
// is neither asked nor taken (one line for the flood of refusals), unless it is
// confirmed; a device that goes frees its address's place, and its mark goes with it.
TEST_F (VProxyAdmissionTest, AnswersArePerAddressAndAConfirmedDeviceIsNeverRefused)
{
    constexpr int bound = VProxyAdmission::answeredPerAddress;
    VLogCapture log;
    for (uint64_t id = 1; id <= (uint64_t) bound; ++id)
    {
        proxies.insert (id);
        ASSERT_TRUE (gate.VmayAsk (id, firstSender));
        ASSERT_TRUE (gate.VtakeAnswer (id, firstSender));
    }
    EXPECT_EQ (gate.VgetAnsweredCountFrom (firstSender), bound);

    const uint64_t extra = 1000;
    proxies.insert (extra);
    EXPECT_FALSE (gate.VmayAsk (extra, firstSender));
    EXPECT_TRUE (gate.VmayAsk (extra, secondSender));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (gate.VtakeAnswer (extra, firstSender));
    EXPECT_EQ (log.count ("VTestManager::VtakeAnswerFrom: 64 devices answered from 10.0.0.1;"), 1);

    // Confirmed (its proxy marked): asked and taken wherever it answers.
    EXPECT_TRUE (gate.Vconfirm (extra));
    EXPECT_TRUE (gate.VisConfirmed (extra));
    EXPECT_TRUE (gate.VmayAsk (extra, firstSender));
    EXPECT_TRUE (gate.VtakeAnswer (extra, firstSender));
    EXPECT_EQ (gate.VgetAnsweredCountFrom (firstSender), bound);

    // Without a proxy nothing is marked; an answer that made none is not kept.
    EXPECT_FALSE (gate.Vconfirm (2000));
    EXPECT_FALSE (gate.VisConfirmed (2000));
    gone (1);
    EXPECT_EQ (gate.VgetAnsweredCountFrom (firstSender), bound - 1);
    ASSERT_TRUE (gate.VtakeAnswer (2000, firstSender));
    gate.VforgetAnswerWithoutProxy (2000);
    EXPECT_EQ (gate.VgetAnsweredCountFrom (firstSender), bound - 1);

    gone (extra);
    EXPECT_FALSE (gate.VisConfirmed (extra));
}

// Remembered devices come back while places are free, never one taken from another:
// a refused one is noted once; a confirmed one, and one known already, always come.
TEST_F (VProxyAdmissionTest, RememberedDevicesComeBackUpToTheCapAndARefusalIsNotedOnce)
{
    using R = VProxyAdmission::Remembered;
    struct Case
    {
        uint64_t id;
        bool confirmed;
        R expected;
    };
    // Without rules every one is taken.
    EXPECT_EQ (gate.VtakeRemembered (1, false), R::taken);

    VIdentityAdmission::Rules rules;
    rules.places = 2;
    gate.VuseRules (rules);
    proxies.insert (50);
    const Case cases[] = {
        { 10, false, R::counted }, { 11, false, R::counted }, { 12, false, R::refused },
        { 13, true, R::taken },    { 50, false, R::taken },   { 14, false, R::refused },
    };
    for (const auto& c : cases)
        EXPECT_EQ (gate.VtakeRemembered (c.id, c.confirmed), c.expected) << c.id;
    EXPECT_EQ (gate.VgetHeardOnlyCount(), 2);
    EXPECT_TRUE (gate.VtakeRefusedKnownDevice (12));
    EXPECT_FALSE (gate.VtakeRefusedKnownDevice (12));
    EXPECT_FALSE (gate.VtakeRefusedKnownDevice (13));
}
