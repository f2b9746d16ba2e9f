#include "core/VNetworkInterfaces.h"

#include "core/VAddressUtil.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

bool VNetworkInterfaces::VreadInterfaceMAC (const juce::String& name, uint8_t* mac)
{
    if (name.isEmpty() || name.containsAnyOf ("/") || name.contains (".."))
        return false;
    const auto text = juce::File ("/sys/class/net").getChildFile (name).getChildFile ("address").loadFileAsString().trim();
    uint8_t bytes[6];
    if (! VUtility::VparseMACAddress (text, bytes) || VUtility::VgetMACAddressValue (bytes) == 0)
        return false;
    std::copy (bytes, bytes + 6, mac);
    return true;
}

std::vector<VNetworkInterfaces::Adapter> VNetworkInterfaces::VlistAdapters()
{
    std::vector<Adapter> result;
    struct ifaddrs* list = nullptr;
    if (getifaddrs (&list) != 0)
        return result;

    for (auto* it = list; it != nullptr; it = it->ifa_next)
    {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET)
            continue;
        if ((it->ifa_flags & IFF_LOOPBACK) != 0 || (it->ifa_flags & IFF_UP) == 0)
            continue;

        Adapter a;
        a.name = juce::String::fromUTF8 (it->ifa_name);
        VUtility::VsetIPAddressBytes (ntohl (reinterpret_cast<sockaddr_in*> (it->ifa_addr)->sin_addr.s_addr), a.address);
        if (it->ifa_netmask != nullptr)
            VUtility::VsetIPAddressBytes (ntohl (reinterpret_cast<sockaddr_in*> (it->ifa_netmask)->sin_addr.s_addr), a.netmask);
        for (int i = 0; i < 4; ++i)
            a.broadcast[i] = (uint8_t) (a.address[i] | (uint8_t) ~a.netmask[i]);
        VreadInterfaceMAC (a.name, a.mac);
        result.push_back (a);
    }
    freeifaddrs (list);
    return result;
}

juce::StringArray VNetworkInterfaces::VlistMACAddresses()
{
    juce::StringArray macs;
    for (auto& a : VlistAdapters())
        if (VUtility::VgetMACAddressValue (a.mac) != 0)
            macs.addIfNotAlreadyThere (VUtility::VgetMACAddressString (a.mac));
    return macs;
}
