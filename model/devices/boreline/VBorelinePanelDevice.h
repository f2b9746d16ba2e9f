#pragma once

#include "compiler/data/VBorelineMiniPanelConfig.h"
#include "compiler/data/VBorelinePanelConfig.h"
#include "compiler/data/VBorelinePanelImageConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "model/devices/boreline/VBorelineDevice.h"
#include "model/devices/frame/VPanelPhysicalFace.h"

/**
    The second product line's panel devices: the touch panel (`VBorelineTouchDevice`),
    the panel shown on a PC (`VBorelinePCDevice`) and the small wall panel
    (`VBorelineMiniDevice`). Each holds the pages of its kind as children and, going
    online, turns them into a compiled panel that one remote command hands to the
    bound unit (17 for touch and PC panels, 18 for the mini panel).

    This base carries what the three share, set apart by `Kind`: the element, the
    page kind, the editors, the default page, the panel-device file and the touch
    and PC panels' compile and load. The compiled panel configuration is the device's
    own panel-device file, byte for byte; that file carries the pages' passwords, so
    it is written owner-only through a temporary file beside it that rename(2) puts
    in place, and the work file is removed once read.

    The static routines take the device (or its name and unit) as arguments, so the
    second line's console device compiles and loads its pages with them too.
    Problems are lines of the caller's message; the attention flag is 1 for a device
    skipped because it is not mapped and 2 for one that failed.

    The bound unit is reached through `VPanelPhysicalFace`: a device bound to a unit
    of another kind counts as not mapped. The compiled objects are reference counted
    and released after each load. Message thread only.
*/
class VBorelinePanelDevice : public VBorelineDevice
{
public:
    /** The container-kind bits of the page kinds (`VisContainerKindInMask`). */
    static constexpr uint32_t touchPageKindBit = 0x08, pcPageKindBit = 0x10, miniPageKindBit = 0x20;

    /** What sets one panel device apart. */
    struct Kind
    {
        const char* className;              ///< names the class in log lines
        const char* elementName;            ///< the device's XML element
        const char* pageElementName;        ///< the one child element it accepts
        uint32_t pageKindBit;               ///< the kind bit of its pages
        int32_t pageTypeID;                 ///< the object type of a new page
        int32_t editorTypeID;               ///< the editor of one page
        VPanelPhysicalFace::PanelKind unitKind;
        bool collectsImages;                ///< the touch panel hands the pages' pictures over
        const char* workFileName;           ///< after the device ID: "<ID>temp_" + this
        const char* saveOperation;          ///< names the save routine in log lines
        int fileType;                       ///< `XML_TYPE` of the panel-device file
        int saveFailureMessage;             ///< the message of a failed save
    };

    ~VBorelinePanelDevice() override;

    uint32_t VgetCapabilities() const noexcept override
    {
        return VDeviceCapability::lineProtocol | VDeviceCapability::panel;
    }

    //==============================================================================
    // Component

