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

/** A first-line password message with its value replaced by '*' (same length),
    so that no entered password reaches the capture; other bytes come back as given. */
juce::MemoryBlock traceMaskedCopy (const void* data, int length)
{
    juce::MemoryBlock copy (data, data != nullptr && length > 0 ? (size_t) length : 0);
    static const char target[] = "/Dev/Password:";
    const auto targetLength = sizeof (target) - 1;
    auto* bytes = static_cast<char*> (copy.getData());
    const auto size = copy.getSize();
    for (size_t i = 0; i + targetLength <= size; ++i)
    {
        if (std::memcmp (bytes + i, target, targetLength) != 0)
            continue;
        for (size_t j = i + targetLength; j < size && bytes[j] != 0 && bytes[j] != 0x0d && bytes[j] != ';'; ++j)
            bytes[j] = '*';
        i += targetLength - 1;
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
