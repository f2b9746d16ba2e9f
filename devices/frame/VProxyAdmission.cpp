#include "devices/frame/VProxyAdmission.h"

#include "core/VAddressUtil.h"

VProxyAdmission::VProxyAdmission (juce::CriticalSection& managerLock, juce::String name, HasProxy hasProxyOfID,
                                  Clock managerClock, VIdentityAdmission::Exempt exempt)
    : lock (managerLock),
      className (std::move (name)),
      hasProxy (std::move (hasProxyOfID)),
      clock (std::move (managerClock)),
      admission (exempt),
      answering (answeredPerAddress, exempt)
{
}

//==============================================================================
void VProxyAdmission::VuseRules (const VIdentityAdmission::Rules& rules)
{
    const juce::ScopedLock sl (lock);
    admission.VsetRules (rules);
    capsHeardOnly = true;
}

bool VProxyAdmission::VcapsHeardOnly() const
{
    const juce::ScopedLock sl (lock);
    return capsHeardOnly;
}

VIdentityAdmission::Rules VProxyAdmission::VgetRules() const
{
    const juce::ScopedLock sl (lock);
    return admission.VgetRules();
}

void VProxyAdmission::VsetHeardOnlyCap (int cap)
{
    const juce::ScopedLock sl (lock);
    auto rules = admission.VgetRules();
    rules.places = cap;
    admission.VsetRules (rules);
}

int VProxyAdmission::VgetHeardOnlyCap() const
{
    const juce::ScopedLock sl (lock);
    return admission.VgetRules().places;
}

//==============================================================================
void VProxyAdmission::Vheard (uint64_t deviceID, uint32_t sender, int64_t now)
{
    const juce::ScopedLock sl (lock);
    if (capsHeardOnly)
        admission.Vheard (deviceID, sender, now);
}

juce::String VProxyAdmission::VholdersText (uint32_t address, int count)
{
    // Address 0 holds the devices remembered from an earlier run and not heard since.
    return (address != 0 ? "most held from " + VUtility::VgetIPAddressString (address)
                         : juce::String ("most held by devices not heard since the start"))
           + ": " + juce::String (count);
}

VProxyAdmission::Admitted VProxyAdmission::Vadmit (uint64_t deviceID, uint32_t sender, int64_t now)
{
    Admitted result;
    juce::String line;
    juce::int64 repeats = 0;
    VRepeatedLogLine* lineKind = nullptr;
    {
        const juce::ScopedLock sl (lock);
        if (! capsHeardOnly)
        {
            result.admitted = true;
            return result;
        }
        const auto decision = admission.Vadmit (deviceID, sender, now);
        result.admitted = decision.VisAdmitted();
        result.displaced = decision.displaced;
        // A flood refuses a newcomer at every datagram: each kind of refusal is
        // written once, then at most once a gap with its count, its text made only
        // when it is written.
        if (decision.outcome == VIdentityAdmission::Outcome::full && heardOnlyFullLine.Voccur (now, repeats))
        {
            lineKind = &heardOnlyFullLine;
            uint32_t busiest = 0;
            int most = 0;
            admission.VgetBusiestAddress (busiest, most);
            line = className + "::vadmitHeardOnly: " + juce::String (admission.VgetRules().places)
                   + " devices known only from their announcements are held; further ones get no proxy until one"
                     " goes quiet (" + VholdersText (busiest, most) + ")";
        }
        else if (decision.outcome == VIdentityAdmission::Outcome::addressFull && addressFullLine.Voccur (now, repeats))
        {
            lineKind = &addressFullLine;
            line = className + "::vadmitHeardOnly: " + juce::String (admission.VgetRules().perAddress)
                   + " devices known only from their announcements are held from "
                   + VUtility::VgetIPAddressString (sender)
                   + "; further ones from that sender get no proxy until one of them goes quiet";
        }
    }
    if (lineKind != nullptr)
        lineKind->Vwrite (line, repeats);
    return result;
}

