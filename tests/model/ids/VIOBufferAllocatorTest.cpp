/*
 * Checks which audio and logic I/O buffer IDs the allocators hand out, and in what order. The
 * Boreline allocators are built from point counts and lay the kinds out as consecutive blocks,
 * followed by an empty input ID, an empty output ID and the general IDs. The Marwen allocators are
 * built from a first ID, put the two empty IDs there and refuse calls for a particular kind. In
 * both, 0xFFFF means that no ID could be given, and a log line reports it, so tests that count
 * such lines create their VLogCapture before making the calls. The last test goes through the
 * static calls, which depend on a current allocator.
 */
#include "model/ids/VScopedIOBufferAllocators.h"
#include "model/ids/VUniqueAudioIOBufferID.h"
#include "model/ids/VUniqueLogicIOBufferID.h"

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Collects IDs until next answers 0xFFFF, which is left out of the result. The refused call is
// really made, so one drain leaves one "exceed maximum count" line in the log. A source that never
// answers 0xFFFF would keep this looping.
std::vector<uint16_t> drain (const std::function<uint16_t()>& next)
{
    std::vector<uint16_t> ids;
    for (;;)
    {
        const auto id = next();
        if (id == 0xFFFF)
            return ids;
        ids.push_back (id);
    }
}

// Both ends are included: span (4, 5) gives 4 and 5, and span (10, 10) gives one ID.
std::vector<uint16_t> span (uint16_t first, uint16_t last)
{
    std::vector<uint16_t> ids;
    // The counter is wider than the IDs because a uint16_t would wrap to 0 after 0xFFFF, and a
    // span ending there would never finish.
    for (uint32_t i = first; i <= last; ++i)
        ids.push_back ((uint16_t) i);
    return ids;
}
} // namespace

class VIOBufferAllocatorTest : public VTempDataFolder {};

TEST_F (VIOBufferAllocatorTest, SecondLineAudioNumberPlan)
{
    VLogCapture log;
    // Four analog and two network points per direction, nothing reserved. All inputs come before
    // all outputs, so the blocks fill 2 x (4 + 2) = 12 IDs and the empty input lands on 12.
    VUniqueBorelineAudioIOBufferID audio (4, 2, 0);

    EXPECT_EQ (drain ([&] { return audio.VgetNextAnalogInputID(); }), span (0, 3));
    EXPECT_EQ (drain ([&] { return audio.VgetNextNetworkInputID(); }), span (4, 5));
    EXPECT_EQ (drain ([&] { return audio.VgetNextAnalogOutputID(); }), span (6, 9));
    EXPECT_EQ (drain ([&] { return audio.VgetNextNetworkOutputID(); }), span (10, 11));
    EXPECT_EQ (audio.VgetEmptyInputID(), 12);
    EXPECT_EQ (audio.VgetEmptyOutputID(), 13);
    // No general ID is taken yet, so the largest ID is that of the empty output.
    EXPECT_EQ (audio.VgetLargestIOBufferID(), 13);
    EXPECT_EQ (audio.VtakeGeneralID(), 14);

    EXPECT_EQ (log.count ("VUniqueBorelineAudioIOBufferID::VgetNextAnalogInputID: Object ID exceed maximum count"), 1);
    EXPECT_EQ (log.count ("VUniqueBorelineAudioIOBufferID::VgetNextNetworkOutputID: Object ID exceed maximum count"), 1);
}

TEST_F (VIOBufferAllocatorTest, SecondLineReservedIDsAreNeverHandedOut)
{
    VUniqueBorelineAudioIOBufferID audio (2, 1, 5);   // 0-1, 2, 3-4, 5; reserved 6-10
    // The points use 2 x (2 + 1) = 6 IDs and the five reserved ones follow, so the empty input is
    // 6 + 5 = 11.
    EXPECT_EQ (audio.VgetEmptyInputID(), 11);
    EXPECT_EQ (audio.VgetEmptyOutputID(), 12);
    EXPECT_EQ (audio.VtakeGeneralID(), 13);
}

TEST_F (VIOBufferAllocatorTest, SecondLineLogicNumberPlan)
{
    // Unlike the audio plan, inputs and outputs alternate by kind: three logic inputs, three logic
    // outputs, two control inputs, two control outputs, then one trigger output, 11 IDs in all.
    VUniqueBorelineLogicIOBufferID logic (3, 2, 1);
    EXPECT_EQ (drain ([&] { return logic.VgetNextLogicInputID(); }), span (0, 2));
    EXPECT_EQ (drain ([&] { return logic.VgetNextLogicOutputID(); }), span (3, 5));
    EXPECT_EQ (drain ([&] { return logic.VgetNextControlInputID(); }), span (6, 7));
    EXPECT_EQ (drain ([&] { return logic.VgetNextControlOutputID(); }), span (8, 9));
    EXPECT_EQ (drain ([&] { return logic.VgetNextTriggerOutputID(); }), span (10, 10));
    EXPECT_EQ (logic.VgetEmptyInputID(), 11);
    EXPECT_EQ (logic.VgetEmptyOutputID(), 12);
    EXPECT_EQ (logic.VtakeGeneralID(), 13);
}

