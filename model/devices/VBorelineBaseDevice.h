#pragma once

#include "model/connectivity/VModuleConnectivityComponent.h"
#include "model/devices/VBaseDevice.h"

class VBorelineDeviceDefinition;
class VSystemNetworkAudioIO;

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
class VBorelineBaseDevice : public VModuleConnectivityComponent,
                            public VBaseDevice
{
public:
    static constexpr int32_t defaultWidth = 200, defaultHeight = 300;

    explicit VBorelineBaseDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VBorelineBaseDevice() override;

    juce::String VgetCompileListName() const override;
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
    /** The module rows, then 20 (manufacturer) and 42 (model). */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** The named block in opaque black, then the device image; no address line. */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    void VfillBOMList (VBOMData* entry, bool create, bool& added, juce::OwnedArray<VBOMData>& list,
                       bool counterChoice, int32_t& counterA, int32_t& counterB) override;
    /** The connectivity version, then every child of the device container. */
    bool VsetModifiedWithChildren (bool flag) override;
    /** A Dante output point's new label must not be empty or shown by another Dante
        output point of the device (messages 224 and 225). */
    bool VvalidateIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                 const juce::String& newLabel, juce::String& refusal) override;
    bool VapplyIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                              const juce::String& newLabel, int32_t value) override;
    bool VpublishIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                const juce::String& newLabel) override;
    int32_t VgetOwnerDeviceID() override;

    //==============================================================================
    // Base device

    /** The first child decides: a schematic gets its editor (220001); anything else is logged. */
    bool VcreateObjectEditor (VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors) override;
    VBaseObject* VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child) override;
    uint16_t VgetDeviceObjectID() override;
    juce::String VgetModelName() override;
    juce::String VgetPhysicalModel() override;
    juce::String VgetProcessorName() override;
    /** `FIXED_ARCHI`; true without a definition. */
    bool VisFixedArchitecture() override;
    bool VisDeviceAddressInUse (const juce::String& addressText, juce::String& message) override;
    int32_t VgetNetworkViewGUIObjectID() override;
    bool VattachPhysicalDevice (uint64_t deviceID) override;
    bool VdetachPhysicalDevice() override;
    bool VsetDeviceAddress (const juce::String& addressText) override;
    bool VclearDeviceAddress() override;
    bool VcanExportDesign() override;
    bool VcanImportDesign() override;
    bool VhasConfigMap() override;
    bool VhasControlMap() override;
    /** Input labels from the receive names; output labels from the transmit labels
        (the name when a label is empty); only channels that exist are used. */
    void VupdateDanteIONamesFromPhysicalDevice (int32_t& receiveChannels, int32_t& transmitChannels) override;
    int32_t VgetDSPType() override;
    /** Audio (4), network audio (2) and logic (5) in either direction from the
        definition; every other request asks the physical device. */
    int32_t VgetDeviceIOCount (int32_t pointType, int32_t direction) override;
    uint16_t VgetMaxAudioIO() override;
    uint16_t VgetMaxNetworkIO() override;
    uint16_t VgetMaxLogicIO() override;
    uint16_t VgetMaxReservedIO() override;
    uint16_t VgetMaxHardwareChannels() override;
    uint16_t VgetHardwareModuleID() override;
    uint16_t VgetMaxCPUChannels() override;
    uint16_t VgetCPUModuleID() override;
    uint16_t VgetMaxSystemChannels() override;
    uint16_t VgetSystemModuleID() override;
    bool VmuteDanteTransmitChannels (int32_t& attention, juce::String& message) override;
    bool VunmuteDanteTransmitChannels (int32_t& attention, juce::String& message) override;
    /** Unless Dante is skipped: transmit labels, receive names and subscriptions of a
        Dante-capable physical device; true. */
    bool VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                     bool skipDante, juce::String& message) override;

    /** The device's definition when it is a second-line definition, else nullptr. */
    const VBorelineDeviceDefinition* VgetBorelineDefinition() const;

private:
    juce::Array<VSystemNetworkAudioIO*> vgetNetworkAudioPoints (bool inputs) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineBaseDevice)
};