void VProxyAdmission::VmadeNoProxy (uint64_t deviceID)
{
    const juce::ScopedLock sl (lock);
    if (! hasProxy (deviceID))
        admission.Vrelease (deviceID);
}

int VProxyAdmission::VgetHeardOnlyCount() const
{
    const juce::ScopedLock sl (lock);
    return admission.VgetHeldCount();
}

int VProxyAdmission::VgetHeardOnlyCountFrom (uint32_t address) const
{
    const juce::ScopedLock sl (lock);
    return admission.VgetHeldBy (address);
}

bool VProxyAdmission::VisHeardOnly (uint64_t deviceID) const
{
    const juce::ScopedLock sl (lock);
    return admission.VisHeld (deviceID);
}

//==============================================================================
bool VProxyAdmission::VmayAsk (uint64_t deviceID, uint32_t address) const
{
    const juce::ScopedLock sl (lock);
    return answering.VmayAsk (deviceID, address) || visConfirmed (deviceID);
}

bool VProxyAdmission::VtakeAnswer (uint64_t deviceID, uint32_t address)
{
    const auto now = vnow();
    juce::int64 repeats = 0;
    bool written = false;
    {
        const juce::ScopedLock sl (lock);
        // A device confirmed already (in an earlier run, or before its address
        // filled) loses nothing: it is taken without a place of the address.
        if (answering.Vanswered (deviceID, address) || visConfirmed (deviceID))
            return true;
        written = answeredFullLine.Voccur (now, repeats);
    }
    // A host that answers for identities without end refuses one at each of their
    // announcements' answers: one line, then one a gap with the count.
    if (written)
        answeredFullLine.Vwrite (className + "::VtakeAnswerFrom: " + juce::String (answeredPerAddress)
                                     + " devices answered from " + VUtility::VgetIPAddressString (address)
                                     + "; further ones from that address stay known only from their announcements"
                                       " and are not asked until one of them goes",
                                 repeats);
    return false;
}

void VProxyAdmission::VforgetAnswerWithoutProxy (uint64_t deviceID)
{
    const juce::ScopedLock sl (lock);
    if (! hasProxy (deviceID))
        answering.Vforget (deviceID);
}

int VProxyAdmission::VgetAnsweredCountFrom (uint32_t address) const
{
    const juce::ScopedLock sl (lock);
    return answering.VgetCount (address);
}

bool VProxyAdmission::Vconfirm (uint64_t deviceID)
{
    const juce::ScopedLock sl (lock);
    admission.Vrelease (deviceID);
    if (! hasProxy (deviceID))
        return false;
    confirmed.insert (deviceID);
    return true;
}

bool VProxyAdmission::VisConfirmed (uint64_t deviceID) const
{
    const juce::ScopedLock sl (lock);
    return visConfirmed (deviceID);
}

//==============================================================================
VProxyAdmission::Remembered VProxyAdmission::VtakeRemembered (uint64_t deviceID, bool isConfirmed)
{
    const juce::ScopedLock sl (lock);
    if (! capsHeardOnly || isConfirmed || hasProxy (deviceID))
        return Remembered::taken;
    switch (admission.VadmitRemembered (deviceID, vnow()))
    {
        case VIdentityAdmission::Outcome::full:
            refusedKnownDevices.insert (deviceID);
            return Remembered::refused;
        case VIdentityAdmission::Outcome::held:
            return Remembered::counted;
        default:
            return Remembered::taken;
    }
}

bool VProxyAdmission::VtakeRefusedKnownDevice (uint64_t deviceID)
{
    const juce::ScopedLock sl (lock);
    return refusedKnownDevices.erase (deviceID) != 0;
}

//==============================================================================
void VProxyAdmission::VdeviceGone (uint64_t deviceID)
{
    const juce::ScopedLock sl (lock);
    admission.Vrelease (deviceID);
    answering.Vforget (deviceID);
    confirmed.erase (deviceID);
}

void VProxyAdmission::Vclear()
{
    const juce::ScopedLock sl (lock);
    admission.Vclear();
    answering.Vclear();
    confirmed.clear();
}
