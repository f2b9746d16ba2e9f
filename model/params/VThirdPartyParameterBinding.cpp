/*
 * Applies the shared number rules to a third-party parameter's raw range and decimals, and lets
 * the parameter's own flags decide about reading. Device values pass through the range mapping to
 * become control values; displayed numbers are first scaled to integers and then mapped back.
 */
#include "model/params/VThirdPartyParameterBinding.h"

#include "model/params/VDSP3rdPartyParameterID.h"

namespace F = VParameterValueFormat;

int64_t VThirdPartyValueMapping::VtoControl (const VDSP3rdPartyParameterID& parameter, int32_t high, int32_t low, int32_t rawValue)
{
    // The control's ends arrive high first but are passed on low first; swapping them would
    // reverse the mapping.
    return F::VmapToControl (rawValue, parameter.VgetDSPMin(), parameter.VgetDSPMax(), low, high);
}

int32_t VThirdPartyValueMapping::VtoDevice (const VDSP3rdPartyParameterID& parameter, int32_t high, int32_t low, int64_t controlValue)
{
    // The result is clamped to 32 bits only, not to the parameter's raw range.
    return F::VtoInt32 (F::VmapToRaw (controlValue, parameter.VgetDSPMin(), parameter.VgetDSPMax(), low, high));
}

double VThirdPartyValueMapping::VtoControlDisplay (const VDSP3rdPartyParameterID& parameter, int32_t high, int32_t low, int32_t rawValue)
{
    return F::VunscaleValue (VtoControl (parameter, high, low, rawValue), parameter.VgetDSPDecimal());
}

int32_t VThirdPartyValueMapping::VdisplayToDevice (const VDSP3rdPartyParameterID& parameter, int32_t high, int32_t low, double displayed)
{
    // The decimals apply on the control side: with one decimal, 2.5 becomes control value 25,
    // which a control range of 0..100 maps to 250 in a raw range of 0..1000.
    return VtoDevice (parameter, high, low, F::VscaleAndRound (displayed, parameter.VgetDSPDecimal()));
}

int32_t VThirdPartyValueMapping::VdisplayToRaw (const VDSP3rdPartyParameterID& parameter, double displayed)
{
    return F::VtoInt32 (F::VscaleAndRound (displayed, parameter.VgetDSPDecimal()));
}

double VThirdPartyValueMapping::VasDouble (const VDSP3rdPartyParameterID& parameter, int32_t rawValue)
{
    return F::VunscaleValue (rawValue, parameter.VgetDSPDecimal());
}

juce::String VThirdPartyValueMapping::Vtext (const VDSP3rdPartyParameterID& parameter, int32_t rawValue)
{
    return F::VgetDecimalText (rawValue, parameter.VgetDSPDecimal());
}

juce::String VThirdPartyValueMapping::VcontrolText (const VDSP3rdPartyParameterID& parameter, int32_t high, int32_t low, int32_t rawValue)
{
    const auto control = VtoControl (parameter, high, low, rawValue);
    // A control value of 25 with one decimal reads "2.5" in the decimal-text format and "25" in
    // any other.
    return parameter.VgetValueFormat() == VDSP3rdPartyParameterID::valueDecimalText ? F::VgetDecimalText (control, parameter.VgetDSPDecimal())
                                                                                    : juce::String ((juce::int64) control);
}

//==============================================================================
bool VThirdPartyParameterBinding::VmayRead (bool) const
{
    // Replaces the base rule, which refuses this family outright; the proxy's online state plays
    // no part.
    return parameter.VgetReadEnable();
}

bool VThirdPartyParameterBinding::VisPeriodicReadEnabled() const
{
    return parameter.VgetPeriodicRead();
}
