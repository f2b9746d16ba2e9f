#include "protocols/VGenericParameterBinding.h"

#include "protocols/VDSPGenericParameterID.h"

juce::String VGenericParameterBinding::VgetTextUnit() const
{
    return parameter.VgetDSPUnit();
}

int32_t VGenericParameterBinding::VtoRawValue (double displayed, int32_t) const
{
    return parameter.VconvertDisplayValueToDSPValue (displayed);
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
    return false;
}

bool VLuaDriverParameterBinding::VsyncDeviceRange (const VBindingRange& own) const
{
    bool changed = false;
    if (own.maximum != parameter.VgetDSPMax() && own.maximum >= parameter.VgetDSPMin())
        parameter.VsetDSPMax (own.maximum, changed);
    if (own.minimum != parameter.VgetDSPMin() && own.minimum <= parameter.VgetDSPMax())
        parameter.VsetDSPMin (own.minimum, changed);
    return changed;
}
