/*
 * Keeps a control's ready flag in step with the online sources of its parameters. Vremap replaces
 * the sources in the sink and works the flag out afresh; VtakeChange later corrects it from one
 * source's change message and passes that source's value back. Both report through the announce
 * callback: a completed remap of at least one parameter does so even when the flag stays the same.
 */
#include "control/panel/VControlProxyFollower.h"

#include "core/VLog.h"
#include "model/params/VParameterSink.h"

VControlProxyFollower::VControlProxyFollower (VParameterSink& online, std::function<void (bool)> announce,
                                              std::function<void()> refreshFirst)
    : online (online), announce (std::move (announce)), refreshFirst (std::move (refreshFirst))
{
}

bool VControlProxyFollower::Vremap (const std::vector<std::unique_ptr<VDSPParameterID>>& parameters, bool notCurrentValue,
                                    Rules rules, const char* failure, const std::function<bool (VDSPParameterID*)>& prepare)
{
    online.Vrelease();
    if (parameters.empty())
        return true;

    if (notCurrentValue)
    {
        ready = false;
        announce (false);
        return true;
    }

    // With toAllDevices one online source is enough to raise this; otherwise it starts raised and
    // one source that is offline or lacks a device value lowers it, unless alwaysOnline is set.
    bool allReady = ! rules.toAllDevices;
    for (auto& parameter : parameters)
    {
        // A failed preparation has logged its own reason.
        if (prepare != nullptr && ! prepare (parameter.get()))
            return false;
        if (parameter == nullptr || ! online.Vfollow (*parameter))
        {
            VUtility::VlogMessage (1, failure);
            return false;
        }
        auto* taken = online.VgetLastSource();
        refreshFirst();

        VSourceState state;
        online.VgetSourceState (taken, state);
        if (rules.toAllDevices)
        {
            if (state.online)
                allReady = true;
        }
        else if (! rules.alwaysOnline && ! (state.online && state.holdsDeviceValue))
        {
            allReady = false;
        }
    }
    ready = allReady;
    announce (allReady);
    return true;
}

bool VControlProxyFollower::VtakeChange (juce::ChangeBroadcaster* source, Rules rules, juce::var& value)
{
    VSourceState state;
    if (! online.VgetSourceState (source, state))
        return false;

    bool now = rules.alwaysOnline || (state.online && state.holdsDeviceValue);
    bool settled = false;
    if (rules.toAllDevices)
    {
        now = online.VisAnyOnline();
    }
    else if (! rules.alwaysOnline && now)
    {
        // One good source proves nothing about the others, so before the flag rises the sink is
        // asked about them all. When it is already up, that question is skipped.
        if (now == ready)
            settled = true;
        else if (online.VgetNumSources() > 1)
            now = online.VholdAllDeviceValues();
    }

    if (! settled && now != ready)
    {
        ready = now;
        announce (now);
    }

    // The source's processor threads write the value under its lock; the copy is
    // taken under that lock and converted afterwards.
    return online.VreadSourceValue (source, value);
}
