#pragma once

#include "model/params/VRangeMappedParameterBinding.h"

class VDSP3rdPartyParameterID;

/**
    The binding of a third-party raw-command parameter: the control's own range maps
    onto the parameter's raw range, a displayed number becomes raw through the
    parameter's decimals, only integers are sent, and a value is read only when the
    parameter has a read command.
*/
class VThirdPartyParameterBinding : public VRangeMappedParameterBinding<VDSP3rdPartyParameterID>
{
public:
    explicit VThirdPartyParameterBinding (VDSP3rdPartyParameterID& parameter) noexcept
        : VRangeMappedParameterBinding (thirdPartyFamily, parameter)
    {
    }

    int32_t VtoRawValue (double displayed, int32_t current) const override;
    bool VmayRead (bool firstProxyOnline) const override;
    bool VisPeriodicReadEnabled() const override;
};
