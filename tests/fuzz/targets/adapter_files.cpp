// The readers of the adapter facts the system files give: the first byte chooses the
// file (0 /proc/net/route, 1 resolv.conf, 2 a uevent file), the rest is its content.
#include "fuzz/VFuzzTarget.h"

#include "core/VNetworkInterfaces.h"

VFUZZ_TARGET (adapter_files) (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto text = VNetworkInterfaces::VtextOfSystemFile (data + 1, size - 1);
    switch (data[0] % 3)
    {
        case 0:
            VNetworkInterfaces::VparseDefaultGateways (text);
            break;
        case 1:
        {
            bool hasServer = false;
            uint8_t server[4] {};
            juce::String suffix;
            VNetworkInterfaces::VparseResolvConf (text, hasServer, server, suffix);
            break;
        }
        default:
            VNetworkInterfaces::VparseUeventValue (text, "DEVTYPE");
            break;
    }
    return 0;
}
