/*
 * Holds a project's devices as children and its presets, scheduler and control schematic in three
 * members of its own, and moves all of it between memory and the project XML file. A load hands
 * elements to the children and members, then links DSP devices to their control devices and clears
 * the modified flags. A save first lets the devices and the schematic check themselves, refreshes
 * panel references, then writes through a temporary file. The rest finds devices among the
 * children by class or component ID and passes preset, third-party control, parts list and naming
 * requests on to them.
 */
#include "model/containers/VProjectContainer.h"

#include "compiler/ids/VScopedIOBufferAllocators.h"
#include "compiler/modules/VDSP3rdPartyControlList.h"
#include "compiler/ids/VUniqueAudioIOBufferID.h"
#include "compiler/ids/VUniqueLogicIOBufferID.h"
#include "control/logic/VControlSchematicContainer.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "export/dxf/VDXFDocumentWriter.h"
#include "model/devices/VBaseDevice.h"
#include "model/devices/VBorelineSMDevice.h"
#include "model/devices/VDSPBaseDevice.h"
#include "model/devices/VDeviceMaps.h"
#include "model/devices/VMarwenControlDevice.h"
#include "model/devices/VMarwenDSPDevice.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "model/system/VSystemComponent.h"
#include "texts/VTextTables.h"

#include <cinttypes>

namespace
{
// Handed to VsaveXML as its mode, which passes the same value on to the base class, the presets,
// the scheduler and the schematic.
constexpr int projectFileWriteMode = 1;
// Number of the caption that VupdateObjectProperty reads as the choice of no fixed power-on
// preset. It is compared as text, so the choice list has to show this same caption.
constexpr int projectLastPowerOffCaption = 696;

// Casts across from the device class to VBaseObject, where the ID lives. A null device, or one
// that is no VBaseObject, gives 0.
uint16_t projectChildComponentID (VBaseDevice* device)
{
    auto* object = dynamic_cast<VBaseObject*> (device);
    return object != nullptr ? object->VgetObjectID() : 0;
}

void logProjectContainerError (const char* text)
{
    VUtility::VlogMessage (1, text);
}
} // namespace

//==============================================================================
VProjectContainer::VProjectContainer()
{
    // The elements for the preset list, the scheduler and the schematic are absent here because
    // VloadXML passes them to their members itself. A new device class needs its element name
    // added to this list.
    vsetAcceptedChildElementNames ({ "COMPONENT", "BORELINE_DEVICE", "BORPANEL_MINI_DEVICE", "BORPANEL_TOUCH_DEVICE",
                                     "BORPANEL_PC_DEVICE", "BORELINE_SITE_MASTER_DEVICE", "DANTE_DEVICE", "GENERIC_DEVICE",
                                     "BORCONSOLE_DEVICE", "MARWEN_DSP_DEVICE", "MARWEN_CONTROL_DEVICE", "PENDREL_DEVICE",
                                     "MARWEN_QDP_IO_DEVICE", "QDP_DORIN_DEVICE", "GRENMOOR_DSP_DEVICE" });
    VsetDrawingPage (true);
    VsetPaletteLibraryType (1);

    // The cast leaves the pointer null when no preset container comes back, which is why the other
    // methods test presets before they use it.
    presets.reset (dynamic_cast<VProjectPresetContainer*> (
        VBaseObject::VcreateObject (VProjectPresetContainer::objectTypeID, this, nullptr)));
    // From here on the preset container reports changes to VprojectPresetChanged, which keeps the
    // power-on preset number valid.
    if (presets != nullptr)
        presets->VaddPresetListener (this);
    VcreateMissingSubContainers();
}

// Everything is torn down in the body, while this object is still a complete VProjectContainer.
// Once the body has ended, a virtual call back into the project would reach the base class version
// instead.
VProjectContainer::~VProjectContainer()
{
    presets.reset();
    scheduler.reset();
    controlSchematic.reset();
    vdeleteAllChildren();
}

// Fills in just the members that are null, so a repeated call keeps an existing scheduler or
// schematic with its content.
void VProjectContainer::VcreateMissingSubContainers()
{
    if (scheduler == nullptr)
    {
        // The unique_ptr owns the object until its class is known. An object of another class is
        // deleted at the end of the block and the member stays null, a case the load and save
        // methods allow for.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectScheduleContainer::objectTypeID, this, nullptr));
        if (dynamic_cast<VProjectScheduleContainer*> (object.get()) != nullptr)
            scheduler.reset (static_cast<VProjectScheduleContainer*> (object.release()));
    }
    if (controlSchematic == nullptr)
    {
        // The member is typed as the general document container, so the check asks for no more
        // than that. vconfirmSave casts down again when it needs the schematic class itself.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VControlSchematicContainer::objectTypeID, this, nullptr));
        if (dynamic_cast<VDocumentContainer*> (object.get()) != nullptr)
            controlSchematic.reset (dynamic_cast<VDocumentContainer*> (object.release()));
    }
}

