// A status or change body of a Dante device as the ConMon processor takes it from the
// ConMon client: every handler reads it with its size and stores what it finds in the
// sender's process device. Nothing may be read past the body, and the values stored
// per interface stay inside the device's two interfaces.
//
// Input: the body itself (its type word chooses the handler).
#include "fuzz/VFuzzTarget.h"

#include "dante/VDanteBrowseProcessor.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/VDanteProcessDevice.h"
#include "dante/VDanteProcessDeviceList.h"

VFUZZ_TARGET (dante_conmon_status) (const uint8_t* input, size_t size)
{
    // A copy of exactly `size` bytes, so that a read past the end is seen by the sanitizers.
    std::vector<uint8_t> copy (input, input + size);

    auto* device = VDanteProcessDeviceList::VgetInstance().VcreateProcessDevice ("FuzzDevice");
    VFUZZ_CHECK (device != nullptr);
    VDanteConmonProcessor::VgetInstance().VhandleStatusBody ("FuzzDevice", copy.empty() ? nullptr : copy.data(), size);
    VFUZZ_CHECK (VDanteProcessDeviceList::VgetInstance().VgetProcessDevice ("FuzzDevice") == device);

    // No state outlives the call.
    VDanteConmonProcessor::VdeleteInstance();
    VDanteBrowseProcessor::VdeleteInstance();
    VDanteProcessDeviceList::VdeleteInstance();
    return 0;
}
