#include "peers/VSimulatedBorelineUSBDevice.h"

VSimulatedBorelineUSBDevice::VSimulatedBorelineUSBDevice (int size, int silentMs, Clock time)
    : blockSize (size), clock (std::move (time))
{
    firstAnswerAt = vnow() + silentMs;
    Vstart();
}

juce::int64 VSimulatedBorelineUSBDevice::vnow() const
{
    return clock ? clock() : (juce::int64) juce::Time::getMillisecondCounter();
}

VSimulatedBorelineUSBDevice::~VSimulatedBorelineUSBDevice()
{
    Vstop();
}

std::vector<uint8_t> VSimulatedBorelineUSBDevice::VgetStartCommand() const
{
    const juce::ScopedLock sl (recordLock);
    return startCommand;
}

std::vector<uint8_t> VSimulatedBorelineUSBDevice::VgetBlockBytes() const
{
    const juce::ScopedLock sl (recordLock);
    return blockBytes;
}

void VSimulatedBorelineUSBDevice::vidle()
{
    // The boot loader announces itself until the PC starts the upgrade.
    if (! started.load() && vnow() >= firstAnswerAt)
        Vsend ({ 0x03, 0x03 });
}

void VSimulatedBorelineUSBDevice::vreceived (const uint8_t* data, size_t size)
{
    pending.insert (pending.end(), data, data + size);
    if (! started.load())
    {
        for (size_t i = 0; i + 4 <= pending.size(); ++i)
        {
            if (pending[i] == 0x02 && pending[i + 3] == 0x03)
            {
                {
                    const juce::ScopedLock sl (recordLock);
                    startCommand.assign (pending.begin() + (std::ptrdiff_t) i, pending.begin() + (std::ptrdiff_t) i + 4);
                }
                pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) i + 4);
                started = true;
                Vsend ({ 0x06, 0x02, 0x03 });
                break;
            }
        }
        if (! started.load())
            return;
    }
    while (pending.size() >= (size_t) blockSize)
    {
        {
            const juce::ScopedLock sl (recordLock);
            blockBytes.insert (blockBytes.end(), pending.begin(), pending.begin() + blockSize);
        }
        pending.erase (pending.begin(), pending.begin() + blockSize);
        ++blocks;
        Vsend ({ 0x06, 0x02, 0x03 });
    }
}
