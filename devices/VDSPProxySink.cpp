#include "devices/VDSPProxySink.h"

#include "devices/VDSPProxy.h"
#include "devices/VDSPProxyManager.h"
#include "devices/VDSPProxyParameterLink.h"
#include "model/params/VDSPParameterID.h"

#include <algorithm>

VDSPProxySink::VDSPProxySink (juce::ChangeListener& changes, juce::ActionListener& actions) noexcept
    : changes (changes), actions (actions)
{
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
    const auto followed = std::move (proxies);
    links.clear();
    proxies.clear();
    for (auto* proxy : followed)
    {
        proxy->removeChangeListener (&changes);
        proxy->removeActionListener (&actions);
    }
}

bool VDSPProxySink::VisAnyOnline() const
{
    return std::any_of (proxies.begin(), proxies.end(), [] (VDSPProxy* p) { return p->VisOnline(); });
}

bool VDSPProxySink::VholdAllDeviceValues() const
{
    return std::all_of (proxies.begin(), proxies.end(), [] (VDSPProxy* p) { return p->VisOnline() && p->VisValueValid(); });
}

bool VDSPProxySink::VrequestMeterReading (bool on)
{
    // Every proxy is asked, also after one has taken the request.
    bool taken = false;
    for (auto* proxy : proxies)
        taken = proxy->VrequestMeterReading (on) || taken;
    return taken;
}

bool VDSPProxySink::Vsend (const VBoundValue& value, const VSendOptions& options)
{
    for (auto* proxy : proxies)
    {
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
