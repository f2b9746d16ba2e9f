#pragma once

#include "model/devices/grenmoor/VGrenmoorBasedDevice.h"

/**
    The processor platform's DSP device (object types 701500 and 701501, view type
    400015): a platform device written as a `GRENMOOR_DSP_DEVICE` element whose
    schematic comes from the built-in template its first-line definition names in
    `CHILD`. No card modules and no definition values are applied to that schematic:
    the platform's modules arrive later from the unit's own module list.
    Message thread only.
*/
class VGrenmoorDSPDevice : public VGrenmoorBasedDevice
{
public:
    /** Object type of the schematic the device holds. */
    static constexpr int32_t schematicTypeID = 130005;

    explicit VGrenmoorDSPDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VGrenmoorDSPDevice() override;

    /** The base copy; a target that is not of this class is logged as well. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** "\n<GRENMOOR_DSP_DEVICE", the connectivity content, "\n</GRENMOOR_DSP_DEVICE>";
        false at the first failed write. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;

    /** Creates the schematic, loads it from the definition's `CHILD` template and adds
        it as a child. Without a schematic, a first-line definition, a template name or
        a successful load it logs and answers false, adding nothing. */
    bool VcreateDefaultChild() override;
    /** A platform processor is edited through its schematic's control module. */
    bool VeditsThroughControlModule() const override { return true; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGrenmoorDSPDevice)
};
