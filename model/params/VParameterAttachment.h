#pragma once

#include "model/params/VParameterSink.h"

#include <memory>

/**
    What ties a control to its parameter: the binding of the parameter's family, the
    value in every form it is shown or sent in, and the control's two sinks.

    Values run one way each. A user's value goes in, the binding puts it on the step
    grid and into every form, and the attachment hands it to the sink the control's
    value mode selects; a value from a sink (a proxy's change, the module's current
    value) goes in the other way and the binding takes it into every form. The
    binding itself converts and never sends; the sinks deliver and never convert.

    The attachment owns the binding; the sinks belong to the control, which makes them
    once and keeps them as long as the attachment. Failures are logged with the
    control's texts (level 1). Message thread only.
*/
class VParameterAttachment
{
public:
    explicit VParameterAttachment (const VParameterSinks& sinks) noexcept;

    //==============================================================================
    // Binding

    /** Holds a new binding (never null: a null one is the processor family's unbound one). */
    void VsetBinding (std::unique_ptr<VParameterBinding> made);
    VParameterBinding& VgetBinding() const noexcept         { return *binding; }
    /** Holds the binding of no parameter, for a family. */
    void Vunbind (int32_t family);
    /** A parameter ID is about to go: a binding that reads it gives way to the binding
        of no parameter, for the family. */
    void VforgetParameter (const VDSPParameterID* going, int32_t family);

    //==============================================================================
    // The value

    VBoundValue& VgetValue() noexcept                        { return value; }
    const VBoundValue& VgetValue() const noexcept            { return value; }
    /** Back to the starting value: 0 in every form, no text, the device value -1. */
    void VclearValue();

    //==============================================================================
    // Out: a user's value to the sink of the mode

    /** Snapped to the step grid and, unless it equals the current value (and the
        send is not forced), stored in every form and sent. False when the sink of
        the mode cannot deliver it (logged). */
    bool VsendUserValue (int32_t user, const VBindingRange& own, int32_t mode, VSendOptions options);
    /** A text or a double, for a binding that takes them; false (logged, nothing
        stored) for one that does not. */
    bool VsendText (const juce::String& text, const VBindingRange& own, int32_t mode, const VSendOptions& options);
    bool VsendDouble (double number, const VBindingRange& own, int32_t mode, const VSendOptions& options);
    /** A byte block, for a binding that takes them; an identical block is true
        without sending unless forced. */
    bool VsendBytes (const juce::MemoryBlock& bytes, int32_t mode, const VSendOptions& options);

    //==============================================================================
    // In: a value from a sink

    /** Takes a device value into every form; false, changing nothing, when it equals
        the one held (`evenIfSame` takes it anyway, to re-derive the other forms). */
    bool VtakeDeviceValue (const juce::var& device, const VBindingRange& own, bool evenIfSame);

private:
    bool vdeliver (int32_t mode, const VSendOptions& options) const;

    const VParameterSinks& sinks;
    std::unique_ptr<VParameterBinding> binding;
    VBoundValue value;

    JUCE_DECLARE_NON_COPYABLE (VParameterAttachment)
};
