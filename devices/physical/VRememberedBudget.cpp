/*
 * Weighs the entries of one write and marks those to leave out, working from sizes and marks alone
 * and keeping no state between calls. Two passes share running byte totals: the first trims
 * entries with a heard time, the second trims the rest against what the first left. The file
 * thread then skips each entry whose reason is not written, and logs the others.
 */
#include "devices/physical/VRememberedBudget.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>

VRememberedBudget::Choice VRememberedBudget::Vchoose (const std::vector<Piece>& pieces, size_t readLimit, int64_t runStart,
                                                      size_t frameBytes)
{
    Choice choice;
    choice.reasons.assign (pieces.size(), Reason::written);
    // Collected before either pass, since an acted entry may come after another of the same ID.
    std::unordered_set<uint64_t> actedIDs;
    for (const auto& piece : pieces)
        if (piece.acted)
            actedIDs.insert (piece.id);
    const auto mayGo = [&] (const Piece& piece) { return actedIDs.count (piece.id) == 0; };

    // The frame counts against the quarter, so entries with a heard time get slightly less than
    // that.
    size_t timedBytes = frameBytes, olderBytes = 0;
    for (const auto& piece : pieces)
        (piece.heard > 0 ? timedBytes : olderBytes) += piece.bytes;

    // The entries that say when they were heard, within a quarter.
    const size_t quarter = readLimit / 4;
    if (timedBytes > quarter)
    {
        std::vector<std::tuple<Reason, int64_t, size_t>> order;
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            const auto& piece = pieces[i];
            if (piece.heard <= 0 || ! mayGo (piece))
                continue;
            const auto reason = piece.confirmed             ? Reason::confirmed
                                : piece.heard >= runStart   ? Reason::unconfirmedHeardNow
                                                            : Reason::unconfirmedNotHeardNow;
            order.emplace_back (reason, piece.heard, i);
        }
        // The order of the Reason enumerators decides who goes first, so reordering them changes
        // the rule; equal times fall back to file order.
        std::sort (order.begin(), order.end());
        for (const auto& [reason, heard, i] : order)
        {
            // Checked before each removal: with a limit of 1000, a frame of 50 and three entries
            // of 100, the total 350 drops to 250 after one removal and the loop stops. If acted
            // entries hold too much, the list runs out and the total stays above the quarter.
            if (timedBytes <= quarter)
                break;
            timedBytes -= pieces[i].bytes;
            choice.reasons[i] = reason;
            ++choice.leftOut;
        }
    }

    // An older build's entries on top, within three quarters.
    const size_t threeQuarters = readLimit / 4 * 3;
    if (timedBytes + olderBytes > threeQuarters)
    {
        std::vector<std::tuple<bool, size_t>> order;   // confirmed, then last in the file first
        for (size_t i = pieces.size(); i-- > 0;)
            if (pieces[i].heard <= 0 && mayGo (pieces[i]))
                order.emplace_back (pieces[i].confirmed, pieces.size() - 1 - i);
        // False sorts before true, so unconfirmed entries lead, and the smallest distance from the
        // end comes first.
        std::sort (order.begin(), order.end());
        for (const auto& [confirmed, fromEnd] : order)
        {
            if (timedBytes + olderBytes <= threeQuarters)
                break;
            const auto i = pieces.size() - 1 - fromEnd;
            olderBytes -= pieces[i].bytes;
            choice.reasons[i] = confirmed ? Reason::olderConfirmed : Reason::olderUnconfirmed;
            ++choice.leftOut;
        }
    }
    choice.bytes = timedBytes + olderBytes;
    return choice;
}

const char* VRememberedBudget::VdescribeReason (Reason reason)
{
    switch (reason)
    {
        case Reason::unconfirmedNotHeardNow: return "never confirmed and not heard in this run";
        case Reason::unconfirmedHeardNow:    return "never confirmed, heard in this run";
        case Reason::confirmed:              return "confirmed, heard longest ago";
        case Reason::olderUnconfirmed:       return "an older build's, never confirmed, past three quarters of the reader's limit";
        case Reason::olderConfirmed:         return "an older build's, confirmed, past three quarters of the reader's limit";
        case Reason::written:                break;
    }
    return "written";
}
