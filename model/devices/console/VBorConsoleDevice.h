#pragma once

#include "compiler/data/VBorelineMiniPanelConfig.h"
#include "compiler/data/VBorelinePanelConfig.h"
#include "compiler/data/VBorelinePanelImageConfig.h"
#include "compiler/data/VBorelineWebFileListConfig.h"
#include "compiler/data/VDSPBorelineNetlist.h"
#include "compiler/data/VDSPBorelinePreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "model/devices/boreline/VBorelineBaseDevice.h"
#include "model/devices/frame/VCompiledDSPDesign.h"
#include "model/devices/frame/VDSPSchematicSet.h"

class VSchematicContainer;

/**
    The console device of the second product line (`BORCONSOLE_DEVICE`): one class
    whose kind comes from its definition's `COMPILE_TYPE` rather than from the class.
    It is a DSP processor (1), a touch panel (2), a mini panel (3), a PC panel (4), a
    site manager (5) or a first-line control panel (6); with any other value, or a
    definition that is not a second-line one, it has no kind and compiles nothing.

    It makes the default children of its kind and compiles and loads them with the
    routines of the device class of that kind, which take the device as an argument
    (the second-line DSP, panel and site-master devices and the first line's control
    device). Only the DSP kind answers `VisDSPDevice` and does the DSP device work;
    for the others the DSP operations give fixed neutral answers. The accepted child
    elements stay the base device's, so the children of every kind load from a
    project file.

    The panel kinds write their device file into the data folder as
    "<mapped device ID>temp_" + the kind's file name and read it back as the compiled
    data; the file carries the pages' passwords, so it is written owner-only through
    a temporary file beside it and removed once read. The compiled objects are
    reference counted: a compile replaces them, a load lets them go, and a remote
    command still running keeps its own references.

    Problems are lines of the caller's message; the attention flag is 1 for a device
    skipped because it is not mapped and 2 for one that failed. A definition of
    another product line is an internal error ("VAL0001", "COM0001", "PSH0001").
    Message thread only.
*/
class VBorConsoleDevice : public VBorelineBaseDevice,
                          public VSchematicSetDSPFace,
                          public VCompiledDSPDesignHolder<VDSPBorelineNetlist, VDSPBorelinePreset,
                                                          VDSPBoreline3rdPartyControlConfig>
{
public:
    static constexpr int32_t consoleWidth = 250, consoleHeight = 120;
    static constexpr int32_t networkViewObjectID = 410001;
    static constexpr int32_t miniPanelTypeID = 130008;
    static constexpr int32_t pcPageTypeID = 130007;
    static constexpr int32_t touchPageTypeID = 130013;
    static constexpr int32_t controlPageTypeID = 130020;
    static constexpr int32_t touchPageEditorTypeID = 220011;
    static constexpr int32_t pcPageEditorTypeID = 220004;
    /** The presets a second-line processor holds: 0 to 69. */
    static constexpr int numPresets = 70;

    /** The kinds, numbered as `COMPILE_TYPE` numbers them. */
    enum Kind
    {
        noKind = 0,
        dspKind = 1,
        touchKind = 2,
        miniKind = 3,
        pcKind = 4,
        siteManagerKind = 5,
        controlKind = 6
    };

    explicit VBorConsoleDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VBorConsoleDevice() override;

    /** The second line's protocol and the capabilities of the device's kind. */
    uint32_t VgetCapabilities() const noexcept override;

    /** The kind the definition gives; `noKind` without a second-line definition or
        for a value outside 1 to 6. */
    Kind VgetKind() const;
    /** The definition's `COMPILE_TYPE`; -1 without a second-line definition. */
    int VgetCompileType() const;
    bool VisSiteManager() const                                 { return VgetKind() == siteManagerKind; }

    //==============================================================================
    // Component

    /** The base initialisation, then the console's size (the initialisation resets it). */
    void VobjectInitialize() override;
    /** The base load (binding included); then the definition goes into the
        schematics and the third-party registry and count are rebuilt. */
    bool VloadXML (const juce::XmlElement& element) override;
    /** "\n<BORCONSOLE_DEVICE", the device's content, the end tag; false at the first
        failed write. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** DSP kind: a label change of a point of the schematic's IO modules reaches the
        device's own point (value set: by its position among the points of its kind
        and direction; clear: by index). Other kinds: false. */
    bool VapplyIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                              const juce::String& newLabel, int32_t value) override;
    /** DSP kind: a label change of one of the device's own points reaches the
        IO-module point of the same kind, direction and position in the schematic;
        true. Other kinds: false. */
    bool VpublishIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                const juce::String& newLabel) override;

    // A module's third-party requests go up to the project with the console's object
    // ID, which calls the DSP operations below; other kinds answer false or 0.
    bool VisThirdPartyControlNameFree (int32_t deviceObjectID, const juce::String& name) override;
    int32_t VgetThirdPartyControlIDCounter (int32_t deviceObjectID) override;
    bool VaddThirdPartyControlConfig (VDSP3rdPartyControlConfigEntry* configuration, int32_t deviceObjectID,
                                      int32_t moduleComponentID, juce::String& message) override;
    bool VremoveThirdPartyControlConfig (int64_t parameterKey, int32_t deviceObjectID, int32_t moduleComponentID) override;

    //==============================================================================
    // Base device

    /** The default children of the kind (logged, none, when they cannot be made). */
    bool VcreateDefaultChild() override;
    /** The default children when it has none: without them it would have nothing to open. */
    void VprepareNewDevice() override;
    /** What the kind's own device class opens: the page editors of a touch, PC or
        control panel (editor kind 1), the mini panel's editor, the site manager's
        editors, the DSP schematic's editor. */
    bool VcreateObjectEditor (VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors) override;
    VBaseObject* VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child) override;
    int32_t VgetNetworkViewGUIObjectID() override               { return networkViewObjectID; }
    bool VisDSPDevice() override                                { return VgetKind() == dspKind; }
    /** The definition's `MANUFACTURER`; "Pelora" without a second-line definition. */
    juce::String VgetManufacturer() override;
    /** The bound physical device's image; else the definition's `IMAGE`;
        "device_default_png" without a second-line definition. */
    juce::String VgetDeviceImageName() override;
    /** Touch, PC and control kinds: the pages take the maps (a refusal is not
        reported here). */
    void VupdatePanelControlComponents (VDeviceMaps& maps) override;
    bool VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice, bool& online,
                               int32_t& stateCode, juce::String& message, int32_t& attention) override;
    bool VassignIOBuffers (int32_t& attention, juce::String& message) override;
    bool VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                     bool skipDante, juce::String& message) override;
    /** DSP kind with an online second-line DSP unit bound: every schematic rebuilds
        its current-value lists for the mapped device ID, false at the first failure. */
    bool VregenerateCurrentValueLists (int32_t& attention, juce::String& message) override;

    //==============================================================================
    // DSP device (the DSP kind; the others give fixed answers)

    bool VexportSchematic (const juce::File& file) override;
    /** Replaces the children by the file's design when it loads and its DSP type is
        0; the message becomes 140, 260 or 261 otherwise and the device keeps its
        children. */
    bool VimportSchematic (const juce::File& file, juce::String& message) override;
    // The other operations are the schematic set's, answered for the DSP kind only.
    using VSchematicSetDSPFace::VisThirdPartyControlNameFree;
    using VSchematicSetDSPFace::VgetThirdPartyControlIDCounter;
    using VSchematicSetDSPFace::VaddThirdPartyControlConfig;
    using VSchematicSetDSPFace::VremoveThirdPartyControlConfig;

    /** DSP kind only: panel name, IO module sizes, DSP type, the IO ranges of DSP
        type 0 into every schematic, and the definition's budgets into the last child
        when it is a schematic. */
    void VapplyDefinitionToSchematics();

    //==============================================================================
    // Compiled data (between compile and load)

    VBorelinePanelConfig* VgetPanelConfig() const noexcept       { return panelConfig.get(); }
    VBorelineMiniPanelConfig* VgetMiniPanelConfig() const noexcept { return miniPanelConfig.get(); }
    VBorelinePanelImageConfig* VgetPanelImages() const noexcept  { return panelImages.get(); }
    VBorelineWebFileListConfig* VgetWebFileList() const noexcept { return webFiles.get(); }

    /** The work file of a panel kind's load: "<mapped ID>temp_" + the kind's file
        name in the data folder; none for the other kinds. */
    juce::File VgetWorkFile() const;

