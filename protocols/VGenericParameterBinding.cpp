/*
 * Converts one parameter value between three forms: the raw number the device uses, the integer a
 * control holds, and the number or text a user sees. The two basic steps are VtoControl and
 * VtoDevice, and the display variants wrap them with decimal scaling. Each step that has a value
 * table to ask tries it before calculating. The binding classes at the end add when a parameter
 * may be read and how a Lua driver's raw range follows the control.
 */
#include "protocols/VGenericParameterBinding.h"

#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericValueTable.h"

#include <cmath>

namespace F = VParameterValueFormat;

int VGenericValueMapping::VtoControl (const VDSPGenericParameterID& parameter, int high, int low, int rawValue)
{
    int uiValue = 0;
    // A table that lacks the raw value does not fail the call: the linear mapping below answers
    // instead.
    if (auto* table = parameter.VgetValueTable(); table != nullptr && table->VgetUIValue (rawValue, uiValue))
        return uiValue;
    // The bounds arrive as high, low but go on as low, high; swapping them would turn the control
    // upside down.
    return F::VtoInt32 (F::VmapToControl (rawValue, parameter.VgetDSPMin(), parameter.VgetDSPMax(), low, high));
}

int VGenericValueMapping::VtoDevice (const VDSPGenericParameterID& parameter, int high, int low, int64_t controlValue)
{
    int raw = 0;
    // The table takes an int, so a 64-bit value that changes when narrowed must skip it:
    // 4294967297 would become 1 and wrongly match the entry for 1.
    if (auto* table = parameter.VgetValueTable();
        table != nullptr && controlValue == (int) controlValue && table->VgetDSPValue ((int) controlValue, raw))
        return raw;
    return F::VtoInt32 (F::VmapToRaw (controlValue, parameter.VgetDSPMin(), parameter.VgetDSPMax(), low, high));
}

double VGenericValueMapping::VtoControlDisplay (const VDSPGenericParameterID& parameter, int high, int low, int rawValue)
{
    return F::VunscaleValue (VtoControl (parameter, high, low, rawValue), parameter.VgetDSPDecimal());
}

int VGenericValueMapping::VdisplayToDevice (const VDSPGenericParameterID& parameter, int high, int low, double displayed)
{
    // A number that is not one stands for nothing the user chose: the control's low end.
    const auto control = std::isnan (displayed) ? (int64_t) low : F::VscaleAndRound (displayed, parameter.VgetDSPDecimal());
    return VtoDevice (parameter, high, low, control);
}

// No control range takes part here, so unlike VdisplayToDevice the scaled number is neither mapped
// nor limited to the raw range.
int VGenericValueMapping::VdisplayToRaw (const VDSPGenericParameterID& parameter, double displayed)
{
    if (std::isnan (displayed))
        return parameter.VgetDSPMin();
    int uiValue = 0;
    if (auto* table = parameter.VgetValueTable(); table != nullptr && table->VgetUIValueForDisplayValue (displayed, uiValue))
        return uiValue;
    return F::VtoInt32 (F::VscaleAndRound (displayed, parameter.VgetDSPDecimal()));
}

double VGenericValueMapping::VasDouble (const VDSPGenericParameterID& parameter, int rawValue)
{
    return F::VunscaleValue (rawValue, parameter.VgetDSPDecimal());
}

juce::String VGenericValueMapping::Vtext (const VDSPGenericParameterID& parameter, int value)
{
    if (auto* table = parameter.VgetValueTable())
    {
        juce::String text;
        return table->VgetDisplayText (value, text) ? text : juce::String();
    }
    return F::VgetDecimalText (value, parameter.VgetDSPDecimal());
}

juce::String VGenericValueMapping::VcontrolText (const VDSPGenericParameterID& parameter, int high, int low, int rawValue)
{
    if (auto* table = parameter.VgetValueTable())
    {
        juce::String text;
        return table->VgetDisplayTextOfRawValue (rawValue, text) ? text : juce::String();
    }
    // Printed at full width, without the 32-bit saturation of VtoControl.
    return juce::String ((juce::int64) F::VmapToControl (rawValue, parameter.VgetDSPMin(), parameter.VgetDSPMax(), low, high));
}

//==============================================================================
juce::String VGenericParameterBinding::VgetTextUnit() const
{
    return parameter.VgetDSPUnit();
}

bool VGenericParameterBinding::VmayRead (bool) const
{
    return parameter.VgetReadMsgID() != 0;
}

bool VGenericParameterBinding::VisPeriodicReadEnabled() const
{
    return parameter.VisPeriodicRead();
}

//==============================================================================
bool VLuaDriverParameterBinding::VgetDeviceRange (int32_t&, int32_t&) const
{
    // Both outputs stay untouched, so a caller must test the result before using them.
    return false;
}

bool VLuaDriverParameterBinding::VsyncDeviceRange (const VBindingRange& own) const
{
    bool changed = false;
    // Each bound moves only if it does not cross the other, and the maximum goes first. Moving 0
    // to 10 up to 20 to 30 sets the maximum to 30, after which 20 is accepted as minimum; in the
    // other order 20 would exceed 10 and be refused.
    if (own.maximum != parameter.VgetDSPMax() && own.maximum >= parameter.VgetDSPMin())
        parameter.VsetDSPMax (own.maximum, changed);
    if (own.minimum != parameter.VgetDSPMin() && own.minimum <= parameter.VgetDSPMax())
        parameter.VsetDSPMin (own.minimum, changed);
    return changed;
}
