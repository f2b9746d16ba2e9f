#include "model/params/VThirdPartyParameterBinding.h"

#include "model/params/VDSP3rdPartyParameterID.h"

int32_t VThirdPartyParameterBinding::VtoRawValue (double displayed, int32_t) const
{
    return VParameterValueFormat::VtoInt32 (VParameterValueFormat::VscaleAndRound (displayed, parameter.VgetDSPDecimal()));
}

bool VThirdPartyParameterBinding::VmayRead (bool) const
{
    return parameter.VgetReadEnable();
}

bool VThirdPartyParameterBinding::VisPeriodicReadEnabled() const
{
    return parameter.VgetPeriodicRead();
}
