#include "devices/marwen/VMarwenDeviceProxy.h"

#include "devices/marwen/VMarwenService.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VIOBoardDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VMarwenDeviceID.h"

namespace
{
/** Device ID of a proxy made for a search by address, before the device answered. */
constexpr uint64_t marwenEquipmentSearchID = 99;

/** Boards and cards carry their points in this point group. */
constexpr int marwenEquipmentCardGroup = 3;

/** The points of the twelve card totals, as (kind x 3 + direction): inputs and
    outputs of kinds 4, 2, 5, 3, 8 and 7. */
constexpr int marwenEquipmentTotalEntries[VMarwenDeviceProxy::numCardTotals] = { 12, 13, 6, 7, 15, 16, 9, 10, 24, 25, 21, 22 };

/** The I/O board definition of a type ID, or null. */
std::shared_ptr<const VIOBoardDefinition> marwenEquipmentBoard (int32_t typeID)
{
    if (typeID <= 0)
        return {};
    return std::dynamic_pointer_cast<const VIOBoardDefinition> (
        VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition ((int) typeID));
}

/** A board's card points of table entry n (kind x 3 + direction). */
int32_t marwenEquipmentPoints (const VIOBoardDefinition& board, int n)
{
    return board.VgetPinCount (marwenEquipmentCardGroup, n / VConnectivityObjectDefinition::numDirections,
                               n % VConnectivityObjectDefinition::numDirections);
}
/** Whether any of the 24 slots reports another card version. */
bool marwenEquipmentVersionsDiffer (const VMarwenDeviceID& a, const VMarwenDeviceID& b)
{
    for (int slot = 0; slot < VMarwenDeviceID::numSlots; ++slot)
        if (a.VgetCardVersion (slot) != b.VgetCardVersion (slot))
            return true;
    return false;
}
} // namespace

void VMarwenDeviceProxy::VderiveCardTypes (VMarwenDeviceID& identity, const VMarwenDeviceDefinition& definition)
{
    // A slot reporting card ID 0 is empty. The model's board map has an entry 0 too
    // (its master board), which must not stand in for a card that is not there.
    auto typeOf = [&definition] (int32_t cardID) { return cardID > 0 ? definition.VgetIOBoardType (cardID) : 0; };
    identity.VsetDanteCardType (typeOf (identity.VgetDanteCardID()));
    for (int slot = 0; slot < VMarwenDeviceID::numSlots; ++slot)
        identity.VsetCardType (slot, typeOf (identity.VgetCardID (slot)));
}

//==============================================================================
bool VMarwenDeviceProxy::VupdateDeviceID (const VDeviceID& newIdentity)
{
    auto* incoming = newIdentity.VasFirstLineIdentity();
    if (incoming == nullptr)
    {
        // Not a first-line identity: whatever it carries counts as other equipment.
        const bool updated = VBorelineDeviceProxy::VupdateDeviceID (newIdentity);
        VsendProxyActionMessage (VProxyAction::equipmentChanged);
        return updated;
    }

    // The types are derived before the comparison: a reported identity carries only
    // the codes, so comparing its empty types would see a change on every report.
    auto definition = std::dynamic_pointer_cast<const VMarwenDeviceDefinition> (
        VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition (incoming->VgetModelName()));
    if (definition == nullptr)
        definition = VgetDeviceDefinitionCache();
    VMarwenDeviceID filled;
    filled.VcopyFrom (*incoming, false);
    if (definition != nullptr)
        VderiveCardTypes (filled, *definition);

    // The sampling rate and the card versions belong to the equipment too: nothing
    // else tells the card tab or the device list that only they changed.
    bool equipmentChanged = true;
    {
        const juce::ScopedLock sl (identityLock);
        if (auto* current = firstLineIdentity)
            equipmentChanged = ! current->VisSameCardConfiguration (filled)
                            || current->VgetSamplingRate() != filled.VgetSamplingRate()
                            || marwenEquipmentVersionsDiffer (*current, filled);
    }

    const bool updated = VBorelineDeviceProxy::VupdateDeviceID (filled);
    if (updated)
        vcomputeDeviceIOCounts();
    if (equipmentChanged)
        VsendProxyActionMessage (VProxyAction::equipmentChanged);
    return updated;
}

void VMarwenDeviceProxy::VsetDeviceDefinitionCache (VSharedDefinition newDefinition)
{
    VBorelineDeviceProxy::VsetDeviceDefinitionCache (std::move (newDefinition));
    vcomputeDeviceIOCounts();
}

