#include "net/VNetworkTrace.h"

#include "core/VNetworkCaptureState.h"

#include <atomic>
#include <cstring>

namespace
{
std::atomic<bool> traceOn { false };

juce::CriticalSection& observerLock()
{
    static juce::CriticalSection lock;
    return lock;
}

VNetworkTrace::Observer* observer = nullptr;

/** A first-line message with the value of each secret target (the device password,
    the Bluetooth PIN) replaced by '*' (same length), so that neither what is entered
    nor what a device reports reaches the capture; other bytes come back as given. */
juce::MemoryBlock traceMaskedCopy (const void* data, int length)
{
    juce::MemoryBlock copy (data, data != nullptr && length > 0 ? (size_t) length : 0);
    static const char* const secretTargets[] = { "/Dev/Password:", "/CPU/BT/PinCode:" };
    auto* bytes = static_cast<char*> (copy.getData());
    const auto size = copy.getSize();
    for (auto* target : secretTargets)
    {
        const auto targetLength = std::strlen (target);
        for (size_t i = 0; i + targetLength <= size; ++i)
        {
            if (std::memcmp (bytes + i, target, targetLength) != 0)
                continue;
            for (size_t j = i + targetLength; j < size && bytes[j] != 0 && bytes[j] != 0x0d && bytes[j] != ';'; ++j)
                bytes[j] = '*';
            i += targetLength - 1;
        }
    }
    return copy;
}
} // namespace

namespace VNetworkTrace
{
bool VisOn()
{
    return VUtility::VisNetworkTraceOn() || traceOn.load();
}

void VsetOn (bool on)
{
    traceOn = on;
}

void Vrecord (const juce::String& address, int port, int kind, const void* data, int length)
{
    auto masked = traceMaskedCopy (data, length);
    VUtility::VlogNetworkMessage (address, port, kind, static_cast<const uint8_t*> (masked.getData()), (int) masked.getSize());
    const juce::ScopedLock sl (observerLock());
    if (observer != nullptr)
        observer->VmessageRecorded (address, port, kind, std::move (masked));
}

void VsetObserver (Observer* newObserver)
{
    const juce::ScopedLock sl (observerLock());
    observer = newObserver;
}
} // namespace VNetworkTrace
