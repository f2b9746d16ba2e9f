#pragma once

#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "model/devices/frame/VCompiledDSPDesign.h"
#include "model/devices/frame/VDSPSchematicSet.h"
#include "model/devices/marwen/VMarwenDevice.h"

#include <memory>

class VIOBoardDefinition;
class VMarwenControlDevice;
class VSchematicContainer;

/**
    A DSP processor of the first product line (`MARWEN_DSP_DEVICE`): a card-based
    device holding one DSP schematic as its child, optionally its own touch-screen
    control device (its built-in project controller and panels) and a CAN controller
    container. It may run the project's scheduler and project controller (one device
    of a project each; a site manager in the project keeps the scheduler), and is
    linked to the project's control devices that control it.

    Links: `QUENBY_ID` keeps the object IDs of the linked control devices; 0xFFFF
    stands for the device's own control device and, while that exists, is always
    the first entry. The project resolves the IDs to devices after loading.

    The schematic's option-card modules follow the device's cards through the card
    hooks; a design file holds the schematic without card modules followed by the
    control device, and an import puts the card modules back from the current cards.

    A control device element whose `DEF_ID` names a device of another class is not
    used: the element is refused and the device load fails, so the caller discards
    the device. Message thread only.
*/
class VMarwenDSPDevice : public VMarwenDevice,
                         public VSchematicSetDSPFace,
                         public VCompiledDSPDesignHolder<VDSPMarwenNetlist, VDSPMarwenPreset,
                                                         VDSPMarwen3rdPartyControlConfig>
{
public:
    static constexpr uint16_t ownControlDeviceID = 0xFFFF;
    static constexpr int32_t canControllerTypeID = 130025;
    static constexpr int32_t embeddedControlDeviceTypeID = 701012;
    static constexpr int32_t presetTriggerModuleID = 65520;
    static constexpr int32_t presetTriggerSlot = 32;
    static constexpr int32_t presetTriggerPoints = 8;
    static constexpr int designFileType = 1;

    enum PropertyRow
    {
        scheduleOptionRow = 166,
        controllerOptionRow = 167
    };

    enum NetworkCardSlot
    {
        danteCardSlot = 31,
        networkLogicCardSlot = 33,
        networkVoltageCardSlot = 34
    };

    explicit VMarwenDSPDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VMarwenDSPDevice() override;

    //==============================================================================
    // Component

    /** Options off, new-device flag on, links and owned devices dropped; the base
        initialisation; a CAN controller when the definition has `CAN`. */
    void VobjectInitialize() override;
    /** The card copy, the options, a copy of the control device and of the CAN
        controller; the linked control device IDs are not copied. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The base load, the third-party bookkeeping, the first control device element,
        the own-control entry and the CAN controller; false when the control device or
        CAN controller element fails. */
    bool VloadXML (const juce::XmlElement& element) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** The base attributes, then the set options and `QUENBY_ID` without 0xFFFF. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    /** The base rows; 166 and 167 when the definition has `SCHEDULER` / `CONTROLLER`. */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    /** The base drawing, then the "Project Controller" and "Project Scheduler" boxes. */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    bool VsetModifiedWithChildren (bool flag) override;

    //==============================================================================
    // Card hooks

    int32_t VgetSamplingRate() override;
    void VoptionCardChanged (int32_t slotNumber, int32_t cardModuleID, int32_t numberOfPoints) override;
    void VdanteOptionCardChanged (int32_t cardModuleID, int32_t numberOfPoints) override;
    void VnetworkLogicCardChanged (int32_t cardModuleID, int32_t numberOfPoints) override;
    void VnetworkControlCardChanged (int32_t cardModuleID, int32_t numberOfPoints) override;
    /** Rebuilds the card points; the definition goes into the schematics once at the
        end when any card placement succeeded. */
    bool VreConstructIOPointsFromDefinition() override;
    /** The card component's placement; on success the definition is applied to the
        schematics (at the end of a whole rebuild, once). */
    bool VconstructCardIOPoints (VDeviceIOCard* card, int32_t pointLimit, int32_t slotNumber, int typeSlot,
                                 int pointType, int kind, PointList& oldList, PointList& newList,
                                 int& oldPosition, int& newCount) override;

    //==============================================================================
    // Base device

    bool VcloneChildrenTo (VBaseContainer* target) override;
    bool VcreateObjectEditor (VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors) override;
    VBaseObject* VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child) override;
    /** The schematic from the definition's `CHILD` template with its definition
        values, the Dante and network card modules and the preset trigger. */
    bool VcreateDefaultChild() override;
    bool VisDSPDevice() override                                { return true; }
    uint32_t VgetCapabilities() const noexcept override;

    //==============================================================================
    // DSP device

    bool VexportSchematic (const juce::File& file) override;
    bool VimportSchematic (const juce::File& file, juce::String& message) override;
    // The other operations are the schematic set's; the device-wide forms and the
    // per-device forms of the base both stay callable.
    using VMarwenBaseDevice::VisThirdPartyControlNameFree;
    using VMarwenBaseDevice::VgetThirdPartyControlIDCounter;
    using VMarwenBaseDevice::VaddThirdPartyControlConfig;
    using VMarwenBaseDevice::VremoveThirdPartyControlConfig;
    using VSchematicSetDSPFace::VisThirdPartyControlNameFree;
    using VSchematicSetDSPFace::VgetThirdPartyControlIDCounter;
    using VSchematicSetDSPFace::VaddThirdPartyControlConfig;
    using VSchematicSetDSPFace::VremoveThirdPartyControlConfig;

    //==============================================================================
    // Schematic and definition

    /** Panel name, IO module sizes, DSP type and cores, and budgets of the definition
        and its processor into every schematic child. */
    void VapplyDefinitionToSchematics();
    void VsetSamplingRate (int32_t rate);

    //==============================================================================
    // Options and links

    bool VhasWebOption() const noexcept                         { return webOption; }
    bool VhasScheduleOption() const noexcept override           { return scheduleOption; }
    bool VhasControllerOption() const noexcept override         { return controllerOption; }
    void VsetScheduleOption (bool on) override;
    void VsetControllerOption (bool on) override;
    /** The definition's `SCHEDULER` / `CONTROLLER`. */
    bool VoffersScheduleOption() const override;
    bool VoffersControllerOption() const override;
    bool VisNewDevice() const noexcept override                 { return newDevice; }

    /** Whether the unit must be loaded for its scheduler (controller) role: false when
        the device is not mapped or its bound unit is no first-line DSP processor; true
        when the unit's role differs from the option, or both are on and the unit runs
        a configuration whose hash differs from `configHash`. Message thread. */
    bool VisScheduleConfigChanged (const juce::String& configHash) const override;
    bool VisControllerConfigChanged (const juce::String& configHash) const override;

    bool VaddControlDevice (VBaseObject* device) override;
    bool VremoveControlDevice (VBaseObject* device) override;
    bool VisControlDeviceLinked (const VBaseDevice* device) const override { return linkedDevices.contains (const_cast<VBaseDevice*> (device)); }
    bool VhasLinkedControlDevices() const noexcept              { return ! linkedIDs.isEmpty() && ! linkedDevices.isEmpty(); }
    juce::Array<uint16_t> VgetLinkedControlDeviceIDs() const override { return linkedIDs; }
    juce::Array<VBaseDevice*> VgetLinkedControlDevices() const  { return linkedDevices; }
    void VupdateOwnControlDeviceEntry();
    void VresolveLinkedControlDevices() override;

    VMarwenControlDevice* VgetControlDevice() const noexcept    { return controlDevice.get(); }
    bool VhostsControlDevice() const override                   { return true; }
    VBaseDevice* VgetHostedControlDevice() const override;
    VBaseObject* VgetCANControllerContainer() const noexcept override { return canController.get(); }

    /** The hash of the compiled netlist; empty until a design was compiled. */
    juce::String VgetCompiledNetlistHash() const override       { return compiledNetlistHash; }

    //==============================================================================
    // Going online: compile and load (VMarwenDSPDeviceDesign.cpp)

    /** Makes the four compiled objects from the schematic and the project, checks
        them against what the bound physical device reports and answers the device's
        go-online line: state code 4 for another sampling rate, else 2 when netlist,
        schematic, control configuration or a preset differs, else 1. */
    bool VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice, bool& online,
                               int32_t& stateCode, juce::String& message, int32_t& attention) override;
    /** Completes the compiled netlist (network tables) and hands the design to the
        physical device (command 14 with `loadOption`, else 13); the compiled objects
        are released whatever the result. */
    bool VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                     bool skipDante, juce::String& message) override;
    bool VassignIOBuffers (int32_t& attention, juce::String& message) override;
    bool VregenerateCurrentValueLists (int32_t& attention, juce::String& message) override;
    /** Validates and compiles the schematic into the compiled objects, captures the
        schematic text through "<physical ID>temp_Schematic.xml" (removed again) and,
        with linked control devices, writes their configuration (owner-only) to
        "<physical ID>temp_QuenbyConfig.xml", whose MD5 goes to `controlConfigHash`. */
    bool VgenericCompileDSPDevice (VPhysicalDeviceFace* physical, juce::String& controlConfigHash, int32_t& attention,
                                   juce::String& message);
    bool VloadDesignToPhysicalDevice (const juce::String& projectID, VPhysicalDeviceFace* physical, bool linkedControllers,
                                      juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                      juce::String& message);

