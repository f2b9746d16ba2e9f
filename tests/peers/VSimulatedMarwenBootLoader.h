#pragma once

#include "peers/VSimulatedSerialDevice.h"

#include <functional>
#include <vector>

/**
    The boot loaders of the first product line's boards on a simulated serial line,
    speaking the recovery protocol with bytes of its own making (its own CRC-32).

    Main board / I/O: answers the selection code with 0C 06 09 (and, for the main
    board, the boot ID low byte first), then acknowledges every 4098-byte piece.
    CPU board: 0C 06 09 and its boot ID, BF 0D 00 00 after 40, 03 03 once the
    recovery program is in, 06 02 03 after the erase command, then one
    acknowledgement per 16 KiB block and, after the last, boot output and the
    autoboot prompt. Wall panel: 0C 06 09 and 03 after a number of 7E, 06 02 03
    after the erase command, then one acknowledgement per 8 KiB block.

    Blocks are checked against their CRC-32; a bad one is answered 08 02 09. Fault
    switches change one reply. Everything runs on the peer's thread.
*/
class VSimulatedMarwenBootLoader : public VSimulatedSerialDevice
{
public:
    enum class Board { mainIO, cpu, wallPanel };

    struct Options
    {
        Board board = Board::mainIO;
        /** Main board / I/O: the recovery type whose selection code it waits for. */
        int recoveryType = 2;
        uint8_t bootIDHigh = 0x12, bootIDLow = 0x34;
        /** Main board: sent after 0C 06 09 in place of the boot ID when not empty. */
        std::vector<uint8_t> bootIDReply;
        /** Main board / I/O: the acknowledgement form. */
        std::vector<uint8_t> acknowledgement { 0x01, 0x02, 0x03, 0x04 };
        /** Main board / I/O: after this many pieces the reply is `errorReply`; -1 never. */
        int errorAfterPieces = -1;
        std::vector<uint8_t> errorReply { 0x01, 0x02, 0x03, 0x06 };
        /** CPU board: its boot ID reply, and the recovery program size it waits for. */
        std::vector<uint8_t> cpuBootID { 0x20, 0x50 };
        size_t programSize = 0;
        /** CPU board: boot output before the prompt. */
        size_t bootOutputBytes = 100;
        /** Wall panel: how many 7E it takes before it answers. */
        int interruptsBeforeAnswer = 1;
        /** Wall panel: whether it ever finishes the erase. */
        bool finishErase = true;
        /** Block sizes and count of the block transfers. */
        int blockSize = 8192;
        int blockCount = 4096;
    };

    explicit VSimulatedMarwenBootLoader (const Options& options);
    ~VSimulatedMarwenBootLoader() override;

    /** Standard CRC-32 (reflected 0xEDB88320, all ones in and out), bitwise. */
    static uint32_t VcomputeCRC32 (const uint8_t* data, size_t size);

    /** Counts, read from any thread. */
    int VgetPiecesReceived() const noexcept         { return pieces.load(); }
    int VgetDataBlocks() const noexcept             { return dataBlocks.load(); }
    int VgetErasedBlocks() const noexcept           { return erasedBlocks.load(); }
    int VgetBadBlocks() const noexcept              { return badBlocks.load(); }
    int VgetInterruptsSeen() const noexcept         { return interrupts.load(); }
    /** Bytes between blocks that start no block (a sender fault). */
    int VgetStrayBytes() const noexcept             { return strayBytes.load(); }
    bool VhasSeenEraseCommand() const noexcept      { return eraseSeen.load(); }
    bool VhasSentPrompt() const noexcept            { return promptSent.load(); }
    /** The four CRC bytes that ended each data block, in order. */
    std::vector<std::vector<uint8_t>> VgetBlockTrailers() const;
    /** What came after the autoboot prompt (CPU board). */
    std::vector<uint8_t> VgetAfterPrompt() const;

protected:
    void vreceived (const uint8_t* data, size_t size) override;
    void vidle() override;

private:
    bool vtake (const std::vector<uint8_t>& pattern);
    void vparseBlocks();

    Options options;
    std::vector<uint8_t> pending;
    int stage = 0;
    std::atomic<int> pieces { 0 }, dataBlocks { 0 }, erasedBlocks { 0 }, badBlocks { 0 }, interrupts { 0 }, strayBytes { 0 };
    std::atomic<bool> eraseSeen { false }, promptSent { false };
    mutable juce::CriticalSection recordLock;
    std::vector<std::vector<uint8_t>> trailers;
    std::vector<uint8_t> afterPrompt;
};