//==============================================================================
VBaseObject* VProjectContainer::VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child)
{
    // An editor is created just for a direct child of the project. A component deeper in the tree
    // counts as not found: the error is logged and the result is null.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (VgetChild (i) == child)
            return VBaseObject::VcreateObject (editorTypeID, editorParent, this);
    logProjectContainerError ("VProjectContainer->VcreateObjectEditorForChild: Child not found!");
    return nullptr;
}

bool VProjectContainer::VisContainerKindInMask (uint32_t mask) const
{
    // One shared bit is enough; the mask need not contain all of kindMask.
    return (mask & kindMask) != 0;
}

// Keeps the schedule and controller options exclusive while devices are added. If two new DSP
// devices both offer a scheduler, the first gets the option; for the second, otherHas finds the
// first and the option is set to false. A site manager rules out the schedule option altogether
// but has no effect on the controller option.
void VProjectContainer::VaddChild (VBaseObject* child)
{
    VDocumentContainer::VaddChild (child);

    if (auto* device = dynamic_cast<VMarwenDSPDevice*> (child))
    {
        // A device that is not new keeps the options it came with.
        if (! device->VisNewDevice())
            return;
        // Without a definition both offers are false, so the two setters below switch the options
        // off.
        const auto* definition = device->VgetMarwenDefinition();
        const bool offersScheduler = definition != nullptr && definition->VhasScheduler();
        const bool offersController = definition != nullptr && definition->VisController();
        // The device itself is a child already: ask about the others only.
        auto otherHas = [this, device] (int role)
        {
            for (auto* other : vgetMarwenDSPDevices())
                if (other != device && (role == schedulerOption ? other->VhasScheduleOption() : other->VhasControllerOption()))
                    return true;
            return false;
        };
        device->VsetScheduleOption (offersScheduler && ! otherHas (schedulerOption) && ! VhasSiteManager());
        device->VsetControllerOption (offersController && ! otherHas (controllerOption));
    }
    else if (dynamic_cast<VBorelineSMDevice*> (child) != nullptr)
    {
        // The counterpart of the VhasSiteManager test above: that one covers a DSP device added
        // after the site manager, this one covers DSP devices that were there before it.
        VclearDeviceOption (schedulerOption);
    }
}

void VProjectContainer::VremoveChild (VBaseObject* child)
{
    // The DSP devices drop their links before the base class takes the child out, while the
    // pointer still names a child of this project.
    if (dynamic_cast<VMarwenControlDevice*> (child) != nullptr)
        for (auto* device : vgetMarwenDSPDevices())
            device->VremoveControlDevice (child);
    VDocumentContainer::VremoveChild (child);
}

//==============================================================================
bool VProjectContainer::VloadXMLAttribute (const juce::XmlElement& element)
{
    // The base class attributes come first, and a failure there leaves the project's own fields
    // untouched. Missing texts are read as empty strings, which matches VsaveXMLAttribute leaving
    // empty texts out.
    if (! VDocumentContainer::VloadXMLAttribute (element))
        return false;
    projectType = VXmlAttribute::VreadInt (element, "PROJECT_TYPE", 0);
    projectID = element.getStringAttribute ("PROJECT_ID");
    companyName = element.getStringAttribute ("COMPANY_NAME");
    companyAddress = element.getStringAttribute ("COMPANY_ADDRESS");
    author = element.getStringAttribute ("AUTHOR");
    description = element.getStringAttribute ("DESC");
    note = element.getStringAttribute ("NOTE");
    projectKey = element.getStringAttribute ("KEY");
    // A missing attribute means no power-on preset; VsaveXMLAttribute omits it in exactly that
    // case, so the value survives a save and a load.
    powerOnPreset = (uint16_t) VXmlAttribute::VreadInt (element, "POWERON_PRESET", VProjectPresetContainer::noPreset);
    return true;
}

