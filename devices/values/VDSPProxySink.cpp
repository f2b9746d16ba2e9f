/*
 * Spreads one control over several DSP value proxies: each parameter followed adds a counted link
 * and a plain pointer at the same index of two lists. Sends, meter requests and the combined state
 * go over the whole list, while device reads, command texts and the current value use the first
 * proxy only. The change and action listeners are registered on each proxy as it is added and
 * taken off before its user count goes back.
 */
#include "devices/values/VDSPProxySink.h"

#include "devices/values/VDSPProxy.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/values/VDSPProxyParameterLink.h"
#include "model/params/VDSPParameterID.h"

#include <algorithm>

VDSPProxySink::VDSPProxySink (juce::ChangeListener& changes, juce::ActionListener& actions) noexcept
    : changes (changes), actions (actions)
{
}

std::unique_ptr<VParameterSink> VDSPProxySink::VmakeViewed (juce::ChangeListener& changes, juce::ActionListener& actions,
                                                           VDSPProxySink*& view)
{
    auto sink = std::make_unique<VDSPProxySink> (changes, actions);
    view = sink.get();
    return sink;
}

VDSPProxySink::~VDSPProxySink()
{
    Vrelease();
}

VDSPProxy* VDSPProxySink::Vacquire (VDSPParameterID& parameter)
{
    // The user count is taken under the manager's lock: no release pass can delete
    // the proxy between finding it and counting this sink. The link gives it back.
    auto* proxy = VDSPProxyManager::VgetInstance()->VacquireDSPProxy (parameter.VgetDevicePhysicalID(), parameter);
    if (proxy == nullptr)
        return nullptr;
    // The link comes first, so the count has an owner before anything else is done with the proxy.
    // A proxy acquired twice gets two links and two entries, but JUCE registers each listener
    // once.
    links.push_back (std::make_unique<VDSPProxyParameterLink> (*proxy));
    proxy->addChangeListener (&changes);
    proxy->addActionListener (&actions);
    proxies.push_back (proxy);
    return proxy;
}

void VDSPProxySink::Vrelease()
{
    // Emptied first: a listener called while the counts go back sees no proxy left.
    const auto released = std::move (links);
    // Both moved lists live to the end of the method. The loop therefore takes the listeners off
    // while the links still hold their counts, which go back only on return. A second call finds
    // empty lists and does nothing, so the destructor may follow an explicit release.
    const auto followed = std::move (proxies);
    links.clear();
    proxies.clear();
    for (auto* proxy : followed)
    {
        proxy->removeChangeListener (&changes);
        proxy->removeActionListener (&actions);
    }
}

juce::ChangeBroadcaster* VDSPProxySink::VgetFirstSource() const noexcept
{
    return VgetFirstProxy();
}

juce::ChangeBroadcaster* VDSPProxySink::VgetLastSource() const noexcept
{
    return proxies.empty() ? nullptr : proxies.back();
}

bool VDSPProxySink::VfollowsSource (const juce::ChangeBroadcaster* source) const noexcept
{
    return source != nullptr && std::any_of (proxies.begin(), proxies.end(), [source] (VDSPProxy* p) { return p == source; });
}

bool VDSPProxySink::VgetSourceState (juce::ChangeBroadcaster* source, VSourceState& state) const
{
    // A null source or another kind of broadcaster gives null here and leaves the state untouched.
    auto* proxy = dynamic_cast<VDSPProxy*> (source);
    if (proxy == nullptr)
        return false;
    state.online = proxy->VisOnline();
    state.holdsDeviceValue = proxy->VisValueValid();
    return true;
}

bool VDSPProxySink::VreadSourceValue (juce::ChangeBroadcaster* source, juce::var& value) const
{
    auto* proxy = dynamic_cast<VDSPProxy*> (source);
    if (proxy == nullptr)
        return false;
    value = proxy->VgetProxyValue();
    return true;
}

void VDSPProxySink::VreadFromDevice()
{
    if (auto* first = VgetFirstProxy())
        first->VreadProxyDSPValueFromNetwork();
}

void VDSPProxySink::VgetReadCommandText (juce::String& text) const
{
    if (auto* first = VgetFirstProxy())
        first->VobtainDSPReadCommandString (text);
}

void VDSPProxySink::VgetWriteCommandText (const juce::var& value, juce::String& text) const
{
    if (auto* first = VgetFirstProxy())
        first->VobtainDSPWriteCommandString (value, text);
}

bool VDSPProxySink::VisAnyOnline() const
{
    return std::any_of (proxies.begin(), proxies.end(), [] (VDSPProxy* p) { return p->VisOnline(); });
}

bool VDSPProxySink::VholdAllDeviceValues() const
{
    // With no proxies this is true, while VisAnyOnline is false.
    return std::all_of (proxies.begin(), proxies.end(), [] (VDSPProxy* p) { return p->VisOnline() && p->VisValueValid(); });
}

bool VDSPProxySink::VrequestMeterReading (bool on)
{
    bool taken = false;
    // The request stands left of the "or", so a proxy is asked even when taken is already true.
    for (auto* proxy : proxies)
        taken = proxy->VrequestMeterReading (on) || taken;
    return taken;
}

bool VDSPProxySink::Vsend (const VBoundValue& value, const VSendOptions& options)
{
    for (auto* proxy : proxies)
    {
        // Set before the update, so that the proxy has this send's delay when the value goes in.
        proxy->VsetSendDelay (options.delayMs);
        proxy->VupdateNetwork (value.var, options.force);
    }
    return true;
}

bool VDSPProxySink::VreadCurrent (juce::var& value) const
{
    if (proxies.empty())
        return false;
    value = proxies.front()->VgetProxyValue();
    return true;
}