TEST_F (VIOBufferAllocatorTest, KindWithoutPointsHasNoIDs)
{
    VLogCapture log;
    VUniqueBorelineAudioIOBufferID audio (0, 2, 0);
    EXPECT_EQ (audio.VgetNextAnalogInputID(), 0xFFFF);
    EXPECT_EQ (audio.VgetNextAnalogOutputID(), 0xFFFF);
    // A kind with a count of 0 takes up no numbers, so the network inputs move down to 0.
    EXPECT_EQ (audio.VgetNextNetworkInputID(), 0);
    EXPECT_EQ (log.count ("VUniqueBorelineAudioIOBufferID::VgetNextAnalogInputID: Object ID exceed maximum count"), 1);

    VUniqueBorelineLogicIOBufferID logic (0, 0, 0);
    EXPECT_EQ (logic.VgetNextTriggerOutputID(), 0xFFFF);
    EXPECT_EQ (logic.VgetEmptyInputID(), 0);
    // With no points at all the two empty IDs are 0 and 1, which makes 2 the first general ID.
    EXPECT_EQ (logic.VtakeGeneralID(), 2);
}

TEST_F (VIOBufferAllocatorTest, FirstLineGeneralIDsReuseTheLowestFree)
{
    VUniqueMarwenAudioIOBufferID audio (0x1000);
    EXPECT_EQ (audio.VgetEmptyInputID(), 0x1000);
    EXPECT_EQ (audio.VgetEmptyOutputID(), 0x1001);
    EXPECT_EQ (audio.VgetLargestIOBufferID(), 0x1001);

    EXPECT_EQ (audio.VtakeGeneralID(), 0x1002);
    EXPECT_EQ (audio.VgetLargestIOBufferID(), 0x1002);
    EXPECT_EQ (audio.VtakeGeneralID(), 0x1003);
    EXPECT_EQ (audio.VtakeGeneralID(), 0x1004);

    audio.VreleaseGeneralID (0x1003);
    audio.VreleaseGeneralID (0x1003);   // not taken any more: ignored
    audio.VreleaseGeneralID (0x0500);   // outside the general range: ignored
    // The answer is the ID just below the lowest free one, not the highest one held: 0x1004 is
    // still taken here, but the gap at 0x1003 decides.
    EXPECT_EQ (audio.VgetLargestIOBufferID(), 0x1002);
    EXPECT_EQ (audio.VtakeGeneralID(), 0x1003);
    // 0x1004 was never released, so the search passes over it.
    EXPECT_EQ (audio.VtakeGeneralID(), 0x1005);
}

TEST_F (VIOBufferAllocatorTest, GeneralRangeExhaustion)
{
    VLogCapture log;
    VUniqueMarwenAudioIOBufferID audio (0xFFF0);    // general IDs 0xFFF2 and 0xFFF3 only
    EXPECT_EQ (audio.VtakeGeneralID(), 0xFFF2);
    EXPECT_EQ (audio.VtakeGeneralID(), 0xFFF3);
    EXPECT_EQ (audio.VtakeGeneralID(), 0xFFFF);
    // With no free general ID left there is no gap to measure from, so this call also answers
    // 0xFFFF and logs under its own name.
    EXPECT_EQ (audio.VgetLargestIOBufferID(), 0xFFFF);
    EXPECT_EQ (log.count ("VUniqueAudioIOBufferID::VgetNextIOBufferID: Object ID exceed maximum count"), 1);
    EXPECT_EQ (log.count ("VUniqueAudioIOBufferID::VgetLargestIOBufferID: Object ID exceed maximum count"), 1);

    // The two empty IDs would put the first general ID at 0xFFF6, already beyond the last allowed
    // one, 0xFFF3.
    VUniqueMarwenLogicIOBufferID logic (0xFFF4);    // no general range at all
    EXPECT_EQ (logic.VtakeGeneralID(), 0xFFFF);
    EXPECT_EQ (log.count ("VUniqueLogicIOBufferID::VgetNextIOBufferID: Object ID exceed maximum count"), 1);
}