// Loads the base class part with the children first, then the three members, then the links
// between devices. Any failure returns at once and leaves in place what was loaded up to that
// point.
bool VProjectContainer::VloadXML (const juce::XmlElement& element)
{
    if (! VDocumentContainer::VloadXML (element))
        return false;

    if (presets != nullptr)
    {
        bool hasList = false;
        for (auto* list : element.getChildWithTagNameIterator ("PROJECT_PRESET_LIST"))
        {
            hasList = true;
            if (! presets->VloadXML (*list))
                return false;
        }
        // Older files keep their presets directly below the project.
        if (! hasList)
        {
            for (auto* old : element.getChildWithTagNameIterator ("PROJECT_PRESET"))
            {
                // The preset belongs to the local pointer until it has loaded, so a failed load
                // deletes it. Ownership is released just before the preset container receives it.
                std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectPreset::objectTypeID, presets.get(), nullptr));
                auto* preset = dynamic_cast<VProjectPreset*> (object.get());
                if (preset == nullptr || ! preset->VloadXML (*old))
                    return false;
                object.release();
                presets->VaddChild (preset);
            }
            // The old presets were added one by one as plain children, so the choice names are
            // rebuilt once after the last of them.
            presets->VrebuildPresetChoices();
        }
    }

    // The scheduler is emptied before each element is loaded, so its content replaces what was
    // there instead of adding to it; with two such elements the last one counts. Without a
    // scheduler object the element is ignored and the load still succeeds.
    for (auto* schedulerElement : element.getChildWithTagNameIterator ("SCHEDULER"))
    {
        if (scheduler == nullptr)
            break;
        scheduler->VremoveAllChildren();
        if (! scheduler->VloadXML (*schedulerElement))
            return false;
    }
    // Same rule as for the scheduler: empty first, then load, and skip the element when there is
    // no schematic object.
    for (auto* schematicElement : element.getChildWithTagNameIterator ("CTL_SCHEMATIC"))
    {
        if (controlSchematic == nullptr)
            break;
        controlSchematic->VremoveAllChildren();
        if (! controlSchematic->VloadXML (*schematicElement))
            return false;
    }

    // Has to wait until all children exist, because a DSP device may stand in the file before the
    // control device it is linked to.
    VresolveDSPDeviceReferences();
    // Comes last, so that nothing done during the load leaves the project marked as modified.
    VsetModifiedWithChildren (false);
    return true;
}

bool VProjectContainer::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    // Stops at the first failed write and returns false, which lets the whole save fail. Empty
    // texts are skipped, while PROJECT_TYPE is written even when it is 0.
    if (! VDocumentContainer::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    if (companyName.isNotEmpty() && ! A::VwriteEscaped (stream, "COMPANY_NAME", companyName))
        return false;
    if (! A::VwriteInt (stream, "PROJECT_TYPE", projectType))
        return false;
    if (projectID.isNotEmpty() && ! A::VwriteEscaped (stream, "PROJECT_ID", projectID))
        return false;
    // The table holds pointers to the fields, so the texts are not copied, and the order of its
    // rows is the order in the file.
    const std::pair<const char*, const juce::String*> texts[] = {
        { "COMPANY_ADDRESS", &companyAddress }, { "AUTHOR", &author }, { "DESC", &description }, { "NOTE", &note }, { "KEY", &projectKey }
    };
    for (const auto& [name, text] : texts)
        if (text->isNotEmpty() && ! A::VwriteEscaped (stream, name, *text))
            return false;
    // Leaving the attribute out counts as success, since VloadXMLAttribute reads its absence as
    // noPreset.
    return powerOnPreset == VProjectPresetContainer::noPreset || A::VwriteInt (stream, "POWERON_PRESET", powerOnPreset);
}

bool VProjectContainer::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The chain runs from left to right and stops at the first failure. The start tag is begun
    // without its closing bracket, so attributes can still follow it. The members are written
    // after the base class part and before the end tag; a null member is skipped without failing
    // the save.
    return VUtility::VwriteToStream (stream, "\n<PROJECT")
        && VDocumentContainer::VsaveXML (stream, mode, contextA, contextB)
        && (presets == nullptr || presets->VsaveXML (stream, mode, contextA, contextB))
        && (scheduler == nullptr || scheduler->VsaveXML (stream, mode, contextA, contextB))
        && (controlSchematic == nullptr || controlSchematic->VsaveXML (stream, mode, contextA, contextB))
        && VUtility::VwriteToStream (stream, "\n</PROJECT>");
}

bool VProjectContainer::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VDocumentContainer::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    // The power-on preset row is filled for project type 1 alone. It shows preset names instead of
    // numbers, so VupdateObjectProperty has to translate the chosen name back.
    if (presets != nullptr && projectType == 1)
    {
        table.VmergeChoices (powerOnPresetProperty, presets->VgetChoiceNames(), presets->VgetChoiceItemIDs());
        table.VsetPropertyValue (powerOnPresetProperty, VisReadOnlyRow (allowEdit, allowEdit2),
                                 presets->VgetPresetName (powerOnPreset));
    }
    return true;
}

