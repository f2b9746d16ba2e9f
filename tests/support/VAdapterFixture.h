#pragma once

#include "core/VNetworkInterfaces.h"

#include <juce_core/juce_core.h>

#include <atomic>

/**
    Points the adapter readers at the fixture folders of tests/dante/fixtures/adapters
    (a wired, a down wired, a loopback, a wireless, a down virtual bridge, a FireWire
    and a Bluetooth adapter) with a fixed list of IPv4 addresses, and back at the
    system's own when it ends. `addressReads` counts the readings of the address list
    (one per reading of every adapter).
*/
class VAdapterFixture
{
public:
    VAdapterFixture()
    {
        const auto root = juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/dante/fixtures/adapters");
        VNetworkInterfaces::SystemSources sources;
        sources.sysRoot = root.getChildFile ("sys");
        sources.procRoot = root.getChildFile ("proc");
        sources.etcRoot = root.getChildFile ("etc");
        sources.readAddresses = [this]
        {
            ++addressReads;
            std::vector<VNetworkInterfaces::IPv4Address> list;
            auto add = [&list] (const char* name, std::initializer_list<uint8_t> address, std::initializer_list<uint8_t> mask)
            {
                VNetworkInterfaces::IPv4Address a;
                a.name = name;
                std::copy (address.begin(), address.end(), a.address);
                std::copy (mask.begin(), mask.end(), a.netmask);
                list.push_back (a);
            };
            add ("lo", { 127, 0, 0, 1 }, { 255, 0, 0, 0 });
            add ("eth0", { 192, 168, 1, 20 }, { 255, 255, 255, 0 });
            add ("eth0", { 192, 168, 7, 20 }, { 255, 255, 255, 0 });
            add ("wlan0", { 10, 0, 0, 5 }, { 255, 255, 255, 255 });
            add ("fw0", { 169, 254, 3, 3 }, { 0, 0, 0, 0 });
            return list;
        };
        VNetworkInterfaces::VsetSystemSources (sources);
    }

    ~VAdapterFixture() { VNetworkInterfaces::VresetSystemSources(); }

    std::atomic<int> addressReads { 0 };
};
