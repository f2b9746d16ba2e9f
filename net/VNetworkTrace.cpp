#include "net/VNetworkTrace.h"

#include "core/VNetworkCaptureState.h"

#include <atomic>

namespace
{
std::atomic<bool> traceOn { false };

juce::CriticalSection& observerLock()
{
    static juce::CriticalSection lock;
    return lock;
}

VNetworkTrace::Observer* observer = nullptr;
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
    VUtility::VlogNetworkMessage (address, port, kind, static_cast<const uint8_t*> (data), length);
    const juce::ScopedLock sl (observerLock());
    if (observer != nullptr)
        observer->VmessageRecorded (address, port, kind,
                                    juce::MemoryBlock (data, data != nullptr && length > 0 ? (size_t) length : 0));
}

void VsetObserver (Observer* newObserver)
{
    const juce::ScopedLock sl (observerLock());
    observer = newObserver;
}
} // namespace VNetworkTrace