bool VProjectContainer::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The base class gets the first chance; true means that it took the change. False covers both
    // a property that is not handled here and a value that stays the same.
    if (VDocumentContainer::VupdateObjectProperty (propertyNumber, value))
        return true;
    if (propertyNumber != powerOnPresetProperty || presets == nullptr)
        return false;

    // Turns the chosen name into a preset number. The caption for no fixed preset skips the
    // search, and a name that no preset has gives noPreset as well. When two presets share a name,
    // say numbers 3 and 7 in that order, the first one found wins and the result is 3.
    const auto text = value.toString();
    int number = VProjectPresetContainer::noPreset;
    if (text != VUtility::VgetCaptionText (projectLastPowerOffCaption))
        for (auto* preset : presets->VgetPresets())
            if (preset->VgetPresetName() == text)
            {
                number = preset->VgetPresetNumber();
                break;
            }
    // Choosing the current preset again must not mark the project as modified.
    if (number == powerOnPreset)
        return false;
    powerOnPreset = (uint16_t) number;
    VsetModified (true);
    return true;
}

bool VProjectContainer::VsetModifiedWithChildren (bool flag)
{
    VsetModifiedFlag (flag);
    VforwardToChildren (flag);
    // VforwardToChildren covers the child list alone. The three members are held outside it and
    // have to be told separately, or they would keep their old flag after a save.
    if (presets != nullptr)
        presets->VsetModifiedWithChildren (flag);
    if (scheduler != nullptr)
        scheduler->VsetModifiedWithChildren (flag);
    if (controlSchematic != nullptr)
        controlSchematic->VsetModifiedWithChildren (flag);
    return true;
}

void VProjectContainer::VprojectPresetChanged (VProjectPresetContainer* container)
{
    // Drops a power-on preset that no longer exists in the container, so the project does not
    // refer to a deleted preset. With noPreset there is nothing to look up.
    if (container != nullptr && powerOnPreset != VProjectPresetContainer::noPreset
        && container->VgetProjectPreset (powerOnPreset) == nullptr)
        powerOnPreset = VProjectPresetContainer::noPreset;
}

//==============================================================================
VBaseDevice* VProjectContainer::vfindDSPDevice (int32_t componentID) const
{
    // The 16-bit object ID is widened before the comparison, so it is always 0 to 65535. An
    // argument of -1 therefore does not match a device with ID 65535. With duplicate IDs the first
    // device in child order is returned.
    for (auto* device : VgetDSPDevices())
        if ((int32_t) projectChildComponentID (device) == componentID)
            return device;
    return nullptr;
}

bool VProjectContainer::VisThirdPartyControlNameFree (int32_t deviceObjectID, const juce::String& name)
{
    // False also stands for an unknown device, so the answer alone does not tell a taken name from
    // a wrong ID.
    auto* dsp = dynamic_cast<VDSPBaseDevice*> (vfindDSPDevice (deviceObjectID));
    return dsp != nullptr && dsp->VisThirdPartyControlNameFree (name);
}

int32_t VProjectContainer::VgetThirdPartyControlIDCounter (int32_t deviceObjectID)
{
    auto* dsp = dynamic_cast<VDSPBaseDevice*> (vfindDSPDevice (deviceObjectID));
    if (dsp == nullptr)
        return 0;
    // The device counts into this variable by reference, so it must start at 0.
    int32_t count = 0;
    dsp->VcountThirdPartyControlIDs (count);
    return count;
}

bool VProjectContainer::VaddThirdPartyControlConfig (VDSP3rdPartyControlConfigEntry* configuration, int32_t deviceObjectID,
                                                     int32_t moduleComponentID, juce::String&)
{
    auto* dsp = dynamic_cast<VDSPBaseDevice*> (vfindDSPDevice (deviceObjectID));
    if (dsp == nullptr || configuration == nullptr)
        return false;
    // The key comes from the entry itself, and removal needs the same key with the same device and
    // module IDs. The module ID is cut to 16 bits in both calls.
    const auto key = (int64_t) configuration->VgetConfigKey();
    if (! dsp->VaddThirdPartyControlConfig ((uint16_t) moduleComponentID, key, configuration))
        return false;
    // Listeners are told after the device has accepted the entry, so they see the new state and
    // hear nothing of a refused one.
    VnotifyThirdPartyConfigListeners();
    return true;
}

bool VProjectContainer::VremoveThirdPartyControlConfig (int64_t parameterKey, int32_t deviceObjectID, int32_t moduleComponentID)
{
    auto* dsp = dynamic_cast<VDSPBaseDevice*> (vfindDSPDevice (deviceObjectID));
    if (dsp == nullptr || ! dsp->VremoveThirdPartyControlConfig ((uint16_t) moduleComponentID, parameterKey))
        return false;
    VnotifyThirdPartyConfigListeners();
    return true;
}

bool VProjectContainer::VcheckDeviceAddressConflict (const juce::String& addressText, juce::String& message)
{
    // Devices without a control map are not asked. The search ends at the first conflict, so the
    // message is the one that device left.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* device = dynamic_cast<VBaseDevice*> (VgetChild (i)))
            if (device->VhasControlMap() && device->VisDeviceAddressInUse (addressText, message))
                return true;
    return false;
}

