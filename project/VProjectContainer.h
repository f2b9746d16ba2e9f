#pragma once

#include "model/containers/VDocumentContainer.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/containers/VProjectPresetSource.h"
#include "project/VProjectScheduleContainer.h"
#include "model/devices/frame/VDesignCompileProject.h"
#include "model/devices/frame/VDeviceProject.h"
#include "model/devices/boreline/VSiteMasterProject.h"

#include <future>
#include <memory>

class VBaseDevice;
class VPhysicalDeviceFace;
class VMarwenDSPDevice;
class VDSP3rdPartyControlConfigEntry;
struct VDeviceMaps;

/** Told whenever a device's third-party control configuration changes. */
class VProject3rdPartyConfigListener
{
public:
    virtual ~VProject3rdPartyConfigListener() = default;
    virtual void VthirdPartyConfigChanged() = 0;
};

/**
    The project document (`PROJECT`, object type 130001): the devices of the system
    view and the components drawn beside them, the project's descriptive texts, its
    preset list, its scheduler and its control schematic. It gives the scheduler and
    controller roles to new first-line DSP devices when no other device holds them,
    recalls, copies and removes presets on all DSP devices, answers the third-party
    and address questions that components pass up, builds the device maps the save
    and the compile share, and saves and loads the project file ("*.pjxml").

    The project owns its preset list, scheduler and control schematic (created with
    it); third-party listeners are not owned. Message thread only; no locks.
*/
class VProjectContainer : public VDocumentContainer,
                          public VDocumentProject,
                          public VDeviceProject,
                          public VProjectPresetSource,
                          public VProjectPresetContainerListener,
                          public VDesignCompileProject,
                          public VSiteMasterProject
{
public:
    static constexpr int32_t objectTypeID = 130001;
    static constexpr int32_t editorTypeID = 220000;
    static constexpr int xmlFileType = 4;
    static constexpr uint32_t kindMask = 0x1;
    static constexpr int powerOnPresetProperty = 113;

    VProjectContainer();
    ~VProjectContainer() override;

    //==============================================================================
    // Container and component operations

    VBaseObject* VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child) override;
    bool VisContainerKindInMask (uint32_t mask) const override;
    /** The document addition; a new first-line DSP device takes each role its model
        offers when no device holds it (the scheduler only without a site manager);
        a site manager takes the scheduling over from every first-line DSP device. */
    void VaddChild (VBaseObject* child) override;
    /** A removed touch controller is first unlinked from every first-line DSP device. */
    void VremoveChild (VBaseObject* child) override;

    bool VloadXML (const juce::XmlElement& element) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    bool VsetModifiedWithChildren (bool flag) override;

    bool VisThirdPartyControlNameFree (int32_t deviceObjectID, const juce::String& name) override;
    int32_t VgetThirdPartyControlIDCounter (int32_t deviceObjectID) override;
    bool VaddThirdPartyControlConfig (VDSP3rdPartyControlConfigEntry* configuration, int32_t deviceObjectID,
                                      int32_t moduleComponentID, juce::String& message) override;
    bool VremoveThirdPartyControlConfig (int64_t parameterKey, int32_t deviceObjectID, int32_t moduleComponentID) override;
    bool VcheckDeviceAddressConflict (const juce::String& addressText, juce::String& message) override;

    void VprojectPresetChanged (VProjectPresetContainer* container) override;

    //==============================================================================
    // What the devices and the compiler ask of the project

    bool VhasSchedulerSiteManager() const override              { return VhasSiteManager(); }
    bool VhasDSPDeviceWithOption (int kind) const override      { return VisDeviceOptionUsed (kind); }
    void VclearDSPDeviceOption (int kind) override              { VclearDeviceOption (kind); }
    void VresolveDSPDeviceReferences() override;
    /** Adds "Preset n+1" for every number 0 to 199 that a DSP device holds and the
        list lacks. */
    void VsynchronizeProjectPresets() override;
    /** Through the installed third-party service hook; without one false, with a
        line saying so in the log and the message. */
    bool VregisterGenericProtocol (const juce::String& address, const VGenericProtocolDescription& description,
                                   const VDeviceGenericParameterID* deviceParameters, juce::String& message) override;
    /** Through the installed Lua driver hook; the same without one. */
    bool VregisterLuaDriverProcessor (const juce::String& address, std::shared_ptr<const VLuaDeviceDriverDefinition> driver,
                                      const VDeviceGenericParameterID* parameters, juce::String& message) override;

    bool VhasProjectPresetList() const override                 { return presets != nullptr; }
    bool VisPresetDefined (int number) const override;
    juce::String VgetDefinedPresetName (int number) const override;

    //==============================================================================
    // Roles and devices

    /** True when a child runs the site's scheduler: a site-master device, or a
        console device of the site-manager kind. */
    bool VhasSiteManager() const;
    bool VisDeviceOptionUsed (int role) const;
    void VclearDeviceOption (int role);
    uint16_t VgetOptionDeviceCompID (int role) const;
    VBaseDevice* VgetControlDSPDevice() const;
    /** The children that are DSP devices (a `VDSPBaseDevice` answering `VisDSPDevice`). */
    juce::Array<VBaseDevice*> VgetDSPDevices() const;

    /** The four device maps of every child device, keyed by component ID. */
    void VbuildDeviceMaps (VDeviceMaps& maps) const;
    /** Builds the maps and lets every child device bind its panels to them. */
    void VupdatePanelDeviceReferences();

    /** Module and parameter look-ups of a DSP device's schematic; empty (the range
        outputs untouched) for an unknown device or module. */
    juce::String VgetDeviceModuleName (uint16_t deviceComponentID, uint16_t moduleComponentID) const;
    juce::String VgetDeviceModuleParameterName (uint16_t deviceComponentID, uint16_t moduleComponentID, int32_t parameter) const;
    void VgetDeviceModuleParameterRange (uint16_t deviceComponentID, uint16_t moduleComponentID, int32_t parameter,
                                         double& scaledMaximum, double& scaledMinimum, int32_t& maximum, int32_t& minimum,
                                         juce::String& unit) const;
    /** One bill-of-materials row per device and system component, counters shared over the fill. */
    void VfillProjectBOMList (juce::OwnedArray<VBOMData>& list);

    bool VrecallPresetOnDevices (bool online, int presetNumber);
    bool VcopyPresetOnDevices (int sourceNumber, int targetNumber);
    bool VremovePresetFromDevices (int presetNumber);

    //==============================================================================
    // Files

    /** Checks the devices and the control schematic (asking or warning as needed),
        then writes the project through a temporary file beside the target, keeping
        the three previous versions; owner-only when the project has a key. */
    bool VsaveProjectXML (const juce::File& target);
    /** Saves to the project file path. */
    bool VsaveProjectXML();
    /** Loads the file into this (fresh) project. */
    bool VloadProjectXML (const juce::File& file, juce::String& message);

    /** How `VloadProjectXML` reads its file: by default a device that spans at least
        `minimumPieceBytes` of the file is parsed and built on its own; without
        `piecewise` the whole file is parsed first. Both give the same project. */
    struct LoadOptions
    {
        bool piecewise = true;
        size_t minimumPieceBytes = 64 * 1024;
    };
    void VsetLoadOptions (const LoadOptions& options) noexcept  { loadOptions = options; }
    /** Writes the chosen drawings (only document containers are drawn, side by
        side) into one DXF file at the full path. */
    static bool VsaveDXF (const juce::Array<VBaseObject*>& drawings, const juce::String& targetPath);
    /** Writes each document container alone into folder + file name at its index. */
    static bool VsaveDXFPerDrawing (const juce::Array<VBaseObject*>& drawings, const juce::StringArray& folders,
                                    const juce::StringArray& fileNames);
    /** Writes "project.conf" to the data folder. */
    bool VgenerateProjectWebConfigFile() override;
    /** The same at any path. */
    bool VwriteProjectWebConfigFile (const juce::File& target);

    //==============================================================================
    // Listeners and plain fields

    void VaddThirdPartyConfigListener (VProject3rdPartyConfigListener* listener);
    void VremoveThirdPartyConfigListener (VProject3rdPartyConfigListener* listener);
    void VnotifyThirdPartyConfigListeners();

    /** The current time in milliseconds since 1970 as decimal text, stored and returned. */
    juce::String VgenerateProjectID();
    void VsetProjectKey (const juce::String& key);

    int32_t VgetProjectType() const noexcept                    { return projectType; }
    void VsetProjectType (int32_t type) noexcept                { projectType = type; }
    const juce::String& VgetProjectID() const noexcept          { return projectID; }
    const juce::File& VgetProjectFile() const noexcept          { return projectFile; }
    void VsetProjectFile (const juce::File& file)               { projectFile = file; }
    const juce::String& VgetCompanyName() const noexcept        { return companyName; }
    void VsetCompanyName (const juce::String& text)             { companyName = text; }
    const juce::String& VgetCompanyAddress() const noexcept     { return companyAddress; }
    void VsetCompanyAddress (const juce::String& text)          { companyAddress = text; }
    const juce::String& VgetAuthor() const noexcept             { return author; }
    void VsetAuthor (const juce::String& text)                  { author = text; }
    const juce::String& VgetDescription() const noexcept        { return description; }
    void VsetDescription (const juce::String& text)             { description = text; }
    const juce::String& VgetNote() const noexcept               { return note; }
    void VsetNote (const juce::String& text)                    { note = text; }
    const juce::String& VgetProjectKey() const noexcept         { return projectKey; }
    uint16_t VgetPowerOnPreset() const noexcept                 { return powerOnPreset; }
    void VsetPowerOnPreset (uint16_t number) noexcept           { powerOnPreset = number; }
    ProjectTexts VgetProjectTexts() const override              { return { companyName, companyAddress, author }; }
    juce::String VgetProjectName() const override               { return VgetName(); }

    VProjectPresetContainer* VgetPresetContainer() const noexcept   { return presets.get(); }
    VProjectScheduleContainer* VgetScheduler() const noexcept       { return scheduler.get(); }
    VDocumentContainer* VgetControlSchematic() const noexcept       { return controlSchematic.get(); }
    /** Creates the scheduler and the control schematic when either is missing. */
    void VcreateMissingSubContainers();

    //==============================================================================
    // Compiling every device, Lua-driven devices, panel reads and module entries

    /** Compiles every device (touch controllers first), then the scheduler and the
        control schematic, and appends one entry per compiled device to each of the
        parallel lists (the caller passes them empty). A device whose compile fails
        ends it at once with false; the lists keep what was appended so far. */
    bool VcompileAllDevices (juce::Array<VBaseDevice*>& devices, juce::StringArray& names,
                             juce::Array<bool>& mappedFlags, juce::StringArray& onlineNames,
                             juce::Array<bool>& onlineFlags, juce::Array<bool>& selectedFlags,
                             juce::Array<int>& stateCodes, juce::Array<bool>& loadFlags,
                             juce::Array<bool>& backupFlags, juce::String& backupMessage, bool& backupAllowed,
                             juce::String& messageText, int& messageLevel);
    /** Whether the project file may be kept on a device as the project backup; the
        message says why (a missing path allows it, with a warning). */
    bool VcheckProjectBackup (juce::String& message) const;
    /** The project backup archive, "TempProjectXML.zip" in the data folder. */
    static juce::File VgetProjectBackupArchive();
    /** Deletes an old backup archive (a file, never a folder) and, when the project
        file may be kept, packs it into a new one as the single entry "zipFile.zip".
        True when the archive was written; without a project file none is. */
    bool VwriteProjectBackupArchive();

    /** Checks the driver of every Lua-driven Dante device element below `PROJECT`
        before the project is loaded; each missing driver appends its message. */
    using VObjectCreator = VBaseObject* (*) (int32_t objectTypeID, VBaseObject* parent, void* context);
    static bool VcheckDanteLuaDevices (VProjectContainer* project, const juce::XmlElement& projectElement,
                                       juce::String& message, VObjectCreator create = &VBaseObject::VcreateObject);
    /** After a load: moves every Lua-driven device whose custom driver was installed
        under another ID to that ID, and re-binds the panel controls and control
        schematic modules of those devices; each missing driver appends its message. */
    bool VupdateLuaDeviceDrivers (bool& changed, juce::String& message);
    /** Starts the value read of every control on the panel that reads its
        third-party or generic-protocol parameter periodically. */
    void VreadPeriodicControls (VBaseContainer* panel);
    /** Every DSP device appends the third-party control entries of all modules of
        its schematics (the list does not own them). */
    void VcollectDSPModuleEntries (juce::Array<VDSP3rdPartyControlConfigEntry*>& entries);

    //==============================================================================
    // Going online (VProjectContainerOnline.cpp)

    bool VhasCompilePresetList() const override                 { return presets != nullptr; }
    juce::String VgetCompileProjectID() const override          { return projectID; }
    uint16_t VgetCompilePowerOnPreset() const override          { return powerOnPreset; }
    bool VgetCompilePreset (int number, juce::String& name, bool& noMute) const override;
    bool VgenerateControlNetlistParameters (VDSPMarwenNetlist& netlist, int32_t& attention,
                                            juce::String& message) override;
    bool VattachControlProtocols (VDSPMarwenNetlist& netlist, const juce::File& protocolFile) override;
    /** The first step of going online: compiles every device (`VcompileAllDevices`,
        same lists) and, when that succeeded, checks the devices found on the network
        (`VcheckOnlineDevices`). True only when both succeed. */
    bool VprepareGoOnline (juce::Array<VBaseDevice*>& devices, juce::StringArray& names,
                           juce::Array<bool>& mappedFlags, juce::StringArray& onlineNames,
                           juce::Array<bool>& onlineFlags, juce::Array<bool>& selectedFlags,
                           juce::Array<int>& stateCodes, juce::Array<bool>& loadFlags,
                           juce::Array<bool>& backupFlags, juce::String& backupMessage, bool& backupAllowed,
                           juce::String& messageText, int& messageLevel);
    /** The download after the go-online dialog: writes the project backup archive,
        hands every touch controller the device list, then starts the download of
        every device that is selected and online (or whose state code is 3), with its
        load-needed flag (false beyond the list) and the backup choice. Every device
        is tried; false when any of them refused. The lists are those of
        `VprepareGoOnline`, index for index. */
    bool VdownloadProjectToDevices (juce::Array<VPhysicalDeviceFace*>& monitoredDevices,
                                    const juce::Array<VBaseDevice*>& devices, const juce::Array<bool>& onlineFlags,
                                    const juce::Array<bool>& selectedFlags, const juce::Array<int>& stateCodes,
                                    const juce::Array<bool>& loadFlags, bool backupChoice, juce::String& messageText);
    /** Checks the mapped online devices for firmware, password and Dante sampling
        rates; appends one message line per finding (level 2 for firmware and
        password, 1 for differing rates); true when nothing was found. */
    bool VcheckOnlineDevices (int32_t& messageLevel, juce::String& messageText);
    /** Every online child device rebuilds its current-value lists; the project is
        marked modified when one was online. The AND of the answers. */
    bool VprepareOnlineDevices (int32_t& attention, juce::String& message);
    /** The same when `run` is true; true otherwise. */
    bool VprepareOnlineDevices (bool run, int32_t& attention, juce::String& message);
    /** Unmutes the Dante outputs of every online child device, stopping at the first
        that fails. */
    bool VunmuteOnlineDevices (int32_t& attention, juce::String& message);
    /** Stops the generic-protocol service and the Lua driver processors; 0 out. */
    bool VstopThirdPartyServices (int32_t& result);

    /** Returns once the parsed elements of the last loaded file are freed (they are
        freed on a worker after the load); at once when nothing is being freed. */
    void VwaitForParsedDocumentRelease();

