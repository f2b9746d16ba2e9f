#pragma once

#include "model/params/VParameterBinding.h"

#include <memory>

namespace juce
{
class ChangeBroadcaster;
}

class VDSPParameterID;

/** How a value is to be delivered: forced even when unchanged, after a send delay
    (-1: the sink's own), and (where the sink stores values) as the control's integer. */
struct VSendOptions
{
    bool force = false;
    int64_t delayMs = -1;
    bool storeAsInteger = false;
};

/** What a source of values (online: a device's value proxy) says of itself. */
struct VSourceState
{
    bool online = false;
    /** Whether the source holds a value its device gave. */
    bool holdsDeviceValue = false;
};

/**
    Where a control's values go and come from, so that the control does not know
    whether it talks to a device or edits a design: online, one proxy per parameter;
    offline, the current values of the DSP module the control is bound to. The
    control picks one by its mode (`VParameterSinks`) and sends only through it.

    Online, a sink follows sources of values, each a change broadcaster whose change
    messages reach the control; the control asks the sink about a source instead of
    looking at it. A sink without sources (offline) answers as one that follows none.
    Message thread only.
*/
class VParameterSink
{
public:
    virtual ~VParameterSink() = default;

    /** Delivers a value to every parameter; false when there is nowhere to deliver it. */
    virtual bool Vsend (const VBoundValue& value, const VSendOptions& options) = 0;
    /** The value held for the first parameter; false (value untouched) when none is held. */
    virtual bool VreadCurrent (juce::var& value) const = 0;

    //==============================================================================
    // Sources (online)

    /** Follows the source of the parameter's values; false (nothing followed) when
        there is none. */
    virtual bool Vfollow (VDSPParameterID&) { return false; }
    /** Stops following every source. */
    virtual void Vrelease() {}
    virtual int VgetNumSources() const noexcept { return 0; }
    /** The first and the last source followed; null without any. */
    virtual juce::ChangeBroadcaster* VgetFirstSource() const noexcept { return nullptr; }
    virtual juce::ChangeBroadcaster* VgetLastSource() const noexcept { return nullptr; }
    /** Whether the sink follows this source. */
    virtual bool VfollowsSource (const juce::ChangeBroadcaster*) const noexcept { return false; }
    /** The state of a source of the sink's kind (followed or not); false, state
        untouched, for anything else. */
    virtual bool VgetSourceState (juce::ChangeBroadcaster*, VSourceState&) const { return false; }
    /** A copy of a source's value; false (value untouched) for anything but a source. */
    virtual bool VreadSourceValue (juce::ChangeBroadcaster*, juce::var&) const { return false; }

    /** Whether any source is online. */
    virtual bool VisAnyOnline() const { return false; }
    /** Whether every source is online and holds a value from its device (true without sources). */
    virtual bool VholdAllDeviceValues() const { return true; }
    /** Asks the first source to read its value from the device. */
    virtual void VreadFromDevice() {}
    /** Asks every source to count (or drop) a meter subscription; true when any took it. */
    virtual bool VrequestMeterReading (bool) { return false; }
    /** The first source's command texts for reading and for writing a value; the
        text stays as it is without a source. */
    virtual void VgetReadCommandText (juce::String&) const {}
    virtual void VgetWriteCommandText (const juce::var&, juce::String&) const {}
};

/**
    A control's two sinks and the choice between them by the control's value mode:
    the online sink in mode 1, the offline sink in mode 0, nowhere in any other. The
    sinks are made on the control's floor and handed in, so that this floor need not
    know devices or modules.
*/
class VParameterSinks
{
public:
    static constexpr int32_t offlineMode = 0;
    static constexpr int32_t onlineMode = 1;

    /** What became of a send. */
    using Sent = VSendResult;

    VParameterSinks (std::unique_ptr<VParameterSink> online, std::unique_ptr<VParameterSink> offline) noexcept
        : online (std::move (online)), offline (std::move (offline))
    {
    }

    VParameterSink& VgetOnline() const noexcept  { return *online; }
    VParameterSink& VgetOffline() const noexcept { return *offline; }
    /** The sink of a mode; null in any other. */
    VParameterSink* VgetSink (int32_t mode) const noexcept
    {
        return mode == onlineMode ? online.get() : (mode == offlineMode ? offline.get() : nullptr);
    }
    Sent Vsend (int32_t mode, const VBoundValue& value, const VSendOptions& options) const
    {
        auto* sink = VgetSink (mode);
        if (sink == nullptr)
            return Sent::noSink;
        return sink->Vsend (value, options) ? Sent::delivered : Sent::refused;
    }

private:
    std::unique_ptr<VParameterSink> online;
    std::unique_ptr<VParameterSink> offline;

    JUCE_DECLARE_NON_COPYABLE (VParameterSinks)
};
