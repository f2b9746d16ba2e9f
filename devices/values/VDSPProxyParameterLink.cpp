/*
 * Passes a control IO module's reads and writes on to one DSP value proxy. The binder gets the
 * proxy with a user count already taken and wraps it in a link. The link's destructor gives that
 * count back.
 */
#include "devices/values/VDSPProxyParameterLink.h"

#include "devices/values/VDSPProxy.h"
#include "devices/values/VDSPProxyManager.h"
#include "model/params/VDSPParameterID.h"

VDSPProxyParameterLink::~VDSPProxyParameterLink()
{
    proxy.VremoveProxyUser();
}

bool VDSPProxyParameterLink::VisParameterOnline() const
{
    return proxy.VisOnline();
}

bool VDSPProxyParameterLink::VholdsDeviceValue() const
{
    return proxy.VisValueValid();
}

juce::var VDSPProxyParameterLink::VcopyParameterValue() const
{
    return proxy.VgetProxyValue();
}

void VDSPProxyParameterLink::VsendParameterValue (const juce::var& value)
{
    proxy.VupdateNetwork (value, false);
}

//==============================================================================
std::unique_ptr<VCTLParameterProxy> VDSPProxyBinder::VbindParameterProxy (VDSPParameterID& parameter)
{
    auto* proxy = VDSPProxyManager::VgetInstance()->VacquireDSPProxy (parameter.VgetDevicePhysicalID(), parameter);
    // No count was taken when the manager has no proxy to give, so there is nothing to return
    // here.
    if (proxy == nullptr)
        return nullptr;
    return std::make_unique<VDSPProxyParameterLink> (*proxy);
}

VDSPProxyBinder& VDSPProxyBinder::VgetInstance()
{
    static VDSPProxyBinder binder;
    return binder;
}
