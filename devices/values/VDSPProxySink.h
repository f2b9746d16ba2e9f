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

    /** A sink handed over as a control's online sink, kept in `view` for the proxy
        lists the control shows. */
    static std::unique_ptr<VParameterSink> VmakeViewed (juce::ChangeListener& changes, juce::ActionListener& actions,
                                                        VDSPProxySink*& view);

    /** Takes the proxy of the parameter on its device (found or made by the proxy
        manager) and follows it; null (nothing taken) when there is none. */
    VDSPProxy* Vacquire (VDSPParameterID& parameter);
    bool Vfollow (VDSPParameterID& parameter) override { return Vacquire (parameter) != nullptr; }
    /** Stops following every proxy and gives back its user count. */
    void Vrelease() override;

    const std::vector<VDSPProxy*>& VgetProxies() const noexcept { return proxies; }
    VDSPProxy* VgetFirstProxy() const noexcept { return proxies.empty() ? nullptr : proxies.front(); }

    int VgetNumSources() const noexcept override { return (int) proxies.size(); }
    juce::ChangeBroadcaster* VgetFirstSource() const noexcept override;
    juce::ChangeBroadcaster* VgetLastSource() const noexcept override;
    bool VfollowsSource (const juce::ChangeBroadcaster* source) const noexcept override;
    /** The state of any DSP value proxy, followed or not. */
    bool VgetSourceState (juce::ChangeBroadcaster* source, VSourceState& state) const override;
    /** Any DSP value proxy's value, copied under its lock. */
    bool VreadSourceValue (juce::ChangeBroadcaster* source, juce::var& value) const override;

    bool VisAnyOnline() const override;
    bool VholdAllDeviceValues() const override;
    /** Asks the first proxy to read its value from the device, when there is one. */
    void VreadFromDevice() override;
    /** Every proxy is asked, also after one has taken the request. */
    bool VrequestMeterReading (bool on) override;
    void VgetReadCommandText (juce::String& text) const override;
    void VgetWriteCommandText (const juce::var& value, juce::String& text) const override;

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