void VMarwenDeviceProxy::vcomputeDeviceIOCounts()
{
    auto def = VgetDeviceDefinitionCache();
    if (def == nullptr || ! def->VisIOCardConfigurable())
        return;

    int32_t danteCard = 0;
    int32_t cards[VMarwenDeviceID::numSlots] {};
    {
        const juce::ScopedLock sl (identityLock);
        auto* first = firstLineIdentity;
        if (first == nullptr)
            return;
        danteCard = first->VgetDanteCardType();
        for (int slot = 0; slot < VMarwenDeviceID::numSlots; ++slot)
            cards[slot] = first->VgetCardType (slot);
    }

    int32_t table[numIOCountEntries] {};
    int32_t totals[numCardTotals] {};
    // Only the model's card slots can hold a card, and a master board is the main
    // board, never an option card: an empty slot whose code names the master board
    // adds nothing.
    const int slots = juce::jlimit (0, VMarwenDeviceID::numSlots, def->VgetIOCardMax());
    for (int slot = 0; slot < slots; ++slot)
    {
        auto board = marwenEquipmentBoard (cards[slot]);
        if (board == nullptr || board->VisMaster())
            continue;
        for (int n = 0; n < numIOCountEntries; ++n)
            table[n] += marwenEquipmentPoints (*board, n);
        for (int t = 0; t < numCardTotals; ++t)
            totals[t] += marwenEquipmentPoints (*board, marwenEquipmentTotalEntries[t]);
    }
    // The model's master board is always there; the Dante slot holds a card only when
    // the device reports one. Both count only in the network totals.
    const auto master = std::dynamic_pointer_cast<const VIOBoardDefinition> (
        VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition (def->VgetMasterIOCard()));
    for (const auto& board : { master, marwenEquipmentBoard (danteCard) })
    {
        if (board == nullptr)
            continue;
        for (int n = 0; n < numIOCountEntries; ++n)
            table[n] += marwenEquipmentPoints (*board, n);
        totals[2] += marwenEquipmentPoints (*board, marwenEquipmentTotalEntries[2]);
        totals[3] += marwenEquipmentPoints (*board, marwenEquipmentTotalEntries[3]);
    }

    const juce::ScopedLock sl (ioCountLock);
    std::copy (std::begin (table), std::end (table), ioCounts);
    std::copy (std::begin (totals), std::end (totals), cardTotals);
    ioCountsKnown = true;
}

int32_t VMarwenDeviceProxy::VgetDeviceIOCount (int32_t kind, int32_t direction) const
{
    {
        const juce::ScopedLock sl (ioCountLock);
        if (ioCountsKnown)
        {
            const int n = kind * 3 + direction;
            return kind >= 0 && direction >= 0 && direction < 3 && n < numIOCountEntries ? ioCounts[n] : 0;
        }
    }
    return VBorelineDeviceProxy::VgetDeviceIOCount (kind, direction);
}

int32_t VMarwenDeviceProxy::VgetCardTotal (int index) const
{
    const juce::ScopedLock sl (ioCountLock);
    return index >= 0 && index < numCardTotals ? cardTotals[index] : 0;
}

//==============================================================================
bool VMarwenDeviceProxy::VqueryWanDeviceInfo()
{
    VMarwenDeviceID queried;
    uint64_t id = 0;
    juce::String ipAddress;
    {
        const juce::ScopedLock sl (identityLock);
        auto* first = firstLineIdentity;
        if (first == nullptr)
            return false;
        queried.VcopyFrom (*first, false);
        id = first->VgetID();
        ipAddress = first->VgetIPAddressText();
    }

    // No lock is held across the exchange: the service may call its listeners.
    if (vservice()->VsendWanDeviceInfoQueryRequest ((juce::int64) id, ipAddress, queried))
    {
        // The answer names the device by its MAC; the proxy stays under its own key.
        queried.VsetID (id);
        VupdateDeviceID (queried);
    }
    if (id == marwenEquipmentSearchID)
        VsendProxyChangeMessage();
    return true;
}

//==============================================================================
bool VMarwenDeviceProxy::VsetDeviceStateWord (uint32_t word)
{
    const uint32_t before = VgetDeviceStateWord();
    if (! VBorelineDeviceProxy::VsetDeviceStateWord (word))
        return false;
    const uint32_t changed = before ^ word;
    if ((changed & 0x40) != 0)
    {
        {
            const juce::ScopedLock sl (identityLock);
            if (auto* first = firstLineIdentity)
                first->VsetUpgrading ((word & 0x40) != 0);
        }
        VsendProxyChangeMessage();
    }
    // An offline device's word is cleared by the proxy itself: nothing to ask it.
    if ((changed & 0x100) != 0 && (word & 0x100) == 0 && VisProxyOnline())
        VprocessRemoteCommand (0, deviceInfoRefreshCommand);
    return true;
}

bool VMarwenDeviceProxy::vsendUDPTestMessage (const juce::String& interfaceAddress)
{
    auto* device = vfirstLineIdentity();
    if (device == nullptr)
        return false;
    return interfaceAddress.isEmpty() ? vservice()->VperformUdpTest (device)
                                      : vservice()->VperformUdpTestOnInterface (device, interfaceAddress);
}

juce::String VMarwenDeviceProxy::VgetDeviceVersionText() const
{
    const juce::ScopedLock sl (identityLock);
    auto* first = firstLineIdentity;
    if (first == nullptr)
        return identity != nullptr ? identity->VgetVersion() : juce::String();
    return "CPU (" + first->VgetVersion() + ") Main Board (" + first->VgetMainVersion() + ")";
}
