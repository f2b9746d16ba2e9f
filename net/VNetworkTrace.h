#pragma once

#include <juce_core/juce_core.h>

/**
    The network layer's road to the message capture file.

    Every sender and receiver asks `VisOn()` before it records anything and then calls
    `Vrecord` once per message. The switch and the capture file belong to the core
    utilities; this small layer is the one place where the network classes meet them,
    and it lets a test watch what would be captured.
*/
namespace VNetworkTrace
{
    /** Kinds of entry, as the capture file names them. */
    enum Kind
    {
        kindSend = 0,    ///< "Send": written at the first attempt
        kindResend = 1,  ///< "Re-S": written at a later attempt
        kindReceive = 2, ///< "Recv": received
        kindIgnore = 3   ///< "Igno": received and dropped
    };

    /** True while the capture file records (or `VsetOn` turned recording on for an
        observer). Read without a lock from any thread. */
    bool VisOn();
    /** Records for the observer even while the capture file is off. */
    void VsetOn (bool on);

    /** Appends one entry for a message; the caller checks `VisOn()` first. */
    void Vrecord (const juce::String& address, int port, int kind, const void* data, int length);

    /** Sees every recorded entry; for tests and diagnostics. */
    class Observer
    {
    public:
        virtual ~Observer() = default;
        virtual void VmessageRecorded (const juce::String& address, int port, int kind,
                                       const juce::MemoryBlock& bytes) = 0;
    };

    /** Installs (or with null removes) the one observer. */
    void VsetObserver (Observer* observer);
}