private:
    static bool visSiteManagerDevice (const VBaseObject* child);
    /** The child when it is a device that takes the scheduler and controller roles. */
    static VBaseDevice* vasRoleDevice (VBaseObject* child);
    juce::Array<VBaseDevice*> vgetRoleDevices() const;
    VBaseDevice* vfindDSPDevice (int32_t componentID) const;
    /** The dry-run checks of the save; answers whether the save may go on. */
    bool vconfirmSave();
    bool vwriteProjectFile (juce::OutputStream& stream);
    /** Frees a loaded file's parsed elements on a worker thread (see `documentRelease`). */
    void vreleaseParsedDocument (std::unique_ptr<juce::XmlElement> document);

    int32_t projectType = 0;
    juce::String projectID;
    juce::File projectFile;
    juce::String companyName, companyAddress, author, description, note, projectKey;
    uint16_t powerOnPreset = VProjectPresetContainer::noPreset;
    std::unique_ptr<VProjectPresetContainer> presets;
    std::unique_ptr<VProjectScheduleContainer> scheduler;
    std::unique_ptr<VDocumentContainer> controlSchematic;
    juce::Array<VProject3rdPartyConfigListener*> thirdPartyListeners;
    /** Freeing the hundreds of thousands of elements of a large file took a tenth of
        its load: once the project is built from them they are freed on a worker, one
        document at a time, and the project's end waits for the last. */
    std::future<void> documentRelease;
    LoadOptions loadOptions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VProjectContainer)
};
