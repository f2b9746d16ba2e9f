#include "devices/marwen/VNoProxyAnswers.h"

#include <gtest/gtest.h>

namespace
{
VNoProxyAnswers::Options smallTable (const VNoProxyAnswers::HasDefinition& hasDefinition = {})
{
    VNoProxyAnswers::Options options;
    options.firstBackOffMs = 10000;
    options.longestBackOffMs = 600000;
    options.maximumEntries = 2;
    options.hasDefinition = hasDefinition;
    return options;
}
} // namespace

// Each further answer without a proxy doubles the wait, from 10 s up to 10 min and no
// further, however many come; an answer refused a place by the full total waits a
// minute at most, as a place comes free once a holder goes quiet.
TEST (VNoProxyAnswersTest, TheBackOffDoublesFromItsFirstToItsLongest)
{
    VNoProxyAnswers refusals (smallTable());
    int64_t at = 1000;
    for (const int64_t backOff : { 10000, 20000, 40000, 60000, 60000, 60000 })
    {
        SCOPED_TRACE (backOff);
        refusals.Vnote (7, 0x7f000002, {}, at, true);
        EXPECT_TRUE (refusals.VbacksOff (7, 0x7f000002, at + backOff - 1));
        EXPECT_FALSE (refusals.VbacksOff (7, 0x7f000002, at + backOff));
        at += backOff;
    }

    VNoProxyAnswers answers (smallTable());
    const int64_t expected[] = { 10000, 20000, 40000, 80000, 160000, 320000, 600000, 600000 };
    int64_t now = 1000;
    for (const auto backOff : expected)
    {
        SCOPED_TRACE (backOff);
        answers.Vnote (7, 0x7f000002, {}, now);
        EXPECT_TRUE (answers.VbacksOff (7, 0x7f000002, now + backOff - 1));
        EXPECT_FALSE (answers.VbacksOff (7, 0x7f000002, now + backOff));
        EXPECT_FALSE (answers.VbacksOff (7, 0x7f000003, now)) << "another address is asked";
        now += backOff;
    }
    for (int n = 0; n < 100; ++n)
        answers.Vnote (7, 0x7f000002, {}, now);
    EXPECT_FALSE (answers.VbacksOff (7, 0x7f000002, now + 600000));
}

// Past its bound the entry noted longest ago goes; an ID that made a proxy is forgotten
// at every address; one whose model had no definition is asked once it has one.
TEST (VNoProxyAnswersTest, OldestGoesFirstAndAProxyOrADefinitionEndsTheBackOff)
{
    bool defined = false;
    VNoProxyAnswers answers (smallTable ([&] (const juce::String& model) { return defined && model == "New-1"; }));
    answers.Vnote (1, 10, {}, 0);
    answers.Vnote (2, 10, {}, 0);
    answers.Vnote (1, 10, {}, 0);   // noted again: now the newest
    answers.Vnote (3, 10, {}, 0);
    EXPECT_EQ (answers.VgetCount(), 2);
    EXPECT_TRUE (answers.VbacksOff (1, 10, 1));
    EXPECT_FALSE (answers.VbacksOff (2, 10, 1));
    EXPECT_TRUE (answers.VbacksOff (3, 10, 1));

    answers.Vnote (1, 11, {}, 0);
    answers.Vforget (1);
    EXPECT_FALSE (answers.VbacksOff (1, 10, 1));
    EXPECT_FALSE (answers.VbacksOff (1, 11, 1));
    EXPECT_TRUE (answers.VbacksOff (3, 10, 1));

    answers.Vnote (4, 10, "New-1", 0);
    EXPECT_TRUE (answers.VbacksOff (4, 10, 1));
    defined = true;
    EXPECT_TRUE (answers.VbacksOff (3, 10, 1)) << "refused a place: no definition ends it";
    EXPECT_FALSE (answers.VbacksOff (4, 10, 1));
    EXPECT_EQ (answers.VgetCount(), 1);
}