private:
    struct PanelFile;
    static const PanelFile* vpanelFileOf (Kind kind);

    void vreleaseDSPDesign();
    void vreleasePanelData();
    void vreleaseAll();
    bool vcompileDSP (VPhysicalDeviceFace* physical, bool& online, int32_t& stateCode, juce::String& message,
                      int32_t& attention);
    bool vcompilePanels (Kind kind, VDeviceMaps& maps, VPhysicalDeviceFace* physical, int32_t& attention,
                         juce::String& message);
    bool vcompileSiteManager (VDeviceMaps& maps, int32_t& attention, juce::String& message);
    bool vpushPanels (Kind kind, VPhysicalDeviceFace* physical, juce::Array<VPhysicalDeviceFace*>& loadingDevices,
                      juce::String& message);
    bool vpushSiteManager (VPhysicalDeviceFace* physical, juce::Array<VPhysicalDeviceFace*>& loadingDevices,
                           juce::String& message);
    /** The device file of a panel kind onto the work file; false when it cannot be written. */
    bool vwritePanelFile (const PanelFile& file, const juce::File& target);
    static void vappendInternalError (juce::String& message, const char* code);

    VBorelinePanelConfig::Ptr panelConfig;
    VBorelineMiniPanelConfig::Ptr miniPanelConfig;
    VBorelinePanelImageConfig::Ptr panelImages;
    VBorelineWebFileListConfig::Ptr webFiles;
    bool vholdsSchematics() override                            { return VisDSPDevice(); }
    bool vrecallPresetOnUnit (VPhysicalDeviceFace* unit, int32_t presetIndex) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorConsoleDevice)
};
