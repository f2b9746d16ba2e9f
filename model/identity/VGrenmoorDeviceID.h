#pragma once

#include "model/identity/VDeviceID.h"
#include "model/identity/VFamilyIdentityFields.h"

/**
    The identity of a processor of the `Grenmoor` platform (element
    `DEVICE_GRENMOOR`): the base identity plus two Dante interfaces. The interfaces
    are saved and loaded but neither compared nor copied: equality and copy are the
    base identity's.
*/
class VGrenmoorDeviceID : public VDeviceID,
                          public VDanteInterfacePair
{
public:
    VGrenmoorDeviceID* VasPlatformIdentity() noexcept override { return this; }
    using VDeviceID::VasPlatformIdentity;
    VGrenmoorDeviceID();
    ~VGrenmoorDeviceID() override;

    bool VloadXMLAttributes (const juce::XmlElement& element) override;
    bool VwriteXMLAttributes (juce::OutputStream& stream) override;
    /** `VcopyFrom` and the two interfaces. */
    void VcopyWhole (const VDeviceID& other) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGrenmoorDeviceID)
};