    /** "\n<" element, the device's content (pages, points, master card), the end tag;
        false at the first failed write. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;

    //==============================================================================
    // Base device (touch and PC panels; the mini panel overrides what differs)

    /** The device's pages of its kind in display order 0, 1, 2 ...: a gap in the
        order hides the pages after it. */
    juce::Array<VBaseObject*> VgetEditedPages() const;
    /** Editor kind 1; one page editor per page of `VgetEditedPages`; true. */
    bool VcreateObjectEditor (VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors) override;
    /** A page editor when the child is one of the device's pages of its kind; else
        logged and none. */
    VBaseObject* VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child) override;
    /** The page "Page 1"; false, logged, when it cannot be created. */
    bool VcreateDefaultChild() override;
    /** The pages take the maps (a refusal is not reported here). */
    void VupdatePanelControlComponents (VDeviceMaps& maps) override;
    /** Ready when mapped and bound to a unit of the kind; a new picture list, the
        pages take the maps and (touch) give their pictures; state code 0. */
    bool VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice, bool& online,
                               int32_t& stateCode, juce::String& message, int32_t& attention) override;
    /** Nothing to assign: attention 0, true. */
    bool VassignIOBuffers (int32_t& attention, juce::String& message) override;
    /** Writes the device's panel-device file through the work file
        "<mapped ID>temp_" + the kind's file name, reads it whole into a new panel
        configuration (removing the work file), hands it over with the picture list
        and lets both go (the PC panel keeps its empty list); then the Dante part. */
    bool VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                     bool skipDante, juce::String& message) override;

    //==============================================================================
    // Panel-device file

    /** The envelope of the kind's `XML_TYPE` around the device's element, written
        owner-only through a temporary file beside the target; on success the device
        and its children are marked unmodified. Every failure is logged. */
    bool VsavePanelDeviceXML (const juce::File& target);

    //==============================================================================
    // Shared routines (the console device loads its pages with them)

    /** Hands a touch (or PC) panel over: command 17 with the configuration, the
        picture list and the name, the unit listed as loading; the configuration's
        hash is computed first. */
    static bool VloadPanelToPhysicalDevice (const juce::String& deviceName, VPhysicalDeviceFace* physical,
                                            VBorelinePanelConfig* configuration, VBorelinePanelImageConfig* images,
                                            juce::Array<VPhysicalDeviceFace*>& loadingDevices, juce::String& message);
    static bool VloadPCPanelToPhysicalDevice (const juce::String& deviceName, VPhysicalDeviceFace* physical,
                                              VBorelinePanelConfig* configuration, VBorelinePanelImageConfig* images,
                                              juce::Array<VPhysicalDeviceFace*>& loadingDevices, juce::String& message);
    /** Every mini-panel page of the device, in child order, compiles itself into the
        configuration; false at the first that refuses, or (with the not-mapped line)
        when the unit is no mini panel. */
    static bool VgenerateMiniPanelConfigs (VDeviceMaps& maps, const VBaseContainer& device, const juce::String& deviceName,
                                           VPhysicalDeviceFace* physical, VBorelineMiniPanelConfig* configuration,
                                           int32_t& attention, juce::String& message);
    /** Hands a mini panel over: command 18 with the configuration (its hash over the
        data rounded up to whole kilobytes computed first), the panel schematic, the
        name and force on; the unit listed as loading. */
    static bool VloadMiniPanelToPhysicalDevice (const juce::String& deviceName, VPhysicalDeviceFace* physical,
                                                VBorelineMiniPanelConfig* configuration, VDSPPeloraSchematic* schematic,
                                                juce::Array<VPhysicalDeviceFace*>& loadingDevices, juce::String& message);

    //==============================================================================
    const Kind& VgetKind() const noexcept                       { return kind; }
    VBorelinePanelConfig* VgetPanelConfig() const noexcept      { return panelConfig.get(); }
    VBorelinePanelImageConfig* VgetPanelImages() const noexcept { return panelImages.get(); }
    /** The work file of a load: "<mapped ID>temp_" + the kind's file name in the data folder. */
    juce::File VgetWorkFile() const;

protected:
    VBorelinePanelDevice (const Kind& kindOfDevice, VPhysicalDeviceFace* physicalDevice);

    /** The bound unit's panel face when the device is mapped and the unit is of its
        kind; nullptr otherwise. */
    VPanelPhysicalFace* vgetPanelUnit() const;
    /** A compile's first step: without a panel unit bound, ready false and attention 1,
        nullptr; else ready true, the bound device's name as the mapped device, and the
        bound physical device. */
    VPhysicalDeviceFace* vbeginPanelCompile (bool& ready, juce::String& mappedDevice, int32_t& attention) const;
    /** Whether the child is one of the device's own pages of its kind. */
    bool visOwnPage (const VBaseObject* child) const;
    /** Writes the panel-device file to the work file and reads it back whole; the
        work file is gone afterwards. On failure the message has its line. */
    bool vcaptureWorkFile (juce::MemoryBlock& bytes, juce::String& message);

private:
    const Kind& kind;
    juce::ReferenceCountedObjectPtr<VBorelinePanelConfig> panelConfig;
    juce::ReferenceCountedObjectPtr<VBorelinePanelImageConfig> panelImages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelinePanelDevice)
};

//==============================================================================
/** A touch-screen panel of the second line (`BORPANEL_TOUCH_DEVICE`, pages
    `TOUCH_PANEL`): command 17 with its panel file and the pages' pictures. */
class VBorelineTouchDevice : public VBorelinePanelDevice
{
public:
    explicit VBorelineTouchDevice (VPhysicalDeviceFace* physicalDevice = nullptr);

    bool VsaveTouchDeviceXML (const juce::File& target)         { return VsavePanelDeviceXML (target); }
};

/** A panel shown on a PC (`BORPANEL_PC_DEVICE`, pages `PC_PANEL`): command 17 with
    its panel file and an empty picture list. */
class VBorelinePCDevice : public VBorelinePanelDevice
{
public:
    explicit VBorelinePCDevice (VPhysicalDeviceFace* physicalDevice = nullptr);

    bool VsavePCDeviceXML (const juce::File& target)            { return VsavePanelDeviceXML (target); }
};
