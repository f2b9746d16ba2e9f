/*
 * Plays the device end of a boot protocol as a state machine driven by received bytes. vreceived
 * gathers them in pending and moves stage forward as each expected code or length is complete; at
 * stage 4 vparseBlocks takes over and checks the blocks. Stage 5 is the CPU board's console, fed
 * by vidle, and stage 9 is the end, where nothing more is answered. Counters are atomic and the
 * two recorded lists sit behind recordLock, so other threads can read them meanwhile.
 */
#include "peers/VSimulatedMarwenBootLoader.h"

#include <algorithm>

namespace
{
const char* const bootLoaderPrompt = "Hit any key to stop autoboot: ";
} // namespace

VSimulatedMarwenBootLoader::VSimulatedMarwenBootLoader (const Options& o)
    : options (o)
{
    // Started in the body, once options and the other members exist, because the callbacks use
    // them.
    Vstart();
}

VSimulatedMarwenBootLoader::~VSimulatedMarwenBootLoader()
{
    // Stopped here and not left to the base destructor, which runs when these members are already
    // gone.
    Vstop();
}

uint32_t VSimulatedMarwenBootLoader::VcomputeCRC32 (const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        // Low bit first: each 1 shifted out folds the polynomial in. Empty input skips both loops
        // and gives 0.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

std::vector<std::vector<uint8_t>> VSimulatedMarwenBootLoader::VgetBlockTrailers() const
{
    const juce::ScopedLock sl (recordLock);
    return trailers;
}

std::vector<uint8_t> VSimulatedMarwenBootLoader::VgetAfterPrompt() const
{
    const juce::ScopedLock sl (recordLock);
    return afterPrompt;
}

bool VSimulatedMarwenBootLoader::vtake (const std::vector<uint8_t>& pattern)
{
    // Whatever precedes the pattern is dropped with it: 00 40 0D searched for 40 leaves 0D.
    // Without a match pending stays whole, so a code split over two reads is still found.
    const auto at = std::search (pending.begin(), pending.end(), pattern.begin(), pattern.end());
    if (at == pending.end())
        return false;
    pending.erase (pending.begin(), at + (std::ptrdiff_t) pattern.size());
    return true;
}

void VSimulatedMarwenBootLoader::vparseBlocks()
{
    const auto size = (size_t) options.blockSize;
    while (! pending.empty() && stage == 4)
    {
        bool good = true;
        if (pending[0] == 0x02)
        {
            pending.erase (pending.begin());
            ++erasedBlocks;
        }
        else if (pending[0] == 0x01)
        {
            // A data block is 01, the payload and four CRC bytes, 8197 bytes for a payload of
            // 8192. An incomplete one waits untouched for the next read.
            if (pending.size() < size + 5)
                return;
            const uint32_t crc = VcomputeCRC32 (pending.data() + 1, size);
            const std::vector<uint8_t> trailer (pending.begin() + 1 + (std::ptrdiff_t) size,
                                                pending.begin() + 5 + (std::ptrdiff_t) size);
            // The CRC covers the payload alone and is sent high byte first: 0x12345678 must arrive
            // as 12 34 56 78.
            good = trailer[0] == (uint8_t) (crc >> 24) && trailer[1] == (uint8_t) (crc >> 16)
                   && trailer[2] == (uint8_t) (crc >> 8) && trailer[3] == (uint8_t) crc;
            {
                const juce::ScopedLock sl (recordLock);
                trailers.push_back (trailer);
            }
            pending.erase (pending.begin(), pending.begin() + 5 + (std::ptrdiff_t) size);
            ++(good ? dataBlocks : badBlocks);
        }
        else
        {
            // Nothing but 01 and 02 may start a block.
            pending.erase (pending.begin());
            ++strayBytes;
            continue;
        }

        if (! good)
        {
            Vsend ({ 0x08, 0x02, 0x09 });
            stage = 9;
            return;
        }
        Vsend ({ 0x06, 0x02, 0x03 });
        // Erased and data blocks count alike, so three data blocks and one erased complete a
        // blockCount of 4.
        if (dataBlocks + erasedBlocks >= options.blockCount)
            stage = options.board == Board::cpu ? 5 : 9;
    }
}

void VSimulatedMarwenBootLoader::vreceived (const uint8_t* data, size_t size)
{
    if (stage == 5)
    {
        // The console: everything the PC typed after the prompt.
        const juce::ScopedLock sl (recordLock);
        afterPrompt.insert (afterPrompt.end(), data, data + size);
        return;
    }
    if (options.board == Board::wallPanel && stage < 2)
        interrupts += (int) std::count (data, data + size, (uint8_t) 0x7E);
    pending.insert (pending.end(), data, data + size);

    switch (options.board)
    {
        case Board::mainIO:
            if (stage == 0)
            {
                std::vector<uint8_t> code;
                // With the default boot ID, type 4 waits for 06 09 02 12 34 and types other than 2
                // and 4 for 08 02 07 12 34.
                if (options.recoveryType == 2)
                    code = { 0x05, 0x03, 0x08 };
                else
                    code = { (uint8_t) (options.recoveryType == 4 ? 0x06 : 0x08), (uint8_t) (options.recoveryType == 4 ? 0x09 : 0x02),
                             (uint8_t) (options.recoveryType == 4 ? 0x02 : 0x07), options.bootIDHigh, options.bootIDLow };
                if (! vtake (code))
                    return;
                std::vector<uint8_t> reply { 0x0C, 0x06, 0x09 };
                if (options.recoveryType == 2)
                {
                    if (options.bootIDReply.empty())
                        reply.insert (reply.end(), { options.bootIDLow, options.bootIDHigh });
                    else
                        reply.insert (reply.end(), options.bootIDReply.begin(), options.bootIDReply.end());
                }
                reply.insert (reply.end(), options.acknowledgement.begin(), options.acknowledgement.end());
                Vsend (reply.data(), reply.size());
                stage = 1;
                // Bytes that came along with the code are dropped, so the first piece is counted
                // from the next read.
                pending.clear();
                return;
            }
            // One read may complete several pieces, each with its own reply: 8200 bytes give two
            // and leave 4 waiting.
            while (stage == 1 && pending.size() >= 4098)
            {
                pending.erase (pending.begin(), pending.begin() + 4098);
                // Counted from 1, so an errorAfterPieces of 3 replaces the third acknowledgement,
                // and -1 never matches.
                const int n = ++pieces;
                if (n == options.errorAfterPieces)
                {
                    Vsend (options.errorReply.data(), options.errorReply.size());
                    stage = 9;
                    return;
                }
                Vsend (options.acknowledgement.data(), options.acknowledgement.size());
            }
            return;

        case Board::cpu:
            // Separate ifs rather than else branches let one read carry the board through several
            // stages.
            if (stage == 0 && vtake ({ 0x07, 0x01, 0x06 }))
            {
                std::vector<uint8_t> reply { 0x0C, 0x06, 0x09 };
                reply.insert (reply.end(), options.cpuBootID.begin(), options.cpuBootID.end());
                Vsend (reply.data(), reply.size());
                stage = 1;
            }
            if (stage == 1 && vtake ({ 0x40 }))
            {
                Vsend ({ 0xBF, 0x0D, 0x00, 0x00 });
                stage = 2;
            }
            // The size is rounded down to whole groups of four: 1003 waits for 1000 bytes.
            if (stage == 2 && pending.size() >= options.programSize / 4 * 4)
            {
                pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) (options.programSize / 4 * 4));
                Vsend ({ 0x03, 0x03 });
                stage = 3;
            }
            if (stage == 3 && vtake ({ 0x02, 0x50, 0x20, 0x03 }))
            {
                eraseSeen = true;
                Vsend ({ 0x06, 0x02, 0x03 });
                stage = 4;
            }
            vparseBlocks();
            return;

        case Board::wallPanel:
            // The count runs across reads; clearing pending then removes the 7E bytes before the
            // erase command is looked for.
            if (stage == 0 && interrupts.load() >= options.interruptsBeforeAnswer)
            {
                pending.clear();
                Vsend ({ 0x0C, 0x06, 0x09, 0x03 });
                stage = 1;
                return;
            }
            if (stage == 1 && vtake ({ 0x08, 0x61, 0x20, 0x05 }))
            {
                eraseSeen = true;
                stage = 4;
                if (! options.finishErase)
                {
                    stage = 9;
                    return;
                }
                Vsend ({ 0x06, 0x02, 0x03 });
            }
            vparseBlocks();
            return;
    }
}

// The CPU board's console repeats its countdown until a key arrives, as a real boot
// loader prints its countdown, so the prompt is seen whenever the port reopens.
void VSimulatedMarwenBootLoader::vidle()
{
    if (stage != 5 || ! VgetAfterPrompt().empty())
        return;
    std::string output;
    // Only the first pass sends the boot output, A to Z over and over; later passes repeat the
    // prompt alone.
    if (! promptSent.load())
        for (size_t i = 0; i < options.bootOutputBytes; ++i)
            output += (char) ('A' + (int) (i % 26));
    output += bootLoaderPrompt;
    VsendText (output.c_str());
    promptSent = true;
}
