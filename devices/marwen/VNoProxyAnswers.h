#pragma once

#include "net/VBackOff.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

/**
    The devices whose answer to a heartbeat's information request made no proxy (a
    model without a definition, a model of the processor platform or one reached
    through another line, an answer refused a place), each by its ID and the address
    that answered. Such a device keeps no connection, and its heartbeats would ask it
    again at each of them: it is asked again at that address only after a back-off
    that starts at `firstBackOffMs` and doubles with each further such answer up to
    `longestBackOffMs`. One whose model had no definition ends its back-off once a
    definition of the model is there (`HasDefinition`, asked only while it backs off).
    At most `maximumEntries` are kept, the one noted longest ago going first; an ID
    whose answer made a proxy is forgotten.

    Threads: any; one lock, never held while `HasDefinition` runs.
*/
class VNoProxyAnswers
{
public:
    /** Whether the model has a definition a proxy can be made of now. */
    using HasDefinition = std::function<bool (const juce::String& model)>;

    struct Options
    {
        int firstBackOffMs = 10000;
        int longestBackOffMs = 600000;
        /** An answer refused a place (the family's total full) waits at most this
            long: a place comes free as soon as a holder goes quiet. */
        int refusedLongestBackOffMs = 60000;
        int maximumEntries = 16384;
        HasDefinition hasDefinition;
    };

    explicit VNoProxyAnswers (Options options);

    /** The ID's answer from `address` made no proxy at `now` (milliseconds);
        `undefinedModel`: the model it named when that had no definition, else empty;
        `refusedPlace`: it was refused a place, and backs off the shorter longest wait. */
    void Vnote (uint64_t deviceID, uint32_t address, const juce::String& undefinedModel, int64_t now,
                bool refusedPlace = false);
    /** The ID's answer made a proxy: its entries go. */
    void Vforget (uint64_t deviceID);
    /** Whether the ID is not to be asked at the address at `now`. */
    bool VbacksOff (uint64_t deviceID, uint32_t address, int64_t now);

    int VgetCount() const;

private:
    /** What is kept beside the back-off: the model that had no definition. */
    struct Undefined
    {
        juce::String model;
    };
    static VBackOff::Key vkey (uint64_t deviceID, uint32_t address);

    const Options options;
    mutable juce::SpinLock lock;    // everything below
    /** The one noted longest ago first. */
    VBackOff::Table<Undefined> entries;

    JUCE_DECLARE_NON_COPYABLE (VNoProxyAnswers)
};
