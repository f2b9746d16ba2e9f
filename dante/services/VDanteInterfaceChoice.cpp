/*
 * Keeps the list of offered interfaces and the name of the chosen one, and tells listeners when
 * either changes. VsetOffered replaces the list and Vchoose turns a MAC or a name into the chosen
 * name; both change state under `lock` and call vnotify once it is released. The choice is only a
 * name, matched against the list at each query, so it outlasts its interface and takes effect
 * again when that name returns. VreadSystemInterfaces stands apart: it builds a list from the
 * machine's adapters and touches no object's state.
 */
#include "dante/services/VDanteInterfaceChoice.h"

#include "core/VLog.h"
#include "core/VNetworkInterfaces.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"

#include <algorithm>
#include <cstring>

namespace
{
    constexpr int danteChoiceXmlType = 90;
    constexpr const char* danteChoiceElement = "DANTE_INTERFACE";

    uint32_t danteChoiceNetworkOrder (const uint8_t* bytes)
    {
        uint32_t value = 0;
        std::memcpy (&value, bytes, 4);
        return value;
    }

    uint32_t danteChoicePrefixMask (int prefix)
    {
        prefix = juce::jlimit (0, 32, prefix);
        // A prefix of 0 is handled apart because shifting a 32-bit value by 32 is undefined. A
        // prefix of 24 gives 0xFFFFFF00, laid out as the bytes 255, 255, 255, 0.
        const uint32_t host = prefix == 0 ? 0u : 0xFFFFFFFFu << (32 - prefix);
        const uint8_t bytes[4] = { (uint8_t) (host >> 24), (uint8_t) (host >> 16), (uint8_t) (host >> 8), (uint8_t) host };
        return danteChoiceNetworkOrder (bytes);
    }
}

bool VDanteServiceInterface::VsameAs (const VDanteServiceInterface& other) const
{
    return name == other.name && std::memcmp (mac, other.mac, sizeof (mac)) == 0 && index == other.index
           && address == other.address && netmask == other.netmask && gateway == other.gateway;
}

VDanteInterfaceChoice::VDanteInterfaceChoice (juce::File storeFile) : store (std::move (storeFile))
{
    vload();
}

bool VDanteInterfaceChoice::VsetOffered (std::vector<VDanteServiceInterface> interfaces)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        // Order counts as well as content: the first entry is the fallback in VgetActive, so the
        // same interfaces in another order are a change.
        const bool same = interfaces.size() == offered.size()
                          && std::equal (interfaces.begin(), interfaces.end(), offered.begin(),
                                         [] (const VDanteServiceInterface& a, const VDanteServiceInterface& b)
                                         { return a.VsameAs (b); });
        if (same)
            return false;
        offered = std::move (interfaces);
    }
    vnotify();
    return true;
}

std::vector<VDanteServiceInterface> VDanteInterfaceChoice::VgetOffered() const
{
    std::lock_guard<std::mutex> guard (lock);
    return offered;
}

bool VDanteInterfaceChoice::Vchoose (const uint8_t* mac, const juce::String& name)
{
    static const uint8_t none[6] = {};
    juce::String found;
    {
        std::lock_guard<std::mutex> guard (lock);
        // A null or all-zero MAC selects by name; otherwise the name argument is ignored. The null
        // test must come first, as memcmp reads through the pointer.
        const bool byName = mac == nullptr || std::memcmp (mac, none, 6) == 0;
        for (const auto& entry : offered)
            if (byName ? entry.name == name : std::memcmp (entry.mac, mac, 6) == 0)
            {
                found = entry.name;
                break;
            }
        if (found.isEmpty())
            return false;
        if (found == chosen)
            return true;
        chosen = found;
    }
    // The file is written outside the lock, so readers do not wait for the disk. A failed write is
    // only logged: the choice still holds for this run, so listeners are told.
    if (! vsave (found))
        VUtility::VlogMessageString (2, "VDanteInterfaceChoice->Vchoose: Cannot keep the interface choice " + found);
    vnotify();
    return true;
}

juce::String VDanteInterfaceChoice::VgetChosenName() const
{
    std::lock_guard<std::mutex> guard (lock);
    return chosen;
}

bool VDanteInterfaceChoice::VisActiveChosen() const
{
    std::lock_guard<std::mutex> guard (lock);
    return std::any_of (offered.begin(), offered.end(), [this] (const auto& entry) { return entry.name == chosen; });
}

