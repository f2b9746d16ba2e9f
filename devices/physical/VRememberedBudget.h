#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/**
    Which entries a write of the remembered-device list leaves out, so that the file
    stays readable: the rule alone, over the sizes and marks of the entries of one
    write, without the file.

    - The entries that say when they were heard stay within a quarter of the reader's
      limit (with the list's frame). Past it they are left out in this order:
      unconfirmed ones not heard in this run, unconfirmed ones heard in this run, then
      confirmed ones, each kind heard longest ago first: the site's own units outlast
      strangers' announcements.
    - An older build's entries (never heard by a build that says so) are never left out
      while the whole file stays within three quarters of the reader's limit; past it
      they go, unconfirmed first, each kind last in the file first.
    - An entry the user acted on, and every other entry of its ID, is never left out.

    Leaving an entry out of one write forgets nothing: the caller keeps it and hands it
    to the next write, which writes it once there is room.
*/
class VRememberedBudget
{
public:
    /** One entry of a write, in the order written. */
    struct Piece
    {
        uint64_t id = 0;
        size_t bytes = 0;           ///< its line in the file, line break included
        int64_t heard = 0;          ///< when last heard (0: never, by a build that says so)
        bool confirmed = false;
        bool acted = false;
    };

    /** Why an entry is left out, in the order the rule leaves entries out. */
    enum class Reason
    {
        written,                    ///< not left out
        unconfirmedNotHeardNow,
        unconfirmedHeardNow,
        confirmed,
        olderUnconfirmed,
        olderConfirmed
    };
    static constexpr int reasonCount = 6;

    struct Choice
    {
        std::vector<Reason> reasons;    ///< per piece, in the pieces' order
        size_t bytes = 0;               ///< what is written, the frame included
        int leftOut = 0;
    };

    /** The choice for one write: `readLimit` is the reader's limit, `runStart` the wall
        time this run began (an entry heard since was heard in this run), `frameBytes`
        what the file holds beside its entries. */
    static Choice Vchoose (const std::vector<Piece>& pieces, size_t readLimit, int64_t runStart, size_t frameBytes);

    /** Words for the log: why an entry of the reason was left out. */
    static const char* VdescribeReason (Reason reason);
};
