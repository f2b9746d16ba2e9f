#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class VDSPParameterID;

/**
    The value proxy of the one device parameter a control IO module is bound to, as
    the module sees it. The device value proxies live above this folder; whoever
    runs the control logic binds each IO module to one of these (through the
    installed `VCTLProxyBinder`) and keeps it alive while the module may use it.

    Proxy threads write the value at any time: `VcopyParameterValue` takes its copy
    under the proxy's own lock, so a module never reads a value being replaced.
*/
class VCTLParameterProxy
{
public:
    virtual ~VCTLParameterProxy() = default;

    /** Whether the device is online; only then is a value handed on. */
    virtual bool VisParameterOnline() const = 0;
    /** Whether the proxy holds a value read from the device (cleared when it goes offline). */
    virtual bool VholdsDeviceValue() const = 0;
    /** A copy of the proxy's value, taken under the proxy's lock. */
    virtual juce::var VcopyParameterValue() const = 0;
    /** Hands a value on for the device; a value equal to the one held changes nothing. */
    virtual void VsendParameterValue (const juce::var& value) = 0;
};

/**
    Finds the proxy of a parameter reference for a run of the control logic. The
    device layer installs its binder at start-up (the object kinds' registration);
    without one, IO modules stay unbound and only clear their pending mark.

    The installed pointer is not owned; installing and reading are safe from any
    thread.
*/
class VCTLProxyBinder
{
public:
    virtual ~VCTLProxyBinder() = default;

    /** The proxy of the parameter on the device the parameter names, with one user
        count that the result gives back when it is destroyed; null when no proxy can
        be had for the parameter's kind. Called on the thread that runs the logic. */
    virtual std::unique_ptr<VCTLParameterProxy> VbindParameterProxy (VDSPParameterID& parameter) = 0;

    //==============================================================================
    /** Makes the binder the installed one (null installs none). */
    static void VinstallBinder (VCTLProxyBinder* binder) noexcept;
    /** Takes the binder out when it is the installed one. */
    static void VuninstallBinder (VCTLProxyBinder* binder) noexcept;
    static VCTLProxyBinder* VgetInstalledBinder() noexcept;
};
