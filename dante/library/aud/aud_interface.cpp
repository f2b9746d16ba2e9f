/*
 * Turns the adapters VNetworkInterfaces reports into plain C records and answers lookups on them.
 * aud_interface_list_with_env does the building: it fills a zeroed array, classifies each adapter,
 * sorts the array and hands it to the caller. The lookups by index, by loopback flag and by
 * selector take a fresh list through aud_interface_list, scan it from the front and free it before
 * they return. Nothing is cached between calls, so two lookups in a row can see different
 * adapters.
 */
#include "dante/library/aud/aud_interface.h"

#include "core/VNetworkInterfaces.h"
#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <net/if_arp.h>

namespace
{
    /** ARPHRD_IEEE1394: a FireWire link. */
    constexpr int fireWireLinkType = 24;

    uint32_t bytesToNetworkOrder (const uint8_t* bytes)
    {
        uint32_t value = 0;
        std::memcpy (&value, bytes, 4);
        return value;
    }

    // Compares exactly, case included, and ignores whatever follows the terminator. Names that
    // agree in all 64 units count as equal even without one.
    bool sameName (const aud_wchar* a, const aud_wchar* b)
    {
        for (int i = 0; i < AUD_INTERFACE_NAME_LENGTH; ++i)
        {
            if (a[i] != b[i])
                return false;
            if (a[i] == 0)
                return true;
        }
        return true;
    }

    // Copies the first match out so that the list can be freed here. A failed listing gives false
    // too, just like an unknown index.
    bool findInterface (uint32_t index, aud_interface* out)
    {
        aud_interface* list = nullptr;
        uint32_t count = 0;
        if (aud_interface_list (&list, &count) != AUD_SUCCESS)
            return false;
        bool found = false;
        for (uint32_t i = 0; i < count && ! found; ++i)
        {
            if (list[i].index != index)
                continue;
            if (out != nullptr)
                *out = list[i];
            found = true;
        }
        std::free (list);
        return found;
    }
}

// The first test that matches wins, and this order is not the sorting order of the returned
// values: a virtual adapter with device type "wlan" is WIRELESS (3), not VIRTUAL (4).
uint32_t aud_interface_classify (bool loopback, int link_type, const char* device_type, bool is_virtual)
{
    // In order: the software loopback, wireless, FireWire, Bluetooth, then virtual
    // devices; everything else is an ordinary (wired or other physical) adapter.
    if (loopback || link_type == ARPHRD_LOOPBACK)
        return AUD_INTERFACE_LOOPBACK;
    if (device_type != nullptr && std::strcmp (device_type, "wlan") == 0)
        return AUD_INTERFACE_WIRELESS;
    if (link_type == fireWireLinkType)
        return AUD_INTERFACE_FIREWIRE;
    if (device_type != nullptr && std::strcmp (device_type, "bluetooth") == 0)
        return AUD_INTERFACE_BLUETOOTH;
    if (is_virtual)
        return AUD_INTERFACE_VIRTUAL;
    return AUD_INTERFACE_ORDINARY;
}

