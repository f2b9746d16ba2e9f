#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace juce
{
class ChangeBroadcaster;
}

class VDSPParameterID;
class VParameterSink;

/**
    How a control follows the sources of its values online (one device value proxy
    per parameter, through the control's online sink) and whether they have what the
    control needs: each online and holding a value its device gave, or, for a control
    sent to all devices, any one online; a control that stays operable counts as
    ready whatever its devices do.

    Every change of the ready state is announced (usable or not); the control adds its
    own online-disabled switch. Owns nothing: the sink and the parameter IDs belong to
    the control. Message thread only.
*/
class VControlProxyFollower
{
public:
    /** What the control asks of its sources. */
    struct Rules
    {
        bool toAllDevices = false;
        bool alwaysOnline = false;
    };

    /** `announce` is told each ready state computed by a remap or changed by a source;
        `refreshFirst` takes the first source's value after each source is taken. */
    VControlProxyFollower (VParameterSink& online, std::function<void (bool ready)> announce, std::function<void()> refreshFirst);

    bool VisReady() const noexcept                       { return ready; }
    void VsetReady (bool flag) noexcept                  { ready = flag; }

    /** Leaves every source and takes one per parameter ID, each made ready by
        `prepare` (when given) first. Without parameters nothing more; a parameter
        that is not a current value takes no source and is never ready. False (logged
        with `failure`) at the first ID that cannot be prepared or followed, keeping
        the sources taken before and the ready state as it was. */
    bool Vremap (const std::vector<std::unique_ptr<VDSPParameterID>>& parameters, bool notCurrentValue, Rules rules,
                 const char* failure, const std::function<bool (VDSPParameterID*)>& prepare);
    /** A source's change message: the ready state follows it (announced when it
        changes) and the source's value is copied into `value`. False, nothing
        touched, for a broadcaster that is no source of the sink's kind. */
    bool VtakeChange (juce::ChangeBroadcaster* source, Rules rules, juce::var& value);

private:
    VParameterSink& online;
    std::function<void (bool)> announce;
    std::function<void()> refreshFirst;
    bool ready = true;
};
