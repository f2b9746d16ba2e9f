#pragma once

#include "model/params/VParameterSink.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

class VDSPParameterID;
class VDSPProxy;
class VDSPProxyParameterLink;

/**
    Online values: one DSP value proxy per parameter of a control, each held through a
    `VDSPProxyParameterLink` (one user count) and followed by the control's change and
    action listeners, which the sink registers and removes with the proxy. Sending
    writes every proxy with the send delay and force asked for. The listeners must
    outlive the sink's proxies (`Vrelease` before they go). Message thread only.
*/
class VDSPProxySink : public VParameterSink
{
public:
    VDSPProxySink (juce::ChangeListener& changes, juce::ActionListener& actions) noexcept;
    ~VDSPProxySink() override;

    /** Takes the proxy of the parameter on its device (found or made by the proxy
        manager) and follows it; null (nothing taken) when there is none. */
    VDSPProxy* Vacquire (VDSPParameterID& parameter);
    /** Stops following every proxy and gives back its user count. */
    void Vrelease();

    const std::vector<VDSPProxy*>& VgetProxies() const noexcept { return proxies; }
    VDSPProxy* VgetFirstProxy() const noexcept { return proxies.empty() ? nullptr : proxies.front(); }

    /** Whether any proxy is online. */
    bool VisAnyOnline() const;
    /** Whether every proxy is online and holds a value from its device (true without proxies). */
    bool VholdAllDeviceValues() const;
    /** Asks every proxy to count (or drop) a meter subscription; true when any took it. */
    bool VrequestMeterReading (bool on);

    /** Writes the value to every proxy; true (there may be none). */
    bool Vsend (const VBoundValue& value, const VSendOptions& options) override;
    /** The first proxy's value, copied under its lock. */
    bool VreadCurrent (juce::var& value) const override;

private:
    juce::ChangeListener& changes;
    juce::ActionListener& actions;
    std::vector<std::unique_ptr<VDSPProxyParameterLink>> links;
    std::vector<VDSPProxy*> proxies;

    JUCE_DECLARE_NON_COPYABLE (VDSPProxySink)
};