std::vector<VDanteServiceInterface> VDanteInterfaceChoice::VgetActive() const
{
    std::lock_guard<std::mutex> guard (lock);
    for (const auto& entry : offered)
        if (entry.name == chosen)
            return { entry };
    if (offered.empty())
        return {};
    return { offered.front() };
}

int VDanteInterfaceChoice::VaddChangeListener (std::function<void()> listener)
{
    // callLock comes before lock, as in vnotify and VremoveChangeListener; the reverse order here
    // could deadlock with them.
    std::lock_guard<std::mutex> calls (callLock);
    std::lock_guard<std::mutex> guard (lock);
    listeners.emplace_back (nextListener, std::move (listener));
    return nextListener++;
}

void VDanteInterfaceChoice::VremoveChangeListener (int number)
{
    // Waiting for callLock lets a running round of calls end first, so the caller may then destroy
    // what the listener refers to.
    std::lock_guard<std::mutex> calls (callLock);
    std::lock_guard<std::mutex> guard (lock);
    listeners.erase (std::remove_if (listeners.begin(), listeners.end(),
                                     [number] (const auto& entry) { return entry.first == number; }),
                     listeners.end());
}

void VDanteInterfaceChoice::vnotify()
{
    // Listeners only note the change (they must not call back into the choice).
    std::lock_guard<std::mutex> calls (callLock);
    // The list is copied so that `lock` is free during the calls, while callLock stays held and
    // keeps two rounds from overlapping.
    std::vector<std::pair<int, std::function<void()>>> copy;
    {
        std::lock_guard<std::mutex> guard (lock);
        copy = listeners;
    }
    for (auto& entry : copy)
        if (entry.second)
            entry.second();
}

void VDanteInterfaceChoice::vload()
{
    if (store == juce::File() || ! store.existsAsFile() || VUtility::VreadXMLFileHeader (store) != danteChoiceXmlType)
        return;
    const auto xml = VUtility::VparseXmlFile (store);
    if (xml == nullptr)
        return;
    // Cut to 63 characters like the names VreadSystemInterfaces makes, so that the comparison by
    // name can match.
    if (const auto* element = xml->getChildByName (danteChoiceElement))
        chosen = element->getStringAttribute ("NAME").substring (0, 63);
}

bool VDanteInterfaceChoice::vsave (const juce::String& name) const
{
    if (store == juce::File())
        return true;
    return VUtility::VwriteFileThroughTemp (store, [&name] (juce::OutputStream& out) {
        return VUtility::VwriteXMLHeader (out, danteChoiceXmlType)
               && VUtility::VwriteToStream (out, "\n<" + juce::String (danteChoiceElement) + " NAME=\""
                                                     + VUtility::VescapeXMLString (name) + "\"/>\n")
               && VUtility::VwriteXMLFooter (out);
    });
}

std::vector<VDanteServiceInterface> VDanteInterfaceChoice::VreadSystemInterfaces()
{
    std::vector<VDanteServiceInterface> withRoute, physical, virtualOnes;
    auto adapters = VNetworkInterfaces::VlistAllAdapters();
    std::sort (adapters.begin(), adapters.end(), [] (const auto& a, const auto& b) { return a.index < b.index; });
    for (const auto& adapter : adapters)
    {
        if (! adapter.isUp || adapter.isLoopback || ! adapter.hasAddress || adapter.index <= 0)
            continue;
        VDanteServiceInterface entry;
        entry.name = adapter.name.substring (0, 63);
        std::memcpy (entry.mac, adapter.mac, 6);
        entry.index = (uint32_t) adapter.index;
        entry.address = danteChoiceNetworkOrder (adapter.address);
        entry.netmask = danteChoicePrefixMask (adapter.prefixLength);
        // Without a gateway the field keeps its 0. The group is picked by gateway first, so a
        // virtual adapter that has one still goes with the routed ones.
        if (adapter.hasGateway)
            entry.gateway = danteChoiceNetworkOrder (adapter.gateway);
        (adapter.hasGateway ? withRoute : adapter.isVirtual ? virtualOnes : physical).push_back (entry);
    }
    withRoute.insert (withRoute.end(), physical.begin(), physical.end());
    withRoute.insert (withRoute.end(), virtualOnes.begin(), virtualOnes.end());
    return withRoute;
}
