// The first line's framing on a source that hands out prepared reads, on a clock the
// reads move: what is cut, what is dropped, and when a read gives up.
#include "VNetTestSupport.h"

#include "net/VMarwenFrameReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
/** Each read hands out the next piece and moves the clock by `stepMs`; past the last
    piece reads bring nothing (and move the clock too). */
struct PieceSource : VMarwenFrameReader::Source
{
    PieceSource (std::vector<std::string> piecesToGive, VManualClock& clockToMove, int step)
        : pieces (std::move (piecesToGive)), clock (clockToMove), stepMs (step)
    {
    }

    int VreceiveInto (void* buffer, int maximum, int) override
    {
        ++reads;
        clock.Vadvance (stepMs);
        if (next >= pieces.size())
            return 0;
        const auto& piece = pieces[next++];
        const int n = std::min (maximum, (int) piece.size());
        std::memcpy (buffer, piece.data(), (size_t) n);
        return n;
    }
    bool VshouldStop() override  { return false; }
    bool VisConnected() override { return true; }

    std::vector<std::string> pieces;
    size_t next = 0;
    VManualClock& clock;
    const int stepMs;
    int reads = 0;
};
} // namespace

// Bytes before a start byte go, bytes after a message stay for the next; a reply that
// trickles within the idle limit is taken unless the whole-life bound passes first.
TEST (VMarwenFrameReaderTest, CutsAtStartAndEndAndGivesUpAtTheWholeLifeBound)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> pieces;
        int wholeLimitMs;
        std::vector<std::string> messages;   // what successive reads cut ("" for none)
    };
    const std::string ok = "\x1bOk /Sys/Ip:1\r";
    std::vector<std::string> drip;
    for (const char byte : ok)
        drip.emplace_back (1, byte);
    const Case cases[] = {
        { "junk before, the next message after", { "xx" + ok.substr (0, 4), ok.substr (4) + ok }, 0, { ok, ok, "" } },
        { "a drip within the idle limit, no whole-life bound", drip, 0, { ok } },
        { "a drip within the whole-life bound", drip, 300 * (int) ok.size(), { ok } },
        { "a drip past the whole-life bound", drip, 1000, { "" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VManualClock clock;
        PieceSource source (c.pieces, clock, 300);
        VMarwenFrameReader reader;
        VMarwenFrameReader::Settings settings;
        settings.idleLimitMs = 400;
        settings.wholeLimitMs = c.wholeLimitMs;
        for (const auto& expected : c.messages)
        {
            juce::MemoryBlock block (16);
            int length = 0;
            const auto outcome = reader.Vread (source, clock, settings, block, length);
            EXPECT_EQ (outcome == VMarwenFrameReader::Outcome::message, ! expected.empty());
            EXPECT_EQ (std::string (static_cast<const char*> (block.getData()), (size_t) length), expected);
        }
    }
}

// However the bytes trickle, a read with a whole-life bound of 1 s ends by the read
// that begins at or past it: 4 reads of 300 ms.
TEST (VMarwenFrameReaderTest, ADripEndsAtTheFirstReadPastTheWholeLifeBound)
{
    VManualClock clock;
    std::vector<std::string> junkDrip (100, "\x1bx");
    PieceSource source (junkDrip, clock, 300);
    VMarwenFrameReader reader;
    VMarwenFrameReader::Settings settings;
    settings.idleLimitMs = 400;
    settings.wholeLimitMs = 1000;
    const auto startedAt = clock.VgetMilliseconds();
    juce::MemoryBlock block (16);
    int length = 0;
    EXPECT_EQ (reader.Vread (source, clock, settings, block, length), VMarwenFrameReader::Outcome::none);
    EXPECT_EQ (source.reads, 4);
    EXPECT_EQ (clock.VgetMilliseconds() - startedAt, 1200);
}