//==============================================================================
juce::Array<VMarwenDSPDevice*> VProjectContainer::vgetMarwenDSPDevices() const
{
    // Builds a new list in child order on each call, so callers can change device options while
    // they walk through it.
    juce::Array<VMarwenDSPDevice*> found;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* device = dynamic_cast<VMarwenDSPDevice*> (VgetChild (i)))
            found.add (device);
    return found;
}

juce::Array<VBaseDevice*> VProjectContainer::VgetDSPDevices() const
{
    juce::Array<VBaseDevice*> found;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* device = dynamic_cast<VBaseDevice*> (VgetChild (i)))
            if (dynamic_cast<VDSPBaseDevice*> (device) != nullptr && device->VisDSPDevice())
                found.add (device);
    return found;
}

bool VProjectContainer::VhasSiteManager() const
{
    for (int i = 0; i < VgetChildCount(); ++i)
        if (dynamic_cast<VBorelineSMDevice*> (VgetChild (i)) != nullptr)
            return true;
    return false;
}

bool VProjectContainer::VisDeviceOptionUsed (int role) const
{
    // Needed because the choice below takes every role other than the scheduler as the controller;
    // an unknown role would otherwise report the controller option.
    if (role != schedulerOption && role != controllerOption)
        return false;
    for (auto* device : vgetMarwenDSPDevices())
        if (role == schedulerOption ? device->VhasScheduleOption() : device->VhasControllerOption())
            return true;
    return false;
}

void VProjectContainer::VclearDeviceOption (int role)
{
    // Devices that lack the option are left alone, so their setter is not called without need. An
    // unknown role changes nothing.
    for (auto* device : vgetMarwenDSPDevices())
    {
        if (role == schedulerOption && device->VhasScheduleOption())
            device->VsetScheduleOption (false);
        else if (role == controllerOption && device->VhasControllerOption())
            device->VsetControllerOption (false);
    }
}

uint16_t VProjectContainer::VgetOptionDeviceCompID (int role) const
{
    // The first holder in child order is reported, and 0 means that no device has the option.
    for (auto* device : vgetMarwenDSPDevices())
        if ((role == schedulerOption && device->VhasScheduleOption()) || (role == controllerOption && device->VhasControllerOption()))
            return device->VgetObjectID();
    return 0;
}

VBaseDevice* VProjectContainer::VgetControlDSPDevice() const
{
    for (auto* device : vgetMarwenDSPDevices())
        if (device->VhasControllerOption())
            return device;
    return nullptr;
}

void VProjectContainer::VresolveDSPDeviceReferences()
{
    for (auto* device : vgetMarwenDSPDevices())
        device->VresolveLinkedControlDevices();
}

// Gives the project an entry for every preset number that at least one DSP device has and the
// project lacks. Existing entries keep their names, and no entry is removed.
void VProjectContainer::VsynchronizeProjectPresets()
{
    if (presets == nullptr)
        return;
    const auto devices = VgetDSPDevices();
    for (int number = 0; number < VProjectPresetContainer::presetCount; ++number)
    {
        if (presets->VgetProjectPreset (number) != nullptr)
            continue;
        for (auto* device : devices)
        {
            if (dynamic_cast<VDSPBaseDevice*> (device)->VhasPreset (number))
            {
                // Numbers count from 0 but names from 1, so number 0 becomes "Preset 1". One
                // device with the preset is enough, hence the break that follows.
                presets->VaddProjectPresetData (number, "Preset " + juce::String (number + 1), true);
                break;
            }
        }
    }
}

bool VProjectContainer::VisPresetDefined (int number) const
{
    return presets != nullptr && presets->VisPresetDefined (number);
}

juce::String VProjectContainer::VgetDefinedPresetName (int number) const
{
    // Besides an undefined number, this check also covers a null preset container, which the
    // return below dereferences.
    if (! VisPresetDefined (number))
        return {};
    return presets->VgetProjectPreset (number)->VgetPresetName();
}

void VProjectContainer::VbuildDeviceMaps (VDeviceMaps& maps) const
{
    // Cleared first, so a map object that is used again holds no devices from an earlier call.
    maps.Vclear();
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* device = dynamic_cast<VBaseDevice*> (VgetChild (i)))
            maps.VaddDevice (*device);
}

void VProjectContainer::VupdatePanelDeviceReferences()
{
    // The maps are complete before the first device is updated, because a panel may refer to a
    // device further down the child list. Joining the two loops would hide those later devices
    // from earlier panels.
    VDeviceMaps maps;
    VbuildDeviceMaps (maps);
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* device = dynamic_cast<VBaseDevice*> (VgetChild (i)))
            device->VupdatePanelControlComponents (maps);
}

