#pragma once

#include "peers/VSimulatedSerialDevice.h"

#include <functional>

/**
    A second-line device's USB boot loader on a simulated serial line: it repeats
    03 03 (from the start, or only after a simulated power cycle), answers the
    start command 02 c1 c2 03 with 06 02 03 and acknowledges every block of the
    configured size with 06 02 03. Runs on the peer's thread.
*/
class VSimulatedBorelineUSBDevice : public VSimulatedSerialDevice
{
public:
    /** A clock in milliseconds: the test's, so that the device's silence is measured
        on the same time as the waits of the code under test. */
    using Clock = std::function<juce::int64()>;

    /** `silentMs`: how long, on `clock` (real time when empty), it stays silent
        before its first 03 03. */
    VSimulatedBorelineUSBDevice (int blockSize, int silentMs, Clock clock = {});
    ~VSimulatedBorelineUSBDevice() override;

    int VgetBlocksReceived() const noexcept     { return blocks.load(); }
    /** The start command it received (empty before). */
    std::vector<uint8_t> VgetStartCommand() const;
    /** The bytes of the blocks, in order. */
    std::vector<uint8_t> VgetBlockBytes() const;

protected:
    void vreceived (const uint8_t* data, size_t size) override;
    void vidle() override;

private:
    juce::int64 vnow() const;

    int blockSize;
    Clock clock;
    juce::int64 firstAnswerAt;
    std::atomic<bool> started { false };
    std::atomic<int> blocks { 0 };
    std::vector<uint8_t> pending;
    mutable juce::CriticalSection recordLock;
    std::vector<uint8_t> startCommand, blockBytes;
};
