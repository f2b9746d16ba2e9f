// What a second-line device answers to DSP requests and the current-value block it
// sends: the input is laid over the single-parameter answer and the multi-read
// answer (as a received frame, and over a buffer fitted to the count the first byte
// asks for, as the service waits for it), then handed as a current-value block to a
// DSP device proxy whose netlist holds a few entries taken from the input (how many:
// the last byte). The DSP
// proxy manager is made fresh for every input and deleted after it.
#include "fuzz/VFuzzTarget.h"

#include "compiler/data/VDSPBorelineNetlist.h"
#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/boreline/VBorelineDSPMessage.h"
#include "devices/values/VDSPProxyManager.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/params/VDSPPeloraParameterID.h"

#include <cstring>
#include <vector>

namespace
{
void dspAnswersReadMultiWrite (const VBorelineDSPMultiWriteMessage& message, int limit)
{
    const int count = message.VgetCount();
    VFUZZ_CHECK (count >= 0 && count <= VBorelineDSPAddress::maximumEntries);
    for (int i = 0; i < juce::jmin (count, limit); ++i)
    {
        VDSPPeloraParameterID parameter;
        int32_t value = 0;
        VFUZZ_CHECK (message.VreadEntry (i, parameter, value));
        VFUZZ_CHECK (parameter.VgetModuleID() <= 0x7FFF);
    }
    VDSPPeloraParameterID beyond;
    int32_t value = 0;
    VFUZZ_CHECK (! message.VreadEntry (count, beyond, value));
}
} // namespace

VFUZZ_TARGET (boreline_dsp_answers) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    // The single answer and the multi answer as received frames of exactly this size.
    std::vector<uint8_t> frame (data, data + size);
    {
        VBorelineDSPWriteMessage answer;
        if (answer.VinitializeMessage (frame.data(), (uint32_t) frame.size()))
        {
            VDSPPeloraParameterID parameter;
            int32_t value = 0;
            answer.VreadWrite (parameter, value);
            VFUZZ_CHECK (parameter.VgetModuleID() <= 0x7FFF);
        }
    }
    frame.assign (data, data + size);
    {
        VBorelineDSPMultiWriteMessage answer;
        if (answer.VinitializeMessage (frame.data(), (uint32_t) frame.size()))
            dspAnswersReadMultiWrite (answer, VBorelineDSPAddress::maximumEntries);
    }

    // The multi answer in a buffer fitted to the count asked for, the bytes copied in.
    {
        VBorelineDSPMultiWriteMessage answer;
        if (answer.VinitializeMessage())
        {
            answer.VsetCount (data[0] % 72);
            if (answer.VfitBufferToMessage())
            {
                uint32_t room = 0;
                auto* buffer = answer.VgetBuffer (room);
                std::memcpy (buffer, data, juce::jmin ((size_t) room, size));
                const int carried = juce::jmax (0, ((int) answer.VreadMessageLength() - 20) / VBorelineDSPAddress::entrySize);
                dspAnswersReadMultiWrite (answer, carried);
            }
        }
    }

    // The current-value block: the whole input, and a netlist of up to eight entries
    // (how many: the last byte; their module numbers from byte 1 on).
    {
        auto* identity = new VBorelineDeviceID();
        identity->VsetID (0x00112233445566ull);
        auto proxy = std::make_unique<VBorelineDSPDeviceProxy> (identity);
        auto& netlist = proxy->VgetCachedNetlist();
        const int entries = data[size - 1] % 9;
        netlist.VsetHeaderNumOfModule (0, (uint16_t) entries);
        for (int i = 0; i < entries; ++i)
        {
            const size_t at = 1 + 2 * (size_t) i;
            netlist.VwriteModuleNumber (at + 1 < size ? (uint16_t) ((data[at] << 8) | data[at + 1]) : (uint16_t) i);
            netlist.VwriteModType ((uint8_t) i);
        }
        uint32_t netlistSize = 0;
        std::vector<uint8_t> bytes;
        if (const auto* raw = netlist.VgetUsedNetlistBuffer (netlistSize))
            bytes.assign (raw, raw + netlistSize);
        if (! bytes.empty() && netlist.VloadFromMemoryBuffer (bytes.data(), (uint32_t) bytes.size()))
        {
            proxy->vapplyDeviceCurrentValueToDSPProxy (data, size);
            VFUZZ_CHECK (proxy->VgetAttachedProxyCount() <= entries);
        }
        proxy.reset();
        VDSPProxyManager::VdeleteInstance();
    }
    return 0;
}