juce::String VProjectContainer::VgetDeviceModuleName (uint16_t deviceComponentID, uint16_t moduleComponentID) const
{
    auto* dsp = dynamic_cast<VDSPBaseDevice*> (vfindDSPDevice (deviceComponentID));
    return dsp != nullptr ? dsp->VgetModuleName (moduleComponentID) : juce::String();
}

juce::String VProjectContainer::VgetDeviceModuleParameterName (uint16_t deviceComponentID, uint16_t moduleComponentID,
                                                               int32_t parameter) const
{
    auto* dsp = dynamic_cast<VDSPBaseDevice*> (vfindDSPDevice (deviceComponentID));
    return dsp != nullptr ? dsp->VgetModuleParameterName (moduleComponentID, parameter) : juce::String();
}

void VProjectContainer::VgetDeviceModuleParameterRange (uint16_t deviceComponentID, uint16_t moduleComponentID,
                                                        int32_t parameter, double& scaledMaximum, double& scaledMinimum,
                                                        int32_t& maximum, int32_t& minimum, juce::String& unit) const
{
    // When the device is not found, none of the output arguments is written, so the caller has to
    // set them beforehand.
    if (auto* dsp = dynamic_cast<VDSPBaseDevice*> (vfindDSPDevice (deviceComponentID)))
        dsp->VobtainModuleParameterRange (moduleComponentID, parameter, scaledMaximum, scaledMinimum, maximum, minimum, unit);
}

void VProjectContainer::VfillProjectBOMList (juce::OwnedArray<VBOMData>& list)
{
    // The counters and the flag are passed by reference and live across the loop, so one child's
    // values carry over to the next.
    int32_t counterA = 0, counterB = 0;
    bool added = false;
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* child = VgetChild (i);
        auto* component = dynamic_cast<VComponent*> (child);
        if (component == nullptr || (dynamic_cast<VBaseDevice*> (child) == nullptr && dynamic_cast<VSystemComponent*> (child) == nullptr))
            continue;
        // A component may decline the row; the list owns only the rows it took.
        auto row = std::make_unique<VBOMData>();
        // The component receives a raw pointer and may put it into the list, which then owns it.
        // The contains check decides who deletes the row: if it was taken, release prevents a
        // second deletion; if not, the unique_ptr frees it.
        component->VfillBOMList (row.get(), true, added, list, true, counterA, counterB);
        if (list.contains (row.get()))
            row.release();
    }
}

bool VProjectContainer::VrecallPresetOnDevices (bool online, int presetNumber)
{
    bool ok = true;
    // The call stands before "&& ok" on purpose. Swapped round, a first failure would keep the
    // remaining devices from being called; this way all are tried and one failure still makes the
    // result false.
    for (auto* device : VgetDSPDevices())
        ok = dynamic_cast<VDSPBaseDevice*> (device)->VapplyPreset (online, presetNumber) && ok;
    return ok;
}

bool VProjectContainer::VcopyPresetOnDevices (int sourceNumber, int targetNumber)
{
    const auto devices = VgetDSPDevices();
    bool ok = true;
    for (auto* device : devices)
        ok = dynamic_cast<VDSPBaseDevice*> (device)->VcopyPreset (sourceNumber, targetNumber) && ok;
    // Marked as modified even when a device failed, since others may have changed already. Without
    // DSP devices nothing was touched.
    if (! devices.isEmpty())
        VsetModified (true);
    return ok;
}

bool VProjectContainer::VremovePresetFromDevices (int presetNumber)
{
    const auto devices = VgetDSPDevices();
    bool ok = true;
    for (auto* device : devices)
        ok = dynamic_cast<VDSPBaseDevice*> (device)->VremovePreset (presetNumber) && ok;
    // As with copying, a partial failure still counts as a change to the project.
    if (! devices.isEmpty())
        VsetModified (true);
    return ok;
}

