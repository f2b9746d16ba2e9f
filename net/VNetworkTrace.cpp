#include "net/VNetworkTrace.h"

#include <atomic>

// The capture file belongs to the core utilities; once they offer it, every entry
// goes there as well.
#if __has_include("core/VNetworkCaptureState.h")
 #include "core/VNetworkCaptureState.h"
 #define PELORA_NET_HAS_CAPTURE_FILE 1
#else
 #define PELORA_NET_HAS_CAPTURE_FILE 0
#endif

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
   #if PELORA_NET_HAS_CAPTURE_FILE
    if (VUtility::VisNetworkTraceOn())
        return true;
   #endif
    return traceOn.load();
}

void VsetOn (bool on)
{
    traceOn = on;
}

void Vrecord (const juce::String& address, int port, int kind, const void* data, int length)
{
   #if PELORA_NET_HAS_CAPTURE_FILE
    VUtility::VlogNetworkMessage (address, port, kind, static_cast<const uint8_t*> (data), length);
   #endif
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
