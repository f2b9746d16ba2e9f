#pragma once

#include "model/identity/VDanteInterfaceSettings.h"
#include "model/identity/VDeviceID.h"

/**
    The identity of a processor of the `Grenmoor` platform (element
    `DEVICE_GRENMOOR`): the base identity plus two Dante interfaces. The interfaces
    are saved and loaded but neither compared nor copied: equality and copy are the
    base identity's.
*/
class VGrenmoorDeviceID : public VDeviceID
{
public:
    VGrenmoorDeviceID* VasPlatformIdentity() noexcept override { return this; }
    using VDeviceID::VasPlatformIdentity;
    VGrenmoorDeviceID();
    ~VGrenmoorDeviceID() override;

    bool VloadXMLAttributes (const juce::XmlElement& element) override;
    bool VwriteXML (juce::OutputStream& stream) override;
    bool VwriteXMLAttributes (juce::OutputStream& stream) override;

    /** Dante interface 0 (first) or 1 (second); other numbers give interface 0. */
    const VDanteInterfaceSettings& VgetDanteInterface (int index) const noexcept { return danteInterfaces[index == 1 ? 1 : 0]; }
    VDanteInterfaceSettings& VgetDanteInterface (int index) noexcept             { return danteInterfaces[index == 1 ? 1 : 0]; }

private:
    VDanteInterfaceSettings danteInterfaces[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGrenmoorDeviceID)
};
