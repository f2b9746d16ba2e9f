#pragma once

#include "model/connectivity/VModuleConnectivityComponent.h"
#include "model/devices/frame/VFamilyBaseDevice.h"

class VBorelineDeviceDefinition;

extern template class VFamilyBaseDevice<VModuleConnectivityComponent, VBorelineDeviceDefinition>;

/**
    The module-based device of the second product line (the console device's base):
    a module-connectivity component whose IO points follow `NUM_IN` and `NUM_OUT` of
    the definition, joined with the base device. It answers the base device's
    definition-driven questions from its second-line definition; a device whose
    definition is missing or of another class gives the neutral answers.

    It keeps its binding in the XML (`MAPPED_DEVICE_ID` as a signed number,
    `MAPPED_CONTROL_IP`) and always binds on load to a mapped ID above 0. Every later
    bind, unbind and address change marks the device modified. It writes no element
    of its own: the subclass wraps the connectivity content.

    Dante: the k-th network-audio point of a direction stands for Dante channel k.
    Loading the project to the device pushes transmit labels, receive names and
    subscriptions, unless the user chose to skip the Dante configuration.
    Message thread only.
*/
class VBorelineBaseDevice : public VFamilyBaseDevice<VModuleConnectivityComponent, VBorelineDeviceDefinition>
{
public:
    static constexpr int32_t defaultWidth = 200, defaultHeight = 300;

    explicit VBorelineBaseDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VBorelineBaseDevice() override;

    /** The unit's own run state. */
    bool VreadFirmwareRunState (const VPhysicalDeviceFace& unit, int32_t& runState) const override;

    //==============================================================================
    // Component

    /** The module initialisation, then the system-view element tables (flag bit 0). */
    void VobjectInitialize() override;
    /** The module copy; a target of another class is logged. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The connectivity load; a mapped ID above 0 is bound (an unknown ID leaves the
        device unbound and the load successful). */
    bool VloadXML (const juce::XmlElement& element) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    /** The named block in opaque black, then the device image; no address line. */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    void VfillBOMList (VBOMData* entry, bool create, bool& added, juce::OwnedArray<VBOMData>& list,
                       bool counterChoice, int32_t& counterA, int32_t& counterB) override;
    /** The connectivity version, then every child of the device container. */
    bool VsetModifiedWithChildren (bool flag) override;

    //==============================================================================
    // Base device

    /** The first child decides: a schematic gets its editor (220001); anything else is logged. */
    bool VcreateObjectEditor (VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors) override;
    VBaseObject* VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child) override;
    bool VhasConfigMap() override;
    /** Audio (4), network audio (2) and logic (5) in either direction from the
        definition; every other request asks the physical device. */
    int32_t VgetDeviceIOCount (int32_t pointType, int32_t direction) override;

    /** The device's definition when it is a second-line definition, else nullptr. */
    const VBorelineDeviceDefinition* VgetBorelineDefinition() const;

protected:
    const VBorelineDeviceDefinition* vgetFamilyDefinition() const override { return VgetBorelineDefinition(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineBaseDevice)
};
