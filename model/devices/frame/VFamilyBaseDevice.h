#pragma once

#include "model/devices/frame/VBaseDevice.h"

#include <juce_graphics/juce_graphics.h>

struct VBOMData;
class VObjectPropertyTable;
class VSystemNetworkAudioIO;

/**
    What the module-based device of the second line and the card-based device of the
    first line answer alike: a connectivity component (`Connectivity`) joined with the
    base device, whose definition-driven answers come from a line definition
    (`Definition`) and are the neutral ones when the definition is missing or of
    another class. Each line keeps only what differs (its load and save, its size,
    its IO counts, its configuration map, its drawing and its extra rows).

    Both line definitions offer the same getters for what is asked here, so one body
    serves both. Every bind, unbind and address change marks the device modified.

    Dante: the k-th network-audio point of a direction stands for Dante channel k.
    Loading the project to the device pushes transmit labels, receive names and
    subscriptions, unless the user chose to skip the Dante configuration.

    The class name given to the constructor opens the log lines, so that a line reads
    as the named device class's own. Message thread only.
*/
template <class Connectivity, class Definition>
class VFamilyBaseDevice : public Connectivity,
                          public VBaseDevice
{
public:
    //==============================================================================
    // Component

    /** A Dante output point's new label must not be empty or shown by another Dante
        output point of the device (messages 224 and 225). */
    bool VvalidateIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                 const juce::String& newLabel, juce::String& refusal) override;
    /** The label changes that components pass up to their device: accepted, nothing done. */
    bool VapplyIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                              const juce::String& newLabel, int32_t value) override;
    bool VpublishIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                const juce::String& newLabel) override;
    /** The device's own object ID. */
    int32_t VgetOwnerDeviceID() override;
    /** The component rows, then 20 (manufacturer) and 42 (model): the definition's,
        unless its manufacturer is "Unknown", when the device's own texts (where set)
        are shown and editable. */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;

    //==============================================================================
    // Base device

    /** The device's name. */
    juce::String VgetCompileListName() const override            { return this->VgetName(); }
    uint16_t VgetDeviceObjectID() override;
    juce::String VgetModelName() override;
    juce::String VgetPhysicalModel() override;
    juce::String VgetProcessorName() override;
    /** `FIXED_ARCHI`; true without a definition. */
    bool VisFixedArchitecture() override;
    /** True, with messages 233, 234 and 235, when the text equals this device's address. */
    bool VisDeviceAddressInUse (const juce::String& addressText, juce::String& message) override;
    int32_t VgetNetworkViewGUIObjectID() override;
    bool VattachPhysicalDevice (uint64_t deviceID) override;
    bool VdetachPhysicalDevice() override;
    bool VsetDeviceAddress (const juce::String& addressText) override;
    bool VclearDeviceAddress() override;
    bool VcanExportDesign() override;
    bool VcanImportDesign() override;
    bool VhasControlMap() override;
    int32_t VgetDSPType() override;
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

    /** Input labels from the receive names; output labels from the transmit labels
        (the name when a label is empty); only channels that exist are used. */
    void VupdateDanteIONamesFromPhysicalDevice (int32_t& receiveChannels, int32_t& transmitChannels) override;
    /** Mutes every network-audio output's transmit channel; true. */
    bool VmuteDanteTransmitChannels (int32_t& attention, juce::String& message) override;
    /** Unmutes them; true. */
    bool VunmuteDanteTransmitChannels (int32_t& attention, juce::String& message) override;
    /** Unless Dante is skipped: transmit labels, receive names and subscriptions from
        the network-audio points of a Dante-capable physical device; true. */
    bool VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                     bool skipDante, juce::String& message) override;

protected:
    /** className opens the log lines; it must outlive the device (a literal). */
    VFamilyBaseDevice (VPhysicalDeviceFace* physicalDevice, const char* className);
    ~VFamilyBaseDevice() override;

    /** The device's definition when it is of the line's class, else nullptr. */
    virtual const Definition* vgetFamilyDefinition() const = 0;

    /** The network-audio points of the input or output list, in list order; the k-th
        stands for Dante channel k of that direction. */
    juce::Array<VSystemNetworkAudioIO*> vgetNetworkAudioPoints (bool inputs) const;

    /** The bill-of-materials row's model and manufacturer: the device's own texts where
        set, else the definition's. False (logged) without a row. */
    bool vfillBOMModelAndMaker (VBOMData* entry);

    /** The component's drawing in the colour, then the device image; the handle
        counter is the caller's or a local one. */
    bool vdrawBlockAndImage (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                             int32_t& counter, uint32_t colour);

    /** Marks the device modified after a bind, unbind or address change; true. */
    bool vmarkModified();

    /** A log line that starts with the class name and "::". */
    void vlogLine (int level, const char* text) const;

private:
    const char* const className;

    JUCE_DECLARE_NON_COPYABLE (VFamilyBaseDevice)
};
