// The third-party control configuration a processor sends back after a design load
// (the first input byte chooses the product line, the rest is the device's bytes),
// then one more entry appended and the whole buffer hashed, as the load's check does.
#include "fuzz/VFuzzTarget.h"

#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"

VFUZZ_TARGET (third_party_config) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool second = (data[0] & 1) != 0;
    const auto bytes = (uint32_t) juce::jmin (size - 1, (size_t) 0x40000);
    if (second)
    {
        VDSPBoreline3rdPartyControlConfig config;
        if (config.VloadFromMemoryBuffer (data + 1, bytes))
        {
            VFUZZ_CHECK (config.VgetConfigCount() >= 0);
            config.VwriteBorelineNextConfigValue ("Gain", 1, 0, 1, 10, -100, 100, 7, 1, 0, 3);
            config.VgenerateHash();
        }
    }
    else
    {
        VDSPMarwen3rdPartyControlConfig config;
        if (config.VloadFromMemoryBuffer (data + 1, bytes))
        {
            VFUZZ_CHECK (config.VgetConfigCount() >= 0);
            config.VwriteMarwenNextConfigValue ("Gain", 1, 0, 1, 10, -100, 100, "/CPU/Gain");
            config.VgenerateHash();
        }
    }
    return 0;
}