TEST_F (VIOBufferAllocatorTest, WholeGeneralRangeFillsAndEmpties)
{
    VLogCapture log;
    VUniqueBorelineLogicIOBufferID logic (0, 0, 0);
    const auto ids = drain ([&] { return logic.VtakeGeneralID(); });
    // General IDs run from 2 to 0xFFF3, which is 65522 of them. This is an ASSERT because back()
    // on an empty vector would be undefined.
    ASSERT_EQ (ids.size(), (size_t) (0xFFF4 - 2));
    EXPECT_EQ (ids.back(), 0xFFF3);
    EXPECT_EQ (log.count ("VUniqueLogicIOBufferID::VgetNextIOBufferID: Object ID exceed maximum count"), 1);

    logic.VreleaseGeneralID (0x8000);
    // One gap in an otherwise full range is enough to pull the largest ID down to 0x7FFF, although
    // IDs up to 0xFFF3 are still held.
    EXPECT_EQ (logic.VgetLargestIOBufferID(), 0x7FFF);
    EXPECT_EQ (logic.VtakeGeneralID(), 0x8000);
}

TEST_F (VIOBufferAllocatorTest, FirstLinePerKindCallsAreRefused)
{
    VLogCapture log;
    VUniqueMarwenAudioIOBufferID audio (0x1000);
    VUniqueMarwenLogicIOBufferID logic (0);

    // line is the start of the expected log message and also labels a failure. The lambdas hold
    // references, so both allocators have to outlive the table.
    struct Case { const char* line; std::function<uint16_t()> call; };
    const Case cases[] = {
        { "VUniqueMarwenAudioIOBufferID::VgetNextAnalogInputID",   [&] { return audio.VgetNextAnalogInputID(); } },
        { "VUniqueMarwenAudioIOBufferID::VgetNextNetworkInputID",  [&] { return audio.VgetNextNetworkInputID(); } },
        { "VUniqueMarwenAudioIOBufferID::VgetNextAnalogOutputID",  [&] { return audio.VgetNextAnalogOutputID(); } },
        { "VUniqueMarwenAudioIOBufferID::VgetNextNetworkOutputID", [&] { return audio.VgetNextNetworkOutputID(); } },
        { "VUniqueMarwenLogicIOBufferID::VgetNextLogicInputID",    [&] { return logic.VgetNextLogicInputID(); } },
        { "VUniqueMarwenLogicIOBufferID::VgetNextControlInputID",  [&] { return logic.VgetNextControlInputID(); } },
        { "VUniqueMarwenLogicIOBufferID::VgetNextLogicOutputID",   [&] { return logic.VgetNextLogicOutputID(); } },
        { "VUniqueMarwenLogicIOBufferID::VgetNextControlOutputID", [&] { return logic.VgetNextControlOutputID(); } },
        { "VUniqueMarwenLogicIOBufferID::VgetNextTriggerOutputID", [&] { return logic.VgetNextTriggerOutputID(); } },
    };
    for (const auto& tc : cases)
    {
        EXPECT_EQ (tc.call(), 0xFFFF) << tc.line;
        // The message names the method, so a count of 1 shows that the call logged once and under
        // its own name.
        EXPECT_EQ (log.count (juce::String (tc.line) + ": Should not be called. Error"), 1) << tc.line;
    }
    // Refusals take nothing from the general range.
    EXPECT_EQ (logic.VtakeGeneralID(), 2);
}

TEST_F (VIOBufferAllocatorTest, CurrentAllocatorsServeOnlyDuringTheScope)
{
    VLogCapture log;
    VUniqueMarwenAudioIOBufferID audio (0x1000);
    VUniqueMarwenLogicIOBufferID logic (0);
    {
        // From here to the end of the block the static calls are served by these two objects. The
        // audio and logic sides are separate: the first audio ID is 0x1002 and the first logic ID
        // is 2.
        VScopedIOBufferAllocators current (audio, logic);
        EXPECT_EQ (VUniqueAudioIOBufferID::VgetNextIOBufferID(), 0x1002);
        EXPECT_EQ (VUniqueLogicIOBufferID::VgetNextIOBufferID(), 2);
        EXPECT_EQ (VUniqueLogicIOBufferID::VgetNextIOBufferID(), 3);
        VUniqueLogicIOBufferID::VreleaseIOBufferID (2);
        EXPECT_EQ (VUniqueLogicIOBufferID::VgetNextIOBufferID(), 2);
    }
    EXPECT_EQ (VUniqueAudioIOBufferID::VgetCurrentAllocator(), nullptr);
    EXPECT_EQ (VUniqueLogicIOBufferID::VgetCurrentAllocator(), nullptr);
    EXPECT_EQ (VUniqueAudioIOBufferID::VgetNextIOBufferID(), 0xFFFF);
    VUniqueLogicIOBufferID::VreleaseIOBufferID (2);     // nothing current: ignored

    // An allocator destroyed while current does not stay behind as a dangling reference.
    {
        VUniqueBorelineAudioIOBufferID temporary (1, 1, 0);
        // Set directly, without the scoped helper, so nothing but the destruction of temporary at
        // the end of this block can clear the current allocator.
        VUniqueAudioIOBufferID::VsetCurrentAllocator (&temporary);
    }
    EXPECT_EQ (VUniqueAudioIOBufferID::VgetCurrentAllocator(), nullptr);
}
