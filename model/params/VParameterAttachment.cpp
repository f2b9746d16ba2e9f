/*
 * Keeps a control's value in all its forms and passes it between the user side and the sinks. The
 * send methods follow one pattern: skip a value already held unless forced, fill every form, then
 * deliver through the sink chosen by the mode. Values from a device take the opposite path and are
 * only stored, so they are not sent back out. The binding pointer is set in the constructor and
 * replaced only by another binding, which lets the other methods use it without a null check.
 */
#include "model/params/VParameterAttachment.h"

#include "core/VLog.h"
#include "core/VMemoryUtil.h"
#include "core/VTextUtil.h"
#include "model/params/VValueTruncation.h"

VParameterAttachment::VParameterAttachment (const VParameterSinks& sinks) noexcept
    : sinks (sinks), binding (std::make_unique<VParameterBinding> (VParameterBinding::processorFamily))
{
}

// Replacing the binding destroys the old one, so a reference taken from VgetBinding must not be
// kept across this call. The held value is left as it was.
void VParameterAttachment::VsetBinding (std::unique_ptr<VParameterBinding> made)
{
    binding = made != nullptr ? std::move (made) : std::make_unique<VParameterBinding> (VParameterBinding::processorFamily);
}

void VParameterAttachment::Vunbind (int32_t family)
{
    binding = std::make_unique<VParameterBinding> (family);
}

// Has to run while the parameter still exists, since the current binding is asked about it.
void VParameterAttachment::VforgetParameter (const VDSPParameterID* going, int32_t family)
{
    if (binding->VholdsParameter (going))
        Vunbind (family);
}

void VParameterAttachment::VclearValue()
{
    value = VBoundValue();
}

// Sends what `value` already holds, so callers fill it first. A failed delivery is logged and
// returned as false, but the stored value is not rolled back.
bool VParameterAttachment::vdeliver (int32_t mode, const VSendOptions& options) const
{
    switch (sinks.Vsend (mode, value, options))
    {
        case VSendResult::delivered:
            return true;
        case VSendResult::noSink:
            VUtility::VlogMessage (1, "VControlBaseComponent->VupdateNetworkDSPValue: Invalid Data Value Mode");
            return false;
        case VSendResult::refused:
            break;
    }
    // Only the module sink refuses: offline without a module.
    VUtility::VlogMessage (1, "VControlBaseComponent->VupdateNetworkDSPValue: Error DSP module object null under offline edit mode");
    return false;
}

bool VParameterAttachment::VsendUserValue (int32_t user, const VBindingRange& own, int32_t mode, VSendOptions options)
{
    // Snapping comes before the comparison, so a small movement that lands on the step already
    // held counts as unchanged and sends nothing.
    user = binding->VsnapToStep (user, own);
    if (user == value.current && ! options.force)
        return true;
    binding->VstoreUserValue (user, own, value);
    // The module keeps a user's value as the control's integer.
    options.storeAsInteger = true;
    return vdeliver (mode, options);
}

bool VParameterAttachment::VsendText (const juce::String& text, const VBindingRange& own, int32_t mode, const VSendOptions& options)
{
    if (! binding->VtakesTextAndDoubles())
    {
        VUtility::VlogMessage (1, "VControlBaseComponent->VupdateNetworkDSPValue: String type not supported other than Generic parameter");
        return false;
    }
    // Compared as text, so a held integer 5 and the text "5" count as the same value.
    if (text == value.var.toString() && ! options.force)
        return true;

    // The numeric forms are zeroed so that no number from an earlier value stays beside the new
    // text.
    value.current = 0;
    value.var = text;
    value.scaled = value.display = 0;
    value.text = own.withUnit (text, binding->VgetTextUnit());
    return vdeliver (mode, options);
}

bool VParameterAttachment::VsendDouble (double number, const VBindingRange& own, int32_t mode, const VSendOptions& options)
{
    if (! binding->VtakesTextAndDoubles())
    {
        VUtility::VlogMessage (1, "VControlBaseComponent->VupdateNetworkDSPValue: Double type not supported other than Generic parameter");
        return false;
    }
    if (number == (double) value.var && ! options.force)
        return true;

    // Only the integer form loses the fraction; `var`, `scaled` and `display` keep the full
    // number.
    value.current = VParameterValueFormat::VtruncateToInt32 (number);
    value.var = number;
    value.scaled = value.display = number;
    // Built from `var`, so `var` must be assigned before this line.
    value.text = own.withUnit (value.var.toString(), binding->VgetTextUnit());
    return vdeliver (mode, options);
}

bool VParameterAttachment::VsendBytes (const juce::MemoryBlock& bytes, int32_t mode, const VSendOptions& options)
{
    // This test precedes the check of the binding, so an unforced block identical to the held one
    // succeeds whatever the binding takes. Held data that is not binary gives null and falls
    // through.
    if (! options.force)
        if (auto* held = value.var.getBinaryData())
            if (VUtility::VsameBytes (*held, bytes))
                return true;

    if (! binding->VtakesBytes())
    {
        VUtility::VlogMessage (1, "VControlBaseComponent->VupdateNetworkDSPValue: String type not supported other than Generic parameter");
        return false;
    }
    value.current = 0;
    value.var = bytes;
    value.scaled = value.display = 0;
    value.text = VUtility::VgetSpacedHexText (bytes);
    return vdeliver (mode, options);
}

bool VParameterAttachment::VtakeDeviceValue (const juce::var& device, const VBindingRange& own, bool evenIfSame)
{
    // Compares the raw device form, whereas VsendUserValue compares the integer `current`.
    if (! evenIfSame && device == value.var)
        return false;
    // A copy: the value read may be the one held.
    const juce::var taken (device);
    binding->VreadDeviceValue (taken, own, value);
    return true;
}
