#pragma once

#include "model/devices/VDeviceTestSupport.h"
#include "model/devices/marwen/VFirstLineDSPPhysicalFace.h"

/** A first-line processor's unit that is off line: a compile runs whole and compares
    no hashes, and a load is refused. */
class VOfflineFirstLineDSPUnit : public VTestPhysicalDevice,
                                 public VFirstLineDSPPhysicalFace
{
public:
    using VTestPhysicalDevice::VTestPhysicalDevice;

    bool VgetReportedDesign (ReportedDesign&) const override { return false; }
    int32_t VgetDeviceCardSetting() const override { return 0; }
    bool VloadDesignToDevice (const juce::var&, const juce::var&, const juce::var&, const juce::var&, bool,
                              const juce::String&, const juce::String&, bool) override
    {
        return false;
    }
};
