#pragma once

#include "model/devices/boreline/VBorelinePanelDevice.h"

/**
    A small wall panel of the second line (`BORPANEL_MINI_DEVICE`): its single child
    is a mini panel (`MINI_PANEL`) made from the definition's `CHILD` template.

    Going online, `VcompileDeviceDesign` compiles the panel into a new 15360-byte
    mini configuration and makes a new panel schematic; `VgenerateDeviceDesignFiles`
    writes the device's panel-device file (`XML_TYPE` 6) through the work file
    "<mapped ID>temp_PanelSchematic.xml", reads it into the panel schematic and hands
    both to the unit with remote command 18, then lets both go. A load without a
    compile fails with message 68. Message thread only.
*/
class VBorelineMiniDevice : public VBorelinePanelDevice
{
public:
    static constexpr int32_t miniPanelTypeID = 130008;
    static constexpr int32_t miniPanelEditorTypeID = 220005;

    explicit VBorelineMiniDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VBorelineMiniDevice() override;

    /** Editor kind 0; the first child's editor when it is a mini panel, else logged
        and false. */
    bool VcreateObjectEditor (VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors) override;
    /** The mini panel loaded from the resource the definition's `CHILD` names;
        logged, and no child, when it cannot be made. */
    bool VcreateDefaultChild() override;
    /** The mini panel binds its controls when it compiles: nothing here. */
    void VupdatePanelControlComponents (VDeviceMaps&) override {}
    bool VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice, bool& online,
                               int32_t& stateCode, juce::String& message, int32_t& attention) override;
    bool VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                     bool skipDante, juce::String& message) override;

    bool VsaveMiniPanelDeviceXML (const juce::File& target)     { return VsavePanelDeviceXML (target); }

    VBorelineMiniPanelConfig* VgetMiniPanelConfig() const noexcept { return miniConfig.get(); }
    VDSPPeloraSchematic* VgetPanelSchematic() const noexcept     { return panelSchematic.get(); }

private:
    void vreleaseCompiledPanel();

    juce::ReferenceCountedObjectPtr<VBorelineMiniPanelConfig> miniConfig;
    juce::ReferenceCountedObjectPtr<VDSPPeloraSchematic> panelSchematic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineMiniDevice)
};
