// The reassembly of an HTTP reply from the bytes a transfer delivers, as a Lua
// driver's HTTP client does it: the bytes are held in the order they come, taken in
// pieces for the listeners on every pass and whole at the end. Checked against a
// model of the transfer: what the pieces hold, joined with what is still held, is
// every byte accepted, in order; the held bytes never pass the bound, and bytes that
// would take them past it are refused whole; a piece taken during the transfer never
// ends inside a UTF-8 sequence, so a reply of well-formed UTF-8 gives pieces that are
// each well-formed, and their texts join to the text of the whole reply (one
// without a zero byte, where a text ends).
//
// Input: records, each a control byte and, for a delivery, a length byte and that
// many bytes. Control: bit 0 a delivery; bit 1 a pass, which takes a piece; bit 2
// the bound is 64 bytes for the rest of the input (else 1024).
#include "fuzz/VFuzzTarget.h"

#include "net/VURLCurlClientConnection.h"

#include <string>

namespace
{
/** True when the bytes are well-formed UTF-8 (shortest forms, no surrogates, at most
    U+10FFFF), decided byte by byte from the table of the encoding. */
bool wellFormedUTF8 (const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size();)
    {
        const auto lead = (uint8_t) bytes[i];
        size_t length = 0;
        uint8_t low = 0x80, high = 0xbf;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;
        if (i + length > bytes.size())
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            const auto next = (uint8_t) bytes[i + k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf))
                return false;
        }
        i += length;
    }
    return true;
}
} // namespace

VFUZZ_TARGET (http_reply_pieces) (const uint8_t* data, size_t size)
{
    std::unique_ptr<VURLCurlClientConnection::ReplyPieces> pieces;
    size_t bound = 1024;
    std::string accepted, taken;
    juce::String joinedText;
    bool everyPieceWellFormed = true;

    auto newBound = [&] (size_t newLimit)
    {
        // A new bound starts a new transfer.
        bound = newLimit;
        pieces = std::make_unique<VURLCurlClientConnection::ReplyPieces> (bound);
        accepted.clear();
        taken.clear();
        joinedText.clear();
        everyPieceWellFormed = true;
    };
    auto takePiece = [&] (bool all)
    {
        const auto piece = pieces->VtakeBytes (all);
        taken += piece;
        everyPieceWellFormed = everyPieceWellFormed && wellFormedUTF8 (piece);
        joinedText += juce::String::fromUTF8 (piece.data(), (int) piece.size());
        if (! all)
        {
            // What stays is at most the start of one sequence.
            VFUZZ_CHECK (pieces->VgetHeldBytes() <= 3);
            for (size_t k = 0; k < pieces->VgetHeldBytes(); ++k)
                VFUZZ_CHECK ((uint8_t) accepted[accepted.size() - 1 - k] >= 0x80);
        }
    };
    auto checkTransfer = [&]
    {
        VFUZZ_CHECK (pieces->VgetHeldBytes() <= bound);
        VFUZZ_CHECK (taken.size() + pieces->VgetHeldBytes() == accepted.size());
        VFUZZ_CHECK (accepted.compare (0, taken.size(), taken) == 0);
    };
    auto endTransfer = [&]
    {
        takePiece (true);
        VFUZZ_CHECK (taken == accepted && pieces->VgetHeldBytes() == 0);
        // (The texts end at a zero byte, so only replies without one are compared.)
        if (wellFormedUTF8 (accepted) && accepted.find ('\0') == std::string::npos)
        {
            VFUZZ_CHECK (everyPieceWellFormed);
            VFUZZ_CHECK (joinedText == juce::String::fromUTF8 (accepted.data(), (int) accepted.size()));
        }
    };

    newBound (1024);
    for (size_t at = 0; at < size;)
    {
        const uint8_t control = data[at++];
        if ((control & 4) != 0 && bound != 64)
        {
            endTransfer();
            newBound (64);
        }
        if ((control & 1) != 0)
        {
            // The declared length is read before the bytes left are counted.
            size_t length = 0;
            if (at < size)
            {
                const size_t declared = data[at++];
                length = juce::jmin (declared, size - at);
            }
            const auto* bytes = reinterpret_cast<const char*> (data + at);
            at += length;
            const bool fits = pieces->VgetHeldBytes() + length <= bound;
            VFUZZ_CHECK (pieces->Vappend (bytes, length) == fits);
            if (fits)
                accepted.append (bytes, length);
        }
        if ((control & 2) != 0)
            takePiece (false);
        checkTransfer();
    }
    endTransfer();
    return 0;
}