// The outputs are cleared before any work, so they stay null and 0 when memory runs out. A PC
// without adapters gives the same null list and 0, but with AUD_SUCCESS.
aud_error aud_interface_list_with_env (aud_env* env, aud_interface** list, uint32_t* count)
{
    static const char* const function = "aud_interface_list_with_env";
    if (list == nullptr || count == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    *list = nullptr;
    *count = 0;

    const auto adapters = VNetworkInterfaces::VlistAllAdapters();
    if (adapters.empty())
        return AUD_SUCCESS;

    // The zeroing matters: an adapter without an address or gateway skips those fields below, and
    // they must read as empty.
    auto* entries = static_cast<aud_interface*> (std::calloc (adapters.size(), sizeof (aud_interface)));
    if (entries == nullptr)
        return AUD_ERR_NOMEMORY;

    // Read once, before the loop: each record gets the same name server and DNS suffix.
    uint8_t nameServer[4] {};
    const bool hasNameServer = VNetworkInterfaces::VreadNameServer (nameServer);
    const auto suffix = VNetworkInterfaces::VreadDNSSuffix();
    aud_log_t* logger = aud_env_get_logger (env);

    for (size_t i = 0; i < adapters.size(); ++i)
    {
        const auto& a = adapters[i];
        aud_interface& e = entries[i];
        aud_strlcpy (e.adapter_name, a.name.toRawUTF8(), sizeof (e.adapter_name));
        aud_mb_to_wide (e.name, e.adapter_name, AUD_INTERFACE_NAME_LENGTH);
        // Keeps the name terminated even if the conversion fills all 64 units.
        e.name[AUD_INTERFACE_NAME_LENGTH - 1] = 0;
        e.index = (uint32_t) a.index;
        e.type = aud_interface_classify (a.isLoopback, a.linkType, a.deviceType.toRawUTF8(), a.isVirtual);
        std::memcpy (e.physical_address, a.mac, sizeof (e.physical_address));
        if (a.hasAddress)
        {
            aud_sockaddr_init (&e.address, bytesToNetworkOrder (a.address), 0);
            aud_sockaddr_init (&e.netmask, aud_netmask_from_prefix ((unsigned) a.prefixLength), 0);
        }
        e.up = a.isUp ? 1 : 0;
        // Taken from the type, not from a.isLoopback, so an adapter recognised by its link type
        // alone is flagged as well.
        e.loopback = e.type == AUD_INTERFACE_LOOPBACK ? 1 : 0;
        e.multicast = a.isMulticast ? 1 : 0;
        e.link_speed = a.isUp ? (uint32_t) a.speedMbps : 0;
        // Index 65538 (0x10002) becomes 2 here, and the mismatch is then logged as a warning.
        e.pktinfo_index = e.index & 0xFFFF;
        if (e.pktinfo_index != e.index && logger != nullptr)
            aud_log (logger, AUD_LOG_WARNING, "%s: Possible windows interface index corruption: interface %s claims to have index %d.Setting pktinfo_index to %d.\n",
                     function, e.adapter_name, (int) e.index, (int) e.pktinfo_index);
        if (a.hasGateway)
            aud_sockaddr_init (&e.gateway, bytesToNetworkOrder (a.gateway), 0);
        if (hasNameServer)
            aud_sockaddr_init (&e.dns_server, bytesToNetworkOrder (nameServer), 0);
        aud_strlcpy (e.dns_suffix, suffix.toRawUTF8(), sizeof (e.dns_suffix));
        if (logger != nullptr)
            aud_log (logger, AUD_LOG_DEBUG, "%s: UP=%u TX=%u RX=%u\n", function, e.up, e.link_speed, e.link_speed);
    }

    // Type decides before index: a wired adapter with index 2 comes before the loopback with index
    // 1, since ORDINARY is 1 and LOOPBACK is 2.
    std::stable_sort (entries, entries + adapters.size(), [] (const aud_interface& x, const aud_interface& y)
    {
        return x.type != y.type ? x.type < y.type : x.index < y.index;
    });
    *list = entries;
    *count = (uint32_t) adapters.size();
    return AUD_SUCCESS;
}

aud_error aud_interface_list (aud_interface** list, uint32_t* count)
{
    return aud_interface_list_with_env (nullptr, list, count);
}

aud_error aud_interface_find_by_index (aud_interface* out, uint32_t index)
{
    return findInterface (index, out) ? AUD_SUCCESS : AUD_ERR_NOTFOUND;
}

// The scan follows the sorted list, so the loopback with the lowest index wins. When there is
// none, out is left as it was.
aud_error aud_interface_get_loopback (aud_interface* out)
{
    if (out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_interface* list = nullptr;
    uint32_t count = 0;
    if (const aud_error e = aud_interface_list (&list, &count))
        return e;
    aud_error result = AUD_ERR_NOTFOUND;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (list[i].loopback != 0)
        {
            *out = list[i];
            result = AUD_SUCCESS;
            break;
        }
    }
    std::free (list);
    return result;
}

// Handles the half-open range from begin up to end against a single list. AUD_SUCCESS does not
// mean that each selector was found; the caller has to look at the flags of each.
aud_error aud_interface_match (aud_interface_selector* begin, aud_interface_selector* end)
{
    if (begin == nullptr || end == nullptr || end < begin)
        return AUD_ERR_INVALIDPARAMETER;
    aud_interface* list = nullptr;
    uint32_t count = 0;
    if (const aud_error e = aud_interface_list (&list, &count))
        return e;
    if (count == 0)
    {
        std::free (list);
        return AUD_ERR_NOTFOUND;
    }
    for (aud_interface_selector* s = begin; s != end; ++s)
    {
        const aud_interface* found = nullptr;
        for (uint32_t i = 0; i < count && found == nullptr; ++i)
        {
            // The index takes precedence when both flags are set; a selector with neither flag
            // matches nothing.
            if ((s->flags & AUD_INTERFACE_SELECT_BY_INDEX) != 0)
            {
                if (list[i].index == s->index)
                    found = &list[i];
            }
            else if ((s->flags & AUD_INTERFACE_SELECT_BY_NAME) != 0)
            {
                if (sameName (list[i].name, s->name))
                    found = &list[i];
            }
        }
        if (found == nullptr)
        {
            s->flags = 0;
            continue;
        }
        if ((s->flags & AUD_INTERFACE_SELECT_BY_INDEX) != 0)
            aud_wcslcpy (s->name, found->name, AUD_INTERFACE_NAME_LENGTH);
        else
            s->index = found->index;
        // Both bits are set from here on, so matching the same selector again goes by index and
        // refreshes its name.
        s->flags = AUD_INTERFACE_SELECT_BY_NAME | AUD_INTERFACE_SELECT_BY_INDEX;
    }
    std::free (list);
    return AUD_SUCCESS;
}