//==============================================================================
bool VProjectContainer::vconfirmSave()
{
    // Runs the checks of all devices and of the schematic before it asks anything, so the user
    // gets one prompt for the whole save. Only failed checks count towards the worst level. With
    // failures at levels 1 and 2 the worst is 2 and the save is refused; with level 1 alone the
    // user may decide.
    int worstLevel = 0;
    juce::String message;
    bool clean = true;
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        if (auto* device = dynamic_cast<VBaseDevice*> (VgetChild (i)))
        {
            int32_t level = 0;
            if (! device->VassignIOBuffers (level, message))
            {
                clean = false;
                worstLevel = juce::jmax (worstLevel, (int) level);
            }
        }
    }

    // Stays true when there is no schematic of the expected class, so its absence does not hold up
    // the save.
    bool preCompiled = true;
    int schematicLevel = 0;
    if (auto* schematic = dynamic_cast<VControlSchematicContainer*> (controlSchematic.get()))
    {
        // Fresh allocators for each check. They are declared before the scope object, which is
        // therefore destroyed before the two objects it was given.
        VUniqueMarwenAudioIOBufferID audio (0);
        VUniqueMarwenLogicIOBufferID logic (0);
        const VScopedIOBufferAllocators current (audio, logic);
        juce::Array<VCTLCompilableComponent*> order;
        uint16_t moduleCount = 0, pointCount = 0, highestAudio = 0, highestControl = 0;
        // Just the success, the level and the message are used further on; the order and the
        // counts are dropped with the block.
        preCompiled = schematic->vpreCompileSchematic (order, moduleCount, pointCount, highestAudio, highestControl,
                                                       schematicLevel, message);
    }

    if (preCompiled && clean)
        return true;
    auto& prompts = VPromptService::get();
    const juce::StringArray buttons { VUtility::VgetCaptionText (79), VUtility::VgetCaptionText (80) };
    // The schematic's level is considered only if its check failed. Level 2 shows a warning whose
    // answer is ignored, and the save ends here.
    if ((! preCompiled && schematicLevel == 2) || worstLevel == 2)
    {
        prompts.VshowAlert (VPromptService::Icon::warning, VUtility::VgetCaptionText (341), message, buttons);
        return false;
    }
    // Only an answer of 0 lets the save go on.
    return prompts.VshowAlert (VPromptService::Icon::question, VUtility::VgetCaptionText (85), message, buttons) == 0;
}

bool VProjectContainer::vwriteProjectFile (juce::OutputStream& stream)
{
    // A false result from any of the three steps reaches VwriteFileThroughTemp as a failed write,
    // so a file that lacks its end does not replace the target.
    if (! VUtility::VwriteXMLHeader (stream, xmlFileType))
    {
        logProjectContainerError ("VProjectContainer::VsaveProjectXML: Error writing header");
        return false;
    }
    if (! VsaveXML (stream, projectFileWriteMode, nullptr, nullptr))
    {
        logProjectContainerError ("VProjectContainer::VsaveProjectXML: Error writing project XML");
        return false;
    }
    if (! VUtility::VwriteXMLFooter (stream))
    {
        logProjectContainerError ("VProjectContainer::VsaveProjectXML: Error writing footer");
        return false;
    }
    return true;
}

bool VProjectContainer::VsaveProjectXML (const juce::File& target)
{
    // Also catches a save without a target when no project file has been set, because projectFile
    // is then an empty path.
    if (target.getFullPathName().isEmpty() || target.isDirectory())
    {
        logProjectContainerError ("VProjectContainer::VsaveProjectXML: Error creating temp file");
        return false;
    }
    // A refusal returns false without a log entry, unlike the failures around it.
    if (! vconfirmSave())
        return false;

    // Done before writing, so that the file contains the refreshed references, and after the
    // confirmation, so that a cancelled save does not touch the panels.
    VupdatePanelDeviceReferences();

    // The backups rotate only once the new file is complete, and the target is
    // replaced by rename alone: a failed save leaves the file and its history.
    const auto access = projectKey.isNotEmpty() ? VUtility::VFileAccess::ownerOnly : VUtility::VFileAccess::shared;
    // The project key goes into the file as the KEY attribute, which is why a project with a key
    // asks for ownerOnly access above.
    const bool written = VUtility::VwriteFileThroughTemp (target, [this] (juce::OutputStream& out) { return vwriteProjectFile (out); },
                                                          access, [&target] { return VUtility::VrotateBackups (target); });
    if (! written)
    {
        logProjectContainerError ("VProjectContainer::VsaveProjectXML: Error copying temp file");
        return false;
    }
    // Reached after a successful write only, so a failed save leaves the project marked as
    // modified. The stored projectFile is not changed by saving to another target.
    VsetModifiedWithChildren (false);
    return true;
}

bool VProjectContainer::VsaveProjectXML()
{
    return VsaveProjectXML (projectFile);
}

bool VProjectContainer::VloadProjectXML (const juce::File& file, juce::String& message)
{
    message.clear();
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        logProjectContainerError ("VProjectContainer::VloadProjectXML: Project file does not exists!");
        return false;
    }
    // Set before parsing, so the path stays with the project even if the load fails further down.
    projectFile = file;

    auto root = VUtility::VparseXmlFile (file);
    // PROJECT is a child of the file's root element. The element belongs to root, which therefore
    // has to stay alive until VloadXML has returned.
    auto* element = root != nullptr ? root->getChildByName ("PROJECT") : nullptr;
    if (element == nullptr)
    {
        logProjectContainerError ("VProjectContainer::VloadProjectXML: Project Node not found, Invalid XML file!");
        return false;
    }
    return VloadXML (*element);
}