protected:
    /** The schematic from the `CHILD` template, the definition values, the Dante card
        module and, for a processor (`fullDevice`), the modules of the cards in its option
        slots, the network cards and the preset trigger; the line is logged and nothing
        added when the schematic cannot be made. */
    bool vcreateDefaultSchematic (const char* failureLine, bool fullDevice);

    /** The device's points share their labels with the schematic's card-module points. */
    VSchematicPointLabelSetter vgetSchematicLabelSetter() const override;
    VSchematicContainer* vgetLabelSchematic() const override { return VgetSchematic(); }

private:
    const VIOBoardDefinition* vgetBoard (const juce::String& name) const;
    /** Clamps a stored card point count into the board's range; returns the new count. */
    static int32_t vclampToBoard (int32_t count, const VIOBoardDefinition& board);
    /** The Dante, network and preset-trigger card modules of the default schematic and
        of an import; `importing` takes the option cards and the import rules. */
    void vplaceFixedCardModules (VSchematicContainer& schematic, bool importing, bool networkCards);
    /** One card module per card in the option slots 1 to 24, at the card's full size. */
    void vplaceOptionCardModules (VSchematicContainer& schematic);
    std::unique_ptr<VMarwenControlDevice> vcreateControlDevice (int32_t typeID);
    void vadoptControlDevice (std::unique_ptr<VMarwenControlDevice> device);
    template <class Project>
    Project* vgetProject()                                      { return VgetProjectContainer<Project>(); }
    bool vswitchOption (int kind, const juce::var& value);
    /** Only a first-line processor recalls presets on the unit; a device bound to
        nothing of that kind has nothing to recall. */
    bool vrecallPresetOnUnit (VPhysicalDeviceFace* unit, int32_t presetIndex) override;

    juce::String compiledNetlistHash;
    bool webOption = false, scheduleOption = false, controllerOption = false;

    bool visRoleConfigChanged (bool scheduler, const juce::String& configHash) const;
    bool newDevice = false;
    bool rebuildingCardPoints = false;   ///< card placements defer their schematic refresh
    bool schematicRefreshPending = false;
    juce::Array<uint16_t> linkedIDs;
    juce::Array<VBaseDevice*> linkedDevices;
    std::unique_ptr<VMarwenControlDevice> controlDevice;
    std::unique_ptr<VBaseObject> canController;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenDSPDevice)
};

/**
    The wall-panel I/O device of the first product line: a first-line DSP device whose
    default schematic carries only the definition's values and the Dante card module
    (no network cards, no preset trigger). Message thread only.
*/
class VMarwenQDPIODevice : public VMarwenDSPDevice
{
public:
    explicit VMarwenQDPIODevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VMarwenQDPIODevice() override;

    bool VcreateDefaultChild() override;
    /** The wall panel is edited through its schematic's control module. */
    bool VeditsThroughControlModule() const override { return true; }
    uint32_t VgetCapabilities() const noexcept override
    {
        return VMarwenDSPDevice::VgetCapabilities() | VDeviceCapability::wallPanelIO;
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenQDPIODevice)
};
