/*
 * Keeps two tallies of running and waiting work, one by address and one by sender. Vchange applies
 * each step to both and keeps the two crowded counters in line, so that VchooseDisplaced can skip
 * its share searches while nobody is crowded. A tally with nothing running or waiting is erased,
 * so a missing entry reads as a share of zero.
 */
#include "net/VPlaceShares.h"

void VPlaceShares::Vchange (const juce::String& address, uint32_t sender, int inFlightChange, int waitingChange)
{
    // An address, or a sender, counts as crowded while it holds more than one place and
    // has one waiting: only then may work of one holding nothing take its place.
    const auto crowded = [] (const Share& share) { return share.held() > 1 && share.waiting > 0; };
    auto& share = shares[address];
    const bool wasCrowded = crowded (share);
    share.inFlight += inFlightChange;
    share.waiting += waitingChange;
    // Only crossing the line moves the counter: a share with one running and none waiting that
    // gains a waiting item becomes crowded (+1); when that item starts, two run, none waits, and
    // it leaves again (-1).
    crowdedAddresses += (crowded (share) ? 1 : 0) - (wasCrowded ? 1 : 0);
    if (share.inFlight <= 0 && share.waiting <= 0)
        shares.erase (address);

    auto& senderShare = senderShares[sender];
    const bool senderWasCrowded = crowded (senderShare);
    senderShare.inFlight += inFlightChange;
    senderShare.waiting += waitingChange;
    crowdedSenders += (crowded (senderShare) ? 1 : 0) - (senderWasCrowded ? 1 : 0);
    if (senderShare.inFlight <= 0 && senderShare.waiting <= 0)
        senderShares.erase (sender);
}

bool VPlaceShares::VhasRoom (const juce::String& address, uint32_t sender, int perAddress, int perSender) const
{
    const auto found = shares.find (address);
    if (found != shares.end() && found->second.inFlight >= perAddress)
        return false;
    const auto bySender = senderShares.find (sender);
    return bySender == senderShares.end() || bySender->second.inFlight < perSender;
}

int VPlaceShares::VheldBySender (uint32_t sender) const
{
    const auto found = senderShares.find (sender);
    return found != senderShares.end() ? found->second.held() : 0;
}

VPlaceShares::Share VPlaceShares::VgetShare (const juce::String& address) const
{
    const auto found = shares.find (address);
    return found != shares.end() ? found->second : Share();
}

void VPlaceShares::VforgetWaiting()
{
    for (auto it = shares.begin(); it != shares.end();)
    {
        it->second.waiting = 0;
        it = it->second.inFlight > 0 ? std::next (it) : shares.erase (it);
    }
    for (auto it = senderShares.begin(); it != senderShares.end();)
    {
        it->second.waiting = 0;
        it = it->second.inFlight > 0 ? std::next (it) : senderShares.erase (it);
    }
    // Crowded needs waiting work, and none is left in either map.
    crowdedAddresses = 0;
    crowdedSenders = 0;
}