namespace
{
// Makes one entry per object, even for one that is no document container. The entries thus stay in
// step with the given objects, which matters where folders and file names are passed alongside.
std::vector<VDXFDrawing> dxfDrawingsOf (const juce::Array<VBaseObject*>& objects)
{
    std::vector<VDXFDrawing> drawings;
    for (auto* object : objects)
    {
        VDXFDrawing drawing;
        auto* document = dynamic_cast<VDocumentContainer*> (object);
        drawing.isDocumentContainer = document != nullptr;
        if (document != nullptr)
        {
            drawing.width = document->VgetContainerWidth();
            drawing.height = document->VgetContainerHeight();
            // The lambda keeps a plain pointer to the container, so the drawing must not outlive
            // it. The local counter adapts the handle to the int pointer that VgenerateDXF takes,
            // and is written back even when generation fails.
            drawing.generate = [document] (juce::OutputStream& out, juce::Point<int>& origin, juce::Point<int>& size,
                                           int32_t& handle)
            {
                int counter = handle;
                const bool ok = document->VgenerateDXF (out, origin, size, &counter);
                handle = counter;
                return ok;
            };
        }
        drawings.push_back (std::move (drawing));
    }
    return drawings;
}
} // namespace

bool VProjectContainer::VsaveDXF (const juce::Array<VBaseObject*>& drawings, const juce::String& targetPath)
{
    return VDXFDocumentWriter::VsaveDXF (dxfDrawingsOf (drawings), targetPath);
}

bool VProjectContainer::VsaveDXFPerDrawing (const juce::Array<VBaseObject*>& drawings, const juce::StringArray& folders,
                                            const juce::StringArray& fileNames)
{
    return VDXFDocumentWriter::VsaveDXFPerDrawing (dxfDrawingsOf (drawings), folders, fileNames);
}

bool VProjectContainer::VgenerateProjectWebConfigFile()
{
    return VwriteProjectWebConfigFile (VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("project.conf"));
}

bool VProjectContainer::VwriteProjectWebConfigFile (const juce::File& target)
{
    // An existing parent folder counts as success for createDirectory, so this fails only if the
    // folder is missing and cannot be made, or the target itself is a folder.
    if (target.isDirectory() || ! target.getParentDirectory().createDirectory())
    {
        logProjectContainerError ("VProjectContainer::VgenerateProjectWebConfigFile: Cannot create web config file!");
        return false;
    }

    // The project name is the user's own text: escaped, it cannot break the element.
    juce::String text;
    text << VUtility::xmlDeclaration << "\n<PELORA>\n<PROJECT NAME=\"" << VUtility::VescapeXMLString (VgetName()) << "\">\n";
    // IDs are padded with zeros to at least 12 upper-case hex digits: 0x1A2B is written as
    // 0x000000001A2B. A larger ID gets more digits and is not cut. The cast gives the argument the
    // type that PRIX64 expects.
    for (auto* device : VgetDSPDevices())
        text << "    <DEVICE ID=\"0x" << juce::String::formatted ("%012" PRIX64, (uint64_t) device->VgetMappedDeviceID())
             << "\"></DEVICE>\n";
    text << "</PROJECT>\n</PELORA>\n";

    if (! VUtility::VwriteFileThroughTemp (target, [&text] (juce::OutputStream& out) { return VUtility::VwriteToStream (out, text); }))
    {
        logProjectContainerError ("VProjectContainer::VgenerateProjectWebConfigFile: Cannot create web config file!");
        return false;
    }
    return true;
}

//==============================================================================
void VProjectContainer::VaddThirdPartyConfigListener (VProject3rdPartyConfigListener* listener)
{
    // Null and repeated registrations are ignored, so a listener is called once per change and one
    // removal is enough.
    if (listener != nullptr)
        thirdPartyListeners.addIfNotAlreadyThere (listener);
}

void VProjectContainer::VremoveThirdPartyConfigListener (VProject3rdPartyConfigListener* listener)
{
    thirdPartyListeners.removeAllInstancesOf (listener);
}

void VProjectContainer::VnotifyThirdPartyConfigListeners()
{
    // Walks over a copy because a callback may add or remove listeners. The contains check skips a
    // listener that an earlier callback has removed and that may be gone by now; one added during
    // the round is first called at the next change.
    const auto copy = thirdPartyListeners;
    for (int i = copy.size(); --i >= 0;)
        if (thirdPartyListeners.contains (copy.getUnchecked (i)))
            copy.getUnchecked (i)->VthirdPartyConfigChanged();
}

juce::String VProjectContainer::VgenerateProjectID()
{
    // The ID is the current time in milliseconds since 1970 as decimal text. It replaces any
    // earlier ID, and two calls within the same millisecond give the same one.
    projectID = juce::String (juce::Time::currentTimeMillis());
    return projectID;
}

void VProjectContainer::VsetProjectKey (const juce::String& key)
{
    // Whether the key is empty also decides the access that the next save asks for on the project
    // file.
    projectKey = key;
    VsetModified (true);
}
