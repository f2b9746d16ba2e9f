#pragma once

#include "control/logic/VCTLParameterProxy.h"

class VDSPProxy;

/**
    A control IO module's view of one DSP value proxy: the proxy's online flag, its
    device-value flag, a copy of its value taken under its lock, and writes through
    `VupdateNetwork` without force. The link holds one user count of the proxy from
    its creation and gives it back when it is destroyed, so the proxy manager keeps
    the proxy while the link lives. Any thread.
*/
class VDSPProxyParameterLink : public VCTLParameterProxy
{
public:
    /** Takes over one user count that the caller already holds on `proxy`. */
    explicit VDSPProxyParameterLink (VDSPProxy& proxy) noexcept : proxy (proxy) {}
    ~VDSPProxyParameterLink() override;

    bool VisParameterOnline() const override;
    bool VholdsDeviceValue() const override;
    juce::var VcopyParameterValue() const override;
    void VsendParameterValue (const juce::var& value) override;

    VDSPProxy& VgetProxy() const noexcept   { return proxy; }

private:
    VDSPProxy& proxy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPProxyParameterLink)
};

/**
    Binds control IO modules to the DSP proxy manager's proxies: the proxy of the
    reference's parameter on the reference's device, found or made by
    `VDSPProxyManager` with one user count taken under the manager's lock. Installed
    as the control logic's binder when the device kinds are registered; holds no
    state of its own.
*/
class VDSPProxyBinder : public VCTLProxyBinder
{
public:
    std::unique_ptr<VCTLParameterProxy> VbindParameterProxy (VDSPParameterID& parameter) override;

    /** The process's binder (never destroyed before the process ends). */
    static VDSPProxyBinder& VgetInstance();
};
