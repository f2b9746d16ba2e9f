#include "fuzz/VFuzzTarget.h"

#include "devices/boreline/VBorelineService.h"
#include "model/params/VDSPPeloraParameterID.h"

#include <vector>

// A frame a device sends to the second-line service: once as a datagram to the UDP
// handler (DSP values, device events) and once as a station's TCP request in the
// device role (receive buffers, configuration files, DSP writes), each on a copy of
// exactly the input's size. The service is made fresh for every input and never
// started: no socket is opened.

namespace
{
struct FuzzDeviceListener : VBorelineDeviceServiceListener
{
    void VDeviceHeartBeatReceived (juce::int64, uint16_t, uint32_t) override {}
    void VDeviceLocalProgressUpdate (juce::int64, bool, bool, const juce::String&, double) override {}
    void VDeviceInfoReceived (juce::int64, VBorelineDeviceID&, bool, uint32_t) override {}
    bool VDeviceNotification8002 (juce::int64) override { return true; }
    void VDeviceNotification8035 (juce::int64) override {}
    void VPCPanelDataReceived() override {}
    void VPCFirmwareReceived() override {}
    void VidentifyRequestReceived (bool) override {}
    void VDeviceUDPTestResponseReceived (juce::int64) override {}
};

struct FuzzDSPListener : VBorelineDSPServiceListener
{
    void VDSPBorelineDataUpdated (juce::int64, VDSPPeloraParameterID* parameterID, int32_t) override
    {
        VFUZZ_CHECK (parameterID != nullptr);
        ++values;
    }
    void VDSPBorelineDeviceMonitored (juce::int64, bool& monitored) override { monitored = true; }
    int values = 0;
};
} // namespace

VFUZZ_TARGET (boreline_service_frames) (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    VBorelineService::Options options;
    options.useInterfaces = false;
    VBorelineService service (options);
    FuzzDeviceListener devices;
    FuzzDSPListener dsp;
    service.VaddDeviceServiceListener (&devices);
    service.VaddDSPServiceListener (&dsp);

    juce::MemoryBlock datagram (data, size);
    uint8_t result = 0;
    service.VudpMessageHandler (datagram, (int) size, result, 0);
    VFUZZ_CHECK (dsp.values <= 70);

    if (size >= 2)
    {
        dsp.values = 0;
        juce::MemoryBlock message (data, size);
        juce::MemoryBlock reply (64, true);
        int replyLength = (int) reply.getSize();
        bool flag = false;
        service.VtcpMessageHandler (1, message, (int) size - 2, reply, replyLength, flag);
        VFUZZ_CHECK (replyLength >= 0 && replyLength <= (int) reply.getSize());
        VFUZZ_CHECK (dsp.values <= 70);
    }

    service.VremoveDSPServiceListener (&dsp);
    service.VremoveDeviceServiceListener (&devices);
    return 0;
}
