// The rule of what a write of the remembered-device list leaves out, on its own: the
// entries of one write as sizes and marks, the reader's limit lowered step by step.
#include "devices/physical/VRememberedBudget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Piece = VRememberedBudget::Piece;
using Reason = VRememberedBudget::Reason;

constexpr int64_t runStart = 1000000;
constexpr size_t lineBytes = 100;

/** The IDs left out, in the pieces' order, each with the letter of its reason. */
std::string leftOut (const std::vector<Piece>& pieces, const VRememberedBudget::Choice& choice)
{
    static const char letters[] = "-UHCuc";
    std::string text;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (choice.reasons[i] != Reason::written)
            text += std::to_string (pieces[i].id) + letters[(int) choice.reasons[i]] + " ";
    return text;
}

/** A write: strangers, the site's units, one the user acted on with a twin, and an
    older build's entry, each a line of `lineBytes`. */
std::vector<Piece> aWrite()
{
    return {
        { 1, lineBytes, 10, false, false },             // a stranger of an earlier run
        { 2, lineBytes, 5, false, false },              // one heard before it
        { 3, lineBytes, runStart + 1, false, false },   // a stranger heard now
        { 4, lineBytes, 1, true, false },               // a unit heard long ago (or in the future)
        { 5, lineBytes, runStart + 2, true, false },    // a unit heard now
        { 6, lineBytes, 2, false, true },               // what the user acted on...
        { 6, lineBytes, 3, false, false },              // ...and its twin
        { 7, lineBytes, 0, false, false },              // an older build's
    };
}
} // namespace

// Past the quarter, the strangers go before the site's units: the unconfirmed not heard
// in this run (heard longest ago first), then those heard now, then the confirmed;
// what the user acted on, and every entry of its ID, never; an older build's entry
// stays while the file is within three quarters.
TEST (VRememberedBudget, StrangersGoFirstTheSitesUnitsLastAndWhatTheUserActedOnNever)
{
    const auto pieces = aWrite();
    // Room for four timed lines.
    const auto choice = VRememberedBudget::Vchoose (pieces, 4 * 4 * lineBytes, runStart, 0);
    EXPECT_EQ (leftOut (pieces, choice), "1U 2U 3H ");
    EXPECT_EQ (choice.leftOut, 3);
    EXPECT_EQ (choice.bytes, 5 * lineBytes) << "four timed lines and the older build's";

    // However low the limit, the acted-on ID's two entries are written.
    const auto tight = VRememberedBudget::Vchoose (pieces, 4, runStart, 0);
    for (size_t i = 0; i < pieces.size(); ++i)
        EXPECT_EQ (tight.reasons[i] == Reason::written, pieces[i].id == 6) << pieces[i].id;
}

// Lowering the limit a line at a time leaves out the next entry of the order, and an
// older build's entries go only past three quarters, unconfirmed first, last in the
// file first.
TEST (VRememberedBudget, ALowerLimitLeavesOutTheNextOfTheOrder)
{
    struct Row
    {
        size_t readLimit;       ///< a quarter holds readLimit / 400 lines
        const char* leftOut;
    };
    const Row rows[] = {
        { 3200, "" },
        { 2800, "" },
        { 2400, "2U " },
        { 2000, "1U 2U " },
        { 1600, "1U 2U 3H " },
        { 1200, "1U 2U 3H 4C " },
        { 800, "1U 2U 3H 4C 5C " },
        { 400, "1U 2U 3H 4C 5C " },      // three quarters still hold the acted-on pair and the older line
        { 320, "1U 2U 3H 4C 5C 7u " },
    };
    const auto pieces = aWrite();
    for (const auto& row : rows)
        EXPECT_EQ (leftOut (pieces, VRememberedBudget::Vchoose (pieces, row.readLimit, runStart, 0)), row.leftOut) << row.readLimit;

    // An older build's entries beside one timed line.
    const std::vector<Piece> older = {
        { 1, lineBytes, 0, true, false },  { 2, lineBytes, 0, false, false }, { 3, lineBytes, 0, true, false },
        { 4, lineBytes, 0, false, false }, { 5, lineBytes, 0, false, true },  { 6, lineBytes, runStart + 1, false, false },
    };
    const Row olderRows[] = {
        { 800, "" },                    // six lines within three quarters (600)
        { 668, "4u " },                 // within 501: the last unconfirmed goes
        { 536, "2u 4u " },
        { 400, "2u 3c 4u " },           // then the confirmed, last in the file first
        { 396, "2u 3c 4u 6H " },        // a quarter of 99 holds no timed line
        { 260, "1c 2u 3c 4u 6H " },     // only the acted-on one stays
    };
    for (const auto& row : olderRows)
        EXPECT_EQ (leftOut (older, VRememberedBudget::Vchoose (older, row.readLimit, runStart, 0)), row.leftOut) << row.readLimit;
}
