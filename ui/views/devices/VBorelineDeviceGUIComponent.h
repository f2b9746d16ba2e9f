#pragma once

#include "ui/dialogs/VModalDialogResultListener.h"
#include "ui/views/core/VGUIPresetDeviceFace.h"
#include "ui/views/devices/VDeviceGUIComponent.h"

class VDSPBaseDevice;
class VProjectPresetContainer;

/**
    The block of a device that carries a DSP design: the second line's processors
    and panels (types 400001 to 400006) and, through inheritance, the first line's.

    Its menu (editing mode only; nothing but the common entries otherwise) offers,
    for a DSP device: copying the device's current values into a named project
    preset (200 + preset number) or a new one (401, dialog 1); removing the device
    from the current preset (50); for a second-line-style device of DSP type 0,
    removing all its 3rd party control configurations (51); the design entries that
    follow the definition's flags (the import entries 52 to 54 follow `EXPORT_DSG`,
    the export entry 55 `IMPORT_DSG`); then, with `CONF_MAP`, the mapping sub-menu,
    whose candidates are checked against the design's option cards (a mismatch is
    listed with the warning of caption 675 and, once mapped, opens the card conflict
    dialog for a first-line device); then the common entries.

    Dialogs: 1 new preset, 2 device selection for the import from a physical device,
    3 design template selection. The block registers as a modal dialog result
    listener when it opens one, leaves the list first thing in the callback and acts
    only on those IDs. The import from a physical device goes through the temporary
    file "<data folder>/temp_<device ID>_Schematic.xml", which is removed whatever
    happens. File choosers and questions go through the prompt service; the chosen
    file's folder becomes the last-used folder.

    Message thread only.
*/
class VBorelineDeviceGUIComponent : public VDeviceGUIComponent,
                                    public VModalDialogResultListener,
                                    public VGUIPresetDeviceFace
{
public:
    enum BorelineItem
    {
        removeFromPresetItem = 50,
        removeThirdPartyItem = 51,
        importTemplateItem = 52,
        importFileItem = 53,
        importPhysicalItem = 54,
        exportFileItem = 55,
        firstPresetItem = 200,
        lastPresetItem = 399,
        createPresetItem = 401
    };

    enum DialogID
    {
        newPresetDialogID = 1,
        deviceSelectionDialogID = 2,
        templateDialogID = 3
    };

    explicit VBorelineDeviceGUIComponent (VComponent* model);
    /** Leaves the modal dialog result listeners. */
    ~VBorelineDeviceGUIComponent() override;

    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
    void VmodalDialogResultCallback (int dialogID, int result) override;

    /** The display's preset requests for a selected block: the DSP device stores (or
        removes) the preset; any other model is logged and answers false. */
    bool VcopyValueToPreset (int presetNumber) override;
    bool VremovePreset (int presetNumber) override;

    /** The DSP device whose preset marks the block shows (see `vgetDSPDevice`). */
    VDSPBaseDevice* VgetPresetMarkDevice() const override  { return vgetDSPDevice(); }

    /** 200 when the DSP type is not 0, else 70. */
    static int VgetPresetSlotCount (VBaseDevice& device);
    /** The temporary file an import from a physical device reads through. */
    static juce::File VgetImportWorkFile (uint64_t deviceID);

    static constexpr const char* unableToMapText = "VBorelineDeviceGUIComponent->VperformPopupAction Unable to map device : ";

protected:
    /** The card check (see the class comment). */
    bool vdescribeCandidate (VBaseDevice& device, VPhysicalDevice& candidate, bool showModelName,
                             juce::String& text) override;

    /** The model as a DSP device whose `VisDSPDevice` answers true, else null. */
    VDSPBaseDevice* vgetDSPDevice() const;
    VProjectPresetContainer* vgetProjectPresets() const;

private:
    void vaddPresetEntries (juce::PopupMenu& menu, VBaseDevice& device, VDSPBaseDevice& dsp);
    void vaddDesignEntries (juce::PopupMenu& menu, VBaseDevice& device);
    /** The design's option-card IDs per slot (0 for empty) and master card ID. */
    void vprepareCardCheck (VBaseDevice& device);

    void vcreateNewPreset();
    void vremoveThirdPartyConfigs();
    void vimportFromTemplate();
    void vimportFromFile();
    void vchooseImportSource();
    void vexportToFile();
    void vmapToCandidate (int actionID);
    void vimportFromPhysicalDevice();
    bool vchooseFile (const juce::String& title, bool forSaving, juce::File& chosen);
    void vcloseDeviceEditors();

    juce::Array<int32_t> designCards;
    int32_t designDanteCard = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineDeviceGUIComponent)
};

/** The second-line DSP processor's block: also paints the preset data mark. */
class VBorelineDSPDeviceGUIComponent : public VBorelineDeviceGUIComponent
{
public:
    using VBorelineDeviceGUIComponent::VBorelineDeviceGUIComponent;
    /** The block, then (editing, preset data mark set) a white ring and a red dot at
        the top left corner. */
    void paint (juce::Graphics& g) override;
};

/** The second line's mini panel, touch panel, PC device and site master: the block
    as it stands. */
class VBorelineMiniDeviceGUIComponent : public VBorelineDeviceGUIComponent
{
public:
    using VBorelineDeviceGUIComponent::VBorelineDeviceGUIComponent;
};

class VBorelineTouchDeviceGUIComponent : public VBorelineDeviceGUIComponent
{
public:
    using VBorelineDeviceGUIComponent::VBorelineDeviceGUIComponent;
};

class VBorelinePCDeviceGUIComponent : public VBorelineDeviceGUIComponent
{
public:
    using VBorelineDeviceGUIComponent::VBorelineDeviceGUIComponent;
};

class VBorelineSMDeviceGUIComponent : public VBorelineDeviceGUIComponent
{
public:
    using VBorelineDeviceGUIComponent::VBorelineDeviceGUIComponent;
};

VBaseObject* VcreateBorelineDeviceGUIComponentObject (void* context);
VBaseObject* VcreateBorelineDSPDeviceGUIComponentObject (void* context);
VBaseObject* VcreateBorelineMiniDeviceGUIComponentObject (void* context);
VBaseObject* VcreateBorelineTouchDeviceGUIComponentObject (void* context);
VBaseObject* VcreateBorelinePCDeviceGUIComponentObject (void* context);
VBaseObject* VcreateBorelineSMDeviceGUIComponentObject (void* context);
