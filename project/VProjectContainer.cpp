/*
 * Loads, checks, saves and compiles a whole project. The devices are children of the container,
 * while the presets, the schedule and the control schematic are held beside the child list, so
 * code that must reach everything visits the children and then those three by itself. A load
 * checks the Dante drivers, builds the children, reads the three and resolves references between
 * devices last. A save asks about design problems, refreshes the panel references, writes through
 * a temporary file and then clears the modified flags. The scheduler and controller roles are
 * flags on the devices; adding a new device gives it a role only while no other holds it.
 */
#include "project/VProjectContainer.h"

#include "model/ids/VScopedIOBufferAllocators.h"
#include "compiler/modules/VDSP3rdPartyControlList.h"
#include "model/ids/VUniqueAudioIOBufferID.h"
#include "model/ids/VUniqueLogicIOBufferID.h"
#include "control/logic/VControlSchematicContainer.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "export/dxf/VDXFDocumentWriter.h"
#include "control/logic/VCTLIOModuleComponent.h"
#include "core/VZipUtil.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/frame/VControlPanelPage.h"
#include "model/devices/frame/VLuaDrivenDevice.h"
#include "model/devices/frame/VPanelControl.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/devices/frame/VDSPBaseDevice.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/system/VSystemComponent.h"
#include "protocols/VDSPGenericParameterID.h"
#include "texts/VTextTables.h"

#include <cerrno>
#include <cinttypes>
#include <system_error>

namespace
{
constexpr int projectFileWriteMode = 1;
constexpr int projectLastPowerOffCaption = 696;

// `VBaseDevice` is a face of the object, so the ID is reached by a cast across to `VBaseObject`. A
// device that is no such object gives 0.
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
    // Also steers the loading: an element with a tag outside this list is skipped, and
    // `VloadProjectXML` asks the same list which elements it may cut out of a large file.
    vsetAcceptedChildElementNames ({ "COMPONENT", "BORELINE_DEVICE", "BORPANEL_MINI_DEVICE", "BORPANEL_TOUCH_DEVICE",
                                     "BORPANEL_PC_DEVICE", "BORELINE_SITE_MASTER_DEVICE", "DANTE_DEVICE", "GENERIC_DEVICE",
                                     "BORCONSOLE_DEVICE", "MARWEN_DSP_DEVICE", "MARWEN_CONTROL_DEVICE", "PENDREL_DEVICE",
                                     "MARWEN_QDP_IO_DEVICE", "QDP_DORIN_DEVICE", "GRENMOOR_DSP_DEVICE",
                                     // The palette puts third-party devices into a project and
                                     // the project writes them: a load that skipped them lost
                                     // them at the next save.
                                     "THIRD_PARTY_DEVICE" });
    VsetDrawingPage (true);
    VsetPaletteLibraryType (1);

    // Created by type ID, which may yield nothing of the wanted type. The pointer can then stay
    // null, which is why later code tests it.
    presets.reset (dynamic_cast<VProjectPresetContainer*> (
        VBaseObject::VcreateObject (VProjectPresetContainer::objectTypeID, this, nullptr)));
    // Through this the project hears when its power-on preset has gone and drops the number, see
    // `VprojectPresetChanged`.
    if (presets != nullptr)
        presets->VaddPresetListener (this);
    VcreateMissingSubContainers();
}

VProjectContainer::~VProjectContainer()
{
    // The three were created with the project as parent, so they go while it is still whole. Left
    // to the members' own destruction they would go after the children.
    presets.reset();
    scheduler.reset();
    controlSchematic.reset();
    vdeleteAllChildren();
}

// May be called again at a later time: it creates what is missing and leaves the rest alone. A
// failed creation leaves the pointer null, so the next call tries once more.
void VProjectContainer::VcreateMissingSubContainers()
{
    if (scheduler == nullptr)
    {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectScheduleContainer::objectTypeID, this, nullptr));
        // Released only after the type is known to fit; an object of another type is freed by
        // `object`.
        if (dynamic_cast<VProjectScheduleContainer*> (object.get()) != nullptr)
            scheduler.reset (static_cast<VProjectScheduleContainer*> (object.release()));
    }
    if (controlSchematic == nullptr)
    {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VControlSchematicContainer::objectTypeID, this, nullptr));
        // Held as a plain document container. Code that needs the schematic's own functions, as in
        // saving and compiling, casts it again and must cope with null.
        if (dynamic_cast<VDocumentContainer*> (object.get()) != nullptr)
            controlSchematic.reset (dynamic_cast<VDocumentContainer*> (object.release()));
    }
}

//==============================================================================
VBaseObject* VProjectContainer::VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child)
{
    // The editor is made for the project as a whole; the child only has to be one of its own,
    // compared by address.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (VgetChild (i) == child)
            return VBaseObject::VcreateObject (editorTypeID, editorParent, this);
    logProjectContainerError ("VProjectContainer->VcreateObjectEditorForChild: Child not found!");
    return nullptr;
}

bool VProjectContainer::VisContainerKindInMask (uint32_t mask) const
{
    return (mask & kindMask) != 0;
}

void VProjectContainer::VaddChild (VBaseObject* child)
{
    VDocumentContainer::VaddChild (child);

    if (auto* device = vasRoleDevice (child))
    {
        // A device that is not new, such as one read from a file, keeps the roles it carries.
        // Giving them out again would override what was saved.
        if (! device->VisNewDevice())
            return;
        const bool offersScheduler = device->VoffersScheduleOption();
        const bool offersController = device->VoffersControllerOption();
        // The device itself is a child already: ask about the others only.
        auto otherHas = [this, device] (int role)
        {
            // Any role other than the scheduler's counts as the controller's here, so the lambda
            // is to be called with those two alone.
            for (auto* other : vgetRoleDevices())
                if (other != device && (role == schedulerOption ? other->VhasScheduleOption() : other->VhasControllerOption()))
                    return true;
            return false;
        };
        // The first new device that offers both roles gets both, and a second one gets neither.
        // With a site manager in the project the scheduler role is withheld, but the controller
        // role can still be given.
        device->VsetScheduleOption (offersScheduler && ! otherHas (schedulerOption) && ! VhasSiteManager());
        device->VsetControllerOption (offersController && ! otherHas (controllerOption));
    }
    else if (visSiteManagerDevice (child))
    {
        // The counterpart of the test above: a site manager that arrives later takes the scheduler
        // role from the device that has it. Either order of adding ends with no scheduler among
        // the role devices.
        VclearDeviceOption (schedulerOption);
    }
}

void VProjectContainer::VremoveChild (VBaseObject* child)
{
    // The processors let go of a control device before the base removes it, while the pointer is
    // still good for finding it in their lists.
    if (auto* device = dynamic_cast<VBaseDevice*> (child); device != nullptr && device->VhasCapability (VDeviceCapability::controlDevice))
        for (auto* processor : vgetRoleDevices())
            processor->VremoveControlDevice (child);
    VDocumentContainer::VremoveChild (child);
}

//==============================================================================
bool VProjectContainer::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VDocumentContainer::VloadXMLAttribute (element))
        return false;
    // Attributes that are absent fall back to 0, an empty text or `noPreset`. The writer leaves
    // out empty texts and `noPreset` and relies on these defaults.
    projectType = VXmlAttribute::VreadInt (element, "PROJECT_TYPE", 0);
    projectID = element.getStringAttribute ("PROJECT_ID");
    companyName = element.getStringAttribute ("COMPANY_NAME");
    companyAddress = element.getStringAttribute ("COMPANY_ADDRESS");
    author = element.getStringAttribute ("AUTHOR");
    description = element.getStringAttribute ("DESC");
    note = element.getStringAttribute ("NOTE");
    projectKey = element.getStringAttribute ("KEY");
    powerOnPreset = (uint16_t) VXmlAttribute::VreadInt (element, "POWERON_PRESET", VProjectPresetContainer::noPreset);
    return true;
}

namespace
{
/** The elements below the project that the project reads itself. */
const juce::StringArray& projectOwnElements()
{
    static const juce::StringArray names { "PROJECT_PRESET_LIST", "PROJECT_PRESET", "SCHEDULER", "CTL_SCHEMATIC", "EDIT_ATTR" };
    return names;
}
} // namespace

bool VProjectContainer::VloadXML (const juce::XmlElement& element)
{
    // The base reads the attributes and children first. A false return anywhere below ends the
    // load at that point, and nothing built until then is rolled back here.
    if (! VDocumentContainer::VloadXML (element))
        return false;

    if (presets != nullptr)
    {
        bool hasList = false;
        for (auto* list : element.getChildWithTagNameIterator ("PROJECT_PRESET_LIST"))
        {
            // The presence of a list decides, even of an empty one: presets lying directly below
            // the project are then not read.
            hasList = true;
            if (! presets->VloadXML (*list))
                return false;
        }
        // Older files keep their presets directly below the project.
        if (! hasList)
        {
            // The same bound as for a list: counted before any is built.
            int count = 0;
            // Counting first means a file with too many is refused before a single preset is
            // built.
            for (auto* old : element.getChildWithTagNameIterator ("PROJECT_PRESET"))
            {
                juce::ignoreUnused (old);
                ++count;
            }
            // Presets already held count too: with 10 of them, `maxChildren` - 10 more are
            // accepted and one beyond that refuses the file.
            if (count > VBaseContainer::maxChildren - presets->VgetChildCount())
            {
                VUtility::VlogMessageString (1, "VProjectContainer->VloadXML: " + juce::String (count)
                                                    + " PROJECT_PRESET elements pass the " + juce::String (VBaseContainer::maxChildren)
                                                    + " component IDs of one container: the file is refused");
                return false;
            }
            // Begin and end must pair up. The failing path inside the loop therefore ends the
            // preset load as well before it returns.
            presets->VbeginPresetLoad();
            for (auto* old : element.getChildWithTagNameIterator ("PROJECT_PRESET"))
            {
                std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectPreset::objectTypeID, presets.get(), nullptr));
                auto* preset = dynamic_cast<VProjectPreset*> (object.get());
                if (preset == nullptr || ! preset->VloadXML (*old))
                {
                    presets->VendPresetLoad();
                    return false;
                }
                // Until here `object` frees a preset that fails to load; from here on it belongs
                // to the preset container.
                object.release();
                presets->VaddChild (preset);
            }
            presets->VendPresetLoad();
            presets->VrebuildPresetChoices();
        }
    }

    for (auto* schedulerElement : element.getChildWithTagNameIterator ("SCHEDULER"))
    {
        if (scheduler == nullptr)
            break;
        // The schedule has existed since construction and may hold entries. They are removed for
        // each element, so of several SCHEDULER elements the children of the last one remain.
        scheduler->VremoveAllChildren();
        if (! scheduler->VloadXML (*schedulerElement))
            return false;
    }
    for (auto* schematicElement : element.getChildWithTagNameIterator ("CTL_SCHEMATIC"))
    {
        if (controlSchematic == nullptr)
            break;
        // The same replacement as for the schedule: the content read takes the place of what was
        // there and is not added to it.
        controlSchematic->VremoveAllChildren();
        if (! controlSchematic->VloadXML (*schematicElement))
            return false;
    }

    // An object element the project neither holds as a child nor reads itself (a
    // panel page written directly below the project) is skipped like any unknown
    // child; the log says so, as the user's design loses it on the next save.
    for (auto* e : element.getChildIterator())
        if (e->hasAttribute ("DEF_ID") && ! vacceptsChildElement (e->getTagName()) && ! projectOwnElements().contains (e->getTagName()))
            VUtility::VlogMessageString (2, "VProjectContainer->VloadXML: Skipped element " + e->getTagName() + " (object type "
                                                + e->getStringAttribute ("DEF_ID") + "): a project does not hold it directly");

    // Waits until the children have been read, because a device may refer to one that stands after
    // it in the file.
    VresolveDSPDeviceReferences();
    // Comes last so that marks set by the building itself are wiped and a project just loaded
    // counts as unmodified.
    VsetModifiedWithChildren (false);
    return true;
}

bool VProjectContainer::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    if (! VDocumentContainer::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    // Texts are written only when they hold something. Reading a missing attribute gives an empty
    // text again, so nothing is lost.
    if (companyName.isNotEmpty() && ! A::VwriteEscaped (stream, "COMPANY_NAME", companyName))
        return false;
    if (! A::VwriteInt (stream, "PROJECT_TYPE", projectType))
        return false;
    if (projectID.isNotEmpty() && ! A::VwriteEscaped (stream, "PROJECT_ID", projectID))
        return false;
    const std::pair<const char*, const juce::String*> texts[] = {
        { "COMPANY_ADDRESS", &companyAddress }, { "AUTHOR", &author }, { "DESC", &description }, { "NOTE", &note }, { "KEY", &projectKey }
    };
    for (const auto& [name, text] : texts)
        if (text->isNotEmpty() && ! A::VwriteEscaped (stream, name, *text))
            return false;
    // Not writing a preset counts as success. A failed write of a real number is reported like the
    // ones above.
    return powerOnPreset == VProjectPresetContainer::noPreset || A::VwriteInt (stream, "POWERON_PRESET", powerOnPreset);
}

bool VProjectContainer::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The tag is left open on purpose, as the base call that follows has to write the attributes
    // and close it. The three sub-containers come inside the element, directly below the project,
    // where `VloadXML` searches for them. The chain stops at the first write that fails, and a
    // missing sub-container counts as written.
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
    // The power-on row is filled for projects of type 1; for others the table keeps what the base
    // put there.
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
    // True from the base means it has dealt with the property. The rest of this method handles the
    // power-on preset alone.
    if (VDocumentContainer::VupdateObjectProperty (propertyNumber, value))
        return true;
    if (propertyNumber != powerOnPresetProperty || presets == nullptr)
        return false;

    const auto text = value.toString();
    int number = VProjectPresetContainer::noPreset;
    // The "none" caption is tested before the names, so a preset that happens to carry the same
    // text cannot be picked by it. A text that names no preset also ends as `noPreset`, and of two
    // presets with equal names the first is taken.
    if (! VUtility::VisCaptionText (text, projectLastPowerOffCaption))
        for (auto* preset : presets->VgetPresets())
            if (preset->VgetPresetName() == text)
            {
                number = preset->VgetPresetNumber();
                break;
            }
    // Choosing the present value again reports no change and leaves the project unmodified.
    if (number == powerOnPreset)
        return false;
    powerOnPreset = (uint16_t) number;
    VsetModified (true);
    return true;
}

bool VProjectContainer::VsetModifiedWithChildren (bool flag)
{
    // The flag is set on the project itself, then on the children. The three sub-containers are
    // not children and would keep their old state if they were not told here.
    VsetModifiedFlag (flag);
    VforwardToChildren (flag);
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
    // The number is kept while its preset exists. Once that preset is gone it would name nothing,
    // or later a different preset created under the same number.
    if (container != nullptr && powerOnPreset != VProjectPresetContainer::noPreset
        && container->VgetProjectPreset (powerOnPreset) == nullptr)
        powerOnPreset = VProjectPresetContainer::noPreset;
}

//==============================================================================
VBaseDevice* VProjectContainer::vfindDSPDevice (int32_t componentID) const
{
    // Compared at 32 bits and not cut down first: an ID of 65537 finds nothing, where 16 bits
    // would turn it into component 1.
    for (auto* device : VgetDSPDevices())
        if ((int32_t) projectChildComponentID (device) == componentID)
            return device;
    return nullptr;
}

bool VProjectContainer::VisThirdPartyControlNameFree (int32_t deviceObjectID, const juce::String& name)
{
    // For an unknown device the name counts as not free, so a caller does not go on to add a
    // control to it.
    auto* dsp = dynamic_cast<VDSPBaseDevice*> (vfindDSPDevice (deviceObjectID));
    return dsp != nullptr && dsp->VisThirdPartyControlNameFree (name);
}

int32_t VProjectContainer::VgetThirdPartyControlIDCounter (int32_t deviceObjectID)
{
    auto* dsp = dynamic_cast<VDSPBaseDevice*> (vfindDSPDevice (deviceObjectID));
    if (dsp == nullptr)
        return 0;
    // An unknown device gives 0 before this point, without any sign of failure to the caller.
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
    // The key comes from the configuration itself, and removal later needs the same key together
    // with the module's component ID. The listeners are told only once the device has taken the
    // entry.
    const auto key = (int64_t) configuration->VgetConfigKey();
    if (! dsp->VaddThirdPartyControlConfig ((uint16_t) moduleComponentID, key, configuration))
        return false;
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
    // Stops at the first device that reports the address in use, so the message is about that
    // device alone. Devices without a control map are not asked.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* device = dynamic_cast<VBaseDevice*> (VgetChild (i)))
            if (device->VhasControlMap() && device->VisDeviceAddressInUse (addressText, message))
                return true;
    return false;
}

//==============================================================================
VBaseDevice* VProjectContainer::vasRoleDevice (VBaseObject* child)
{
    // A role device is one with the `firstLineDSP` capability. Null and objects of other kinds
    // give null, so callers can pass a child as it comes.
    auto* device = dynamic_cast<VBaseDevice*> (child);
    return device != nullptr && device->VhasCapability (VDeviceCapability::firstLineDSP) ? device : nullptr;
}

juce::Array<VBaseDevice*> VProjectContainer::vgetRoleDevices() const
{
    juce::Array<VBaseDevice*> found;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* device = vasRoleDevice (VgetChild (i)))
            found.add (device);
    return found;
}

// Both the class and `VisDSPDevice` are asked. The result therefore holds nothing but devices that
// can be cast to `VDSPBaseDevice`, and several methods below use that cast without testing it.
// Loosening the condition here would break them.
juce::Array<VBaseDevice*> VProjectContainer::VgetDSPDevices() const
{
    juce::Array<VBaseDevice*> found;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* device = dynamic_cast<VBaseDevice*> (VgetChild (i)))
            if (dynamic_cast<VDSPBaseDevice*> (device) != nullptr && device->VisDSPDevice())
                found.add (device);
    return found;
}

bool VProjectContainer::visSiteManagerDevice (const VBaseObject* child)
{
    auto* device = dynamic_cast<const VBaseDevice*> (child);
    return device != nullptr && device->VhasCapability (VDeviceCapability::siteManager);
}

bool VProjectContainer::VhasSiteManager() const
{
    for (int i = 0; i < VgetChildCount(); ++i)
        if (visSiteManagerDevice (VgetChild (i)))
            return true;
    return false;
}

bool VProjectContainer::VisDeviceOptionUsed (int role) const
{
    // Needed because the test below takes whatever is not the scheduler role for the controller
    // role: an unknown number would otherwise be answered as if it were the controller.
    if (role != schedulerOption && role != controllerOption)
        return false;
    for (auto* device : vgetRoleDevices())
        if (role == schedulerOption ? device->VhasScheduleOption() : device->VhasControllerOption())
            return true;
    return false;
}

void VProjectContainer::VclearDeviceOption (int role)
{
    for (auto* device : vgetRoleDevices())
    {
        // Each role is matched by name, so an unknown number changes nothing, and the setters are
        // called only on devices that have the flag.
        if (role == schedulerOption && device->VhasScheduleOption())
            device->VsetScheduleOption (false);
        else if (role == controllerOption && device->VhasControllerOption())
            device->VsetControllerOption (false);
    }
}

uint16_t VProjectContainer::VgetOptionDeviceCompID (int role) const
{
    // Gives the first holder in child order, and 0 when there is none or the role is unknown.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* device = vasRoleDevice (VgetChild (i)))
            if ((role == schedulerOption && device->VhasScheduleOption()) || (role == controllerOption && device->VhasControllerOption()))
                return VgetChild (i)->VgetObjectID();
    return 0;
}

VBaseDevice* VProjectContainer::VgetControlDSPDevice() const
{
    for (auto* device : vgetRoleDevices())
        if (device->VhasControllerOption())
            return device;
    return nullptr;
}

void VProjectContainer::VresolveDSPDeviceReferences()
{
    // Each device looks up its own control devices again, so this belongs after a change that
    // completes the set of children, such as a load.
    for (auto* device : vgetRoleDevices())
        device->VresolveLinkedControlDevices();
}

void VProjectContainer::VsynchronizeProjectPresets()
{
    if (presets == nullptr)
        return;
    const auto devices = VgetDSPDevices();
    // Fills gaps only: a number that already has a project preset keeps it with its name.
    for (int number = 0; number < VProjectPresetContainer::presetCount; ++number)
    {
        if (presets->VgetProjectPreset (number) != nullptr)
            continue;
        for (auto* device : devices)
        {
            // One device with the preset is enough, so the search ends there. Number 4 becomes
            // "Preset 5", since numbers count from 0 and names from 1.
            if (dynamic_cast<VDSPBaseDevice*> (device)->VhasPreset (number))
            {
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
    // This test also covers a missing preset container, so the line below can use both the
    // container and the preset without asking again.
    if (! VisPresetDefined (number))
        return {};
    return presets->VgetProjectPreset (number)->VgetPresetName();
}

void VProjectContainer::VbuildDeviceMaps (VDeviceMaps& maps) const
{
    // Emptied first, so that a map object used before does not keep devices that have left the
    // project.
    maps.Vclear();
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* device = dynamic_cast<VBaseDevice*> (VgetChild (i)))
            maps.VaddDevice (*device);
}

void VProjectContainer::VupdatePanelDeviceReferences()
{
    // The maps are complete before the first device uses them, as a panel may point to a device
    // that comes later in the child order.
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
    // For an unknown device the output arguments stay as the caller left them, so the caller has
    // to give them starting values.
    if (auto* dsp = dynamic_cast<VDSPBaseDevice*> (vfindDSPDevice (deviceComponentID)))
        dsp->VobtainModuleParameterRange (moduleComponentID, parameter, scaledMaximum, scaledMinimum, maximum, minimum, unit);
}

void VProjectContainer::VfillProjectBOMList (juce::OwnedArray<VBOMData>& list)
{
    // The counters and the flag are shared by the whole walk: a component sees what those before
    // it have left in them.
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
        // The row may end up owned by the list or by nobody. If the list has it, `release` gives
        // up the second ownership and prevents a double delete; if not, the row is freed at the
        // end of this turn.
        component->VfillBOMList (row.get(), true, added, list, true, counterA, counterB);
        if (list.contains (row.get()))
            row.release();
    }
}

bool VProjectContainer::VrecallPresetOnDevices (bool online, int presetNumber)
{
    bool ok = true;
    // The call stands before `&& ok` so that it runs even after a failure. Written the other way
    // round, one failing device would keep the preset from those after it. Without DSP devices the
    // result is true.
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
    // Marked even when a device failed, because others may have changed by then.
    if (! devices.isEmpty())
        VsetModified (true);
    return ok;
}

bool VProjectContainer::VremovePresetFromDevices (int presetNumber)
{
    const auto devices = VgetDSPDevices();
    bool ok = true;
    // Again the call comes before `ok`, so the preset is removed from the remaining devices after
    // one has failed.
    for (auto* device : devices)
        ok = dynamic_cast<VDSPBaseDevice*> (device)->VremovePreset (presetNumber) && ok;
    if (! devices.isEmpty())
        VsetModified (true);
    return ok;
}

//==============================================================================
bool VProjectContainer::vconfirmSave()
{
    // Runs the checks of the devices and of the control schematic, then decides once. If nothing
    // failed the save goes on without a prompt; a failure of level 2 refuses it; a lesser one
    // leaves the choice to the user.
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
                // A failing device does not end the loop. The user gets one prompt for the whole
                // project, and the highest level among the failures decides which.
                clean = false;
                worstLevel = juce::jmax (worstLevel, (int) level);
            }
        }
    }

    bool preCompiled = true;
    int schematicLevel = 0;
    if (auto* schematic = dynamic_cast<VControlSchematicContainer*> (controlSchematic.get()))
    {
        // The check works with ID sources of its own that start at 0 and are dropped at the end of
        // the block. The scope object is declared after them and so ends before them.
        VUniqueMarwenAudioIOBufferID audio (0);
        VUniqueMarwenLogicIOBufferID logic (0);
        const VScopedIOBufferAllocators current (audio, logic);
        // The order and the counts are by-products here. Saving needs just the result, the level
        // and the message, and the rest is thrown away.
        juce::Array<VCTLCompilableComponent*> order;
        uint16_t moduleCount = 0, pointCount = 0, highestAudio = 0, highestControl = 0;
        preCompiled = schematic->vpreCompileSchematic (order, moduleCount, pointCount, highestAudio, highestControl,
                                                       schematicLevel, message);
    }

    if (preCompiled && clean)
        return true;
    auto& prompts = VPromptService::get();
    const juce::StringArray buttons { VUtility::VgetCaptionText (79), VUtility::VgetCaptionText (80) };
    // The schematic's level counts only if its check failed. A device failing with level 1 next to
    // a sound schematic leads to the question below; with level 2 this warning appears, and the
    // answer to it makes no difference.
    if ((! preCompiled && schematicLevel == 2) || worstLevel == 2)
    {
        prompts.VshowAlert (VPromptService::Icon::warning, VUtility::VgetCaptionText (341), message, buttons);
        return false;
    }
    // The first button has index 0 and lets the save go on; any other answer stops it.
    return prompts.VshowAlert (VPromptService::Icon::question, VUtility::VgetCaptionText (85), message, buttons) == 0;
}

bool VProjectContainer::vwriteProjectFile (juce::OutputStream& stream)
{
    // Called while the temporary file is being written. A false return reports the failure to that
    // writer, so a file that lacks its body or footer does not become the project file.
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
    // Resets the record of the last write failure, so that the error of an earlier save is not
    // taken for one of this save.
    VUtility::VsetLastWriteFailure (0, target.getParentDirectory());
    if (target.getFullPathName().isEmpty() || target.isDirectory())
    {
        VUtility::VsetLastWriteFailure (target.isDirectory() ? EISDIR : ENOENT, target.getParentDirectory());
        logProjectContainerError ("VProjectContainer::VsaveProjectXML: Error creating temp file");
        return false;
    }
    // Asked before any file is touched. If the user declines, the result is false although no
    // write error is recorded here, so a caller cannot judge by the result alone.
    if (! vconfirmSave())
        return false;

    // Has to come before the writing, so that the saved panels carry references that fit the
    // devices as they are now.
    VupdatePanelDeviceReferences();

    // The backups rotate only once the new file is complete, and the target is
    // replaced by rename alone: a failed save leaves the file and its history. A
    // project file holds device, controller and panel passwords even without a key:
    // it and its backups are owner-only always.
    const bool written = VUtility::VwriteFileThroughTemp (target, [this] (juce::OutputStream& out) { return vwriteProjectFile (out); },
                                                          VUtility::VFileAccess::ownerOnly,
                                                          [&target] { return VUtility::VrotateBackups (target); });
    if (! written)
    {
        logProjectContainerError ("VProjectContainer::VsaveProjectXML: Error copying temp file");
        return false;
    }
    // Reached only after a successful write: when a save fails, the flags stay set and the changes
    // still count as unsaved.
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
    // Set before parsing and kept if the load fails. `vreleaseParsedDocument` uses this file's
    // size later on.
    projectFile = file;
    // A save of this project that did not end (power lost, the program killed) left
    // its temporary file beside it; what no live save writes goes.
    VUtility::VremoveLeftTempFiles (file);

    // A large file is parsed and built one device at a time: each device is built
    // while its elements are still in the processor's cache. The Dante devices are
    // read with the rest, as their drivers are checked before the build.
    VUtility::VXmlPieces::Cut cut;
    cut.parentTag = "PROJECT";
    cut.minimumBytes = loadOptions.minimumPieceBytes;
    // Only elements that become children may be cut out. What the project reads itself is found by
    // searching the parsed tree and has to stay in it. With the option off, `accepts` stays empty.
    if (loadOptions.piecewise)
        cut.accepts = [this] (const juce::String& tag)
        { return tag != "DANTE_DEVICE" && vacceptsChildElement (tag) && ! projectOwnElements().contains (tag); };
    auto document = VUtility::VXmlPieces::Vread (file, cut);
    // Each step passes a null on, so an unreadable file, a document without a root and one without
    // a PROJECT element end in the same error.
    auto* root = document != nullptr ? document->VgetDocument() : nullptr;
    auto* element = root != nullptr ? root->getChildByName ("PROJECT") : nullptr;
    if (element == nullptr)
    {
        logProjectContainerError ("VProjectContainer::VloadProjectXML: Project Node not found, Invalid XML file!");
        return false;
    }
    // Stands before the build, so a file with an unusable driver is refused with its message while
    // the project has not yet received any object from it.
    if (! VcheckDanteLuaDevices (this, *element, message))
        return false;
    // Tens of thousands of objects of a few hundred kinds: each kind's definition is
    // looked up under the libraries' lock once for the whole load.
    const VDefinitionLibraryManager::LookupScope definitions;
    // The pieces are lent for this one load. The pointer is taken back straight afterwards,
    // because `document` ends with this method and the project lives on.
    vsetChildPieces (document.get());
    const bool loaded = VloadXML (*element);
    vsetChildPieces (nullptr);
    if (document->VhasFailed())
        logProjectContainerError ("VProjectContainer::VloadProjectXML: Project Node not found, Invalid XML file!");
    // Takes the elements out of the document, which lets them be freed apart from it and, for a
    // large file, on another thread.
    vreleaseParsedDocument (document->VreleaseAllElements());
    return loaded;
}

void VProjectContainer::VwaitForParsedDocumentRelease()
{
    // Without a release under way the future is not valid and the call returns at once. `wait`
    // leaves the future valid, unlike `get`, so the method can be called repeatedly.
    if (documentRelease.valid())
        documentRelease.wait();
}

void VProjectContainer::vreleaseParsedDocument (std::unique_ptr<juce::XmlElement> document)
{
    // A small file is freed at once: a thread would cost more than it saves.
    constexpr int64_t backgroundReleaseBytes = 1 << 20;
    // An earlier release is finished first, so no two of them run side by side for one project.
    VwaitForParsedDocumentRelease();
    // The limit is 1048576 bytes: a file one byte smaller returns here, and the by-value parameter
    // frees the document on the way out. A file of exactly that size goes to the thread.
    if (projectFile.getSize() < backgroundReleaseBytes)
        return;
    try
    {
        // The pointer moves into the task and is reset inside it. Without the reset the elements
        // would be freed only when the task object itself goes, which may be on the thread that
        // drops the future.
        documentRelease = std::async (std::launch::async, [parsed = std::move (document)]() mutable { parsed.reset(); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the document was freed here, on the way out.
    }
}

namespace
{
// Makes one entry per object, also for those that are no document container, so that entry i still
// belongs to object i. The entries hold bare pointers to the documents and must be used while
// these exist.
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
            drawing.generate = [document] (juce::OutputStream& out, juce::Point<int>& origin, juce::Point<int>& size,
                                           int32_t& handle)
            {
                // The generator counts in a plain `int`. The value is copied in and back out so
                // that the count goes on from one drawing to the next.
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
    // Creating a directory that exists already succeeds, so this fails for a target that is itself
    // a directory or whose parent cannot be made.
    if (target.isDirectory() || ! target.getParentDirectory().createDirectory())
    {
        logProjectContainerError ("VProjectContainer::VgenerateProjectWebConfigFile: Cannot create web config file!");
        return false;
    }

    // The project name is the user's own text: escaped, it cannot break the element.
    juce::String text;
    text << VUtility::xmlDeclaration << "\n<PELORA>\n<PROJECT NAME=\"" << VUtility::VescapeXMLString (VgetName()) << "\">\n";
    // IDs are padded to 12 upper-case hex digits: 0x1a2b is written as 0x000000001A2B.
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
    // A listener added twice is told once. The list holds bare pointers, so a listener has to
    // remove itself before it is destroyed.
    if (listener != nullptr)
        thirdPartyListeners.addIfNotAlreadyThere (listener);
}

void VProjectContainer::VremoveThirdPartyConfigListener (VProject3rdPartyConfigListener* listener)
{
    thirdPartyListeners.removeAllInstancesOf (listener);
}

void VProjectContainer::VnotifyThirdPartyConfigListeners()
{
    // A listener may remove itself or another one while it is being told. Walking a copy keeps the
    // loop steady, and asking the real list before each call skips those that have just left. One
    // added meanwhile is told from the next change on.
    const auto copy = thirdPartyListeners;
    for (int i = copy.size(); --i >= 0;)
        if (thirdPartyListeners.contains (copy.getUnchecked (i)))
            copy.getUnchecked (i)->VthirdPartyConfigChanged();
}

juce::String VProjectContainer::VgenerateProjectID()
{
    // The ID is the present time in milliseconds, written as decimal digits; it replaces the
    // former one.
    projectID = juce::String (juce::Time::currentTimeMillis());
    return projectID;
}

void VProjectContainer::VsetProjectKey (const juce::String& key)
{
    projectKey = key;
    VsetModified (true);
}

//==============================================================================
namespace
{
constexpr int64_t projectBackupSizeLimit = 52480000;

} // namespace

bool VProjectContainer::VcompileAllDevices (juce::Array<VBaseDevice*>& devices, juce::StringArray& names,
                                            juce::Array<bool>& mappedFlags, juce::StringArray& onlineNames,
                                            juce::Array<bool>& onlineFlags, juce::Array<bool>& selectedFlags,
                                            juce::Array<int>& stateCodes, juce::Array<bool>& loadFlags,
                                            juce::Array<bool>& backupFlags, juce::String& backupMessage,
                                            bool& backupAllowed, juce::String& messageText, int& messageLevel)
{
    // The nine lists run in parallel: index k means the same device in each of them, so whatever
    // adds to one must add to all. Entries are appended, and the caller has to pass empty lists.
    // On a false return the lists hold just the devices compiled before the failure.
    VDeviceMaps maps;
    VbuildDeviceMaps (maps);
    const auto controlTarget = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("ProjectControlSchematic.xml");

    // Touch controllers first: the processors they control read their pages.
    for (const bool controllersPass : { true, false })
    {
        // The children are walked twice and each device fits exactly one pass. Processor A, touch
        // panel B and processor C, in this child order, are listed as B, A, C.
        for (int i = 0; i < VgetChildCount(); ++i)
        {
            auto* child = VgetChild (i);
            auto* device = dynamic_cast<VBaseDevice*> (child);
            if (device == nullptr || device->VhasCapability (VDeviceCapability::controlDevice) != controllersPass)
                continue;

            // Declared inside the loop, so that a device starts from these values and not from the
            // results of the one before.
            bool mapped = false, online = false;
            juce::String onlineName;
            int32_t stateCode = 0;
            if (! device->VcompileDeviceDesign (maps, mapped, onlineName, online, stateCode, messageText, messageLevel))
                return false;

            devices.add (device);
            names.add (device->VgetCompileListName());
            mappedFlags.add (mapped);
            onlineNames.add (onlineName);
            onlineFlags.add (online);
            selectedFlags.add (mapped);
            stateCodes.add (stateCode);
            // State code 1 stands for a design in step with the unit. Any other code, 0 included,
            // asks for a load; the loop further down may still turn a false into a true.
            loadFlags.add (stateCode != 1);
            backupFlags.add (false);
        }
    }

    // The digests have to be made before the last loop, which compares them with what the units
    // report.
    juce::String schedulerDigest, controlDigest;
    if (scheduler != nullptr && ! scheduler->VcompileScheduler (schedulerDigest, messageLevel, messageText))
        return false;
    if (auto* schematic = dynamic_cast<VControlSchematicContainer*> (controlSchematic.get()))
    {
        const std::map<uint16_t, const VDeviceGenericParameterID*> records (maps.keyAttributes.begin(), maps.keyAttributes.end());
        if (! schematic->VcompileControlSchematic (controlTarget, maps.deviceAddresses, records, controlDigest,
                                                   messageLevel, messageText))
            return false;
    }

    // Sets the message in either case. A refused backup does not fail the compile: it only keeps
    // the backup flags off.
    backupAllowed = VcheckProjectBackup (backupMessage);

    // A processor whose design is in step still needs a load when the roles or
    // the scheduler and controller it runs differ from what the unit reports.
    for (int k = 0; k < devices.size(); ++k)
    {
        auto* dsp = devices.getUnchecked (k);
        if (dsp == nullptr)
            continue;
        // Only devices that need no load so far are asked. With state code 1 the flag starts
        // false, and a changed schedule or controller digest turns it on; no flag is turned off
        // here.
        if (! loadFlags[k]
            && (dsp->VisScheduleConfigChanged (schedulerDigest) || dsp->VisControllerConfigChanged (controlDigest)))
            loadFlags.set (k, true);
        // The project backup goes with the device that holds the scheduler role, provided the file
        // passed the check above.
        if (backupAllowed && dsp->VhasScheduleOption())
            backupFlags.set (k, true);
    }
    return true;
}

bool VProjectContainer::VcheckProjectBackup (juce::String& message) const
{
    // A project that has no file yet is allowed, with a message of its own. True therefore does
    // not promise that there is a file to pack.
    if (projectFile.getFullPathName().isEmpty())
    {
        message = VUtility::VgetMessageText (459);
        return true;
    }
    if (! projectFile.existsAsFile())
    {
        message = VUtility::VgetMessageText (460) + projectFile.getFullPathName();
        return false;
    }
    const auto size = projectFile.getSize();
    // The limit itself still passes: 52480000 bytes are accepted and 52480001 are refused.
    if (size > projectBackupSizeLimit)
    {
        message = VUtility::VgetMessageText (461) + juce::String (size) + VUtility::VgetMessageText (462);
        return false;
    }
    message = VUtility::VgetMessageText (463);
    return true;
}

juce::File VProjectContainer::VgetProjectBackupArchive()
{
    // One fixed name serves whichever project is open, so the archive has to be written anew
    // before use.
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("TempProjectXML.zip");
}

bool VProjectContainer::VwriteProjectBackupArchive()
{
    // An archive left from an earlier download (of this or another project) must
    // never reach a device in place of the file as it is now, nor stand in for a
    // project that has no file yet.
    const auto archive = VgetProjectBackupArchive();
    if (archive.existsAsFile() && ! archive.deleteFile())
    {
        logProjectContainerError ("VProjectContainer::VwriteProjectBackupArchive: Cannot delete the old project backup archive");
        return false;
    }
    // Tested here because `VcheckProjectBackup` answers true for a project without a file. The old
    // archive is gone by this point, so no failure below leaves an outdated one behind.
    if (projectFile.getFullPathName().isEmpty())
        return false;
    juce::String message;
    if (! VcheckProjectBackup (message))
        return false;
    // The project file carries the project key: so does its archive.
    return VUtility::VzipFile (archive, projectFile, VUtility::VFileAccess::ownerOnly);
}

//==============================================================================
bool VProjectContainer::VcheckDanteLuaDevices (VProjectContainer* project, const juce::XmlElement& projectElement,
                                               juce::String& message, VObjectCreator create)
{
    // Builds each Dante device from its element for the check alone. The objects get the project
    // as parent but are not added to it, and are freed at the end of each turn. Without a creator
    // nothing can be built, and the result is true.
    message.clear();
    bool ok = true;
    for (auto* element : projectElement.getChildWithTagNameIterator ("DANTE_DEVICE"))
    {
        const auto typeID = VXmlAttribute::VreadInt (*element, "DEF_ID", 9999999);
        std::unique_ptr<VBaseObject> object (create != nullptr ? create (typeID, project, nullptr) : nullptr);
        auto* device = dynamic_cast<VLuaDrivenDevice*> (object.get());
        // An element that gives no driver-based device, or does not load, is passed over and not
        // counted as a failure. This check judges drivers, and the load proper deals with the
        // rest.
        if (device == nullptr || ! VLuaDrivenDevice::VisDriverTypeID (typeID) || ! object->VloadXML (*element))
            continue;
        int32_t driverID = 0;
        bool changed = false;
        juce::String deviceMessage;
        if (! device->VcheckValidCustomLuaDriver (driverID, changed, deviceMessage))
        {
            // The loop goes on, so the message gathers the faults of all devices and the user
            // learns of them in one go.
            ok = false;
            message << deviceMessage;
        }
    }
    return ok;
}

bool VProjectContainer::VupdateLuaDeviceDrivers (bool& changed, juce::String& message)
{
    changed = false;
    bool ok = true;
    // Maps the component ID of each device that moved to its new driver. If component 12 moves to
    // driver 5003, the entry is 12 -> 5003, and the walks below set controls that point to
    // component 12 to 5003.
    std::map<uint16_t, int32_t> driverIDs;
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* child = VgetChild (i);
        auto* device = dynamic_cast<VLuaDrivenDevice*> (child);
        if (device == nullptr)
            continue;
        int32_t driverID = 0;
        bool driverChanged = false;
        juce::String deviceMessage;
        if (! device->VcheckValidCustomLuaDriver (driverID, driverChanged, deviceMessage))
        {
            // A device whose driver is not valid keeps its type and makes the result false, but
            // the others are still updated. The message is added to and not cleared, so the caller
            // passes an empty one.
            ok = false;
            message << deviceMessage;
            continue;
        }
        if (! driverChanged)
            continue;
        // The driver ID is the object's type ID, so the change has to be made on the object; its
        // component ID stays and serves as the key for the controls.
        child->VsetObjectTypeID (driverID);
        changed = true;
        if (auto* component = dynamic_cast<VComponent*> (child))
            driverIDs[component->VgetObjectID()] = driverID;
    }
    // With no device moved there is nothing to follow, so the walks over panels and schematic are
    // spared.
    if (! changed)
        return ok;

    // Controls elsewhere that drive a moved device follow it to its new driver.
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        // A second walk, because a control may sit on a device that comes before the one it
        // drives; the map has to be complete first.
        if (auto* device = dynamic_cast<VBaseDevice*> (VgetChild (i)))
            device->VremapGenericParameterDevices (driverIDs);
    }
    // The schematic is not among the children, so its modules would keep the old driver ID without
    // this walk.
    if (controlSchematic != nullptr)
        for (int i = 0; i < controlSchematic->VgetChildCount(); ++i)
            if (auto* module = dynamic_cast<VCTLIOModuleComponent*> (controlSchematic->VgetChild (i)))
                module->VupdateGenericProtocolID (driverIDs);
    return ok;
}

void VProjectContainer::VreadPeriodicControls (VBaseContainer* panel)
{
    // Starts one read for each control of the panel whose first parameter is marked for periodic
    // reading.
    if (panel == nullptr)
        return;
    for (int i = 0; i < panel->VgetChildCount(); ++i)
    {
        auto* control = dynamic_cast<VPanelControl*> (panel->VgetChild (i));
        if (control == nullptr)
            continue;
        // May be null. The casts below then give null as well, and the control counts as not
        // periodic.
        auto* parameter = control->VgetFirstParameterID();
        bool periodic = false;
        // The kind selects the class the parameter is cast to, as the two classes keep the
        // periodic mark under different methods. Controls of other kinds are left alone.
        if (control->VgetControlKind() == VPanelControl::thirdPartyControl)
        {
            auto* thirdParty = dynamic_cast<VDSP3rdPartyParameterID*> (parameter);
            periodic = thirdParty != nullptr && thirdParty->VgetPeriodicRead();
        }
        else if (control->VgetControlKind() == VPanelControl::genericProtocolControl)
        {
            auto* generic = dynamic_cast<VDSPGenericParameterID*> (parameter);
            periodic = generic != nullptr && generic->VisPeriodicRead();
        }
        if (periodic)
            control->VstartValueRead();
    }
}

void VProjectContainer::VcollectDSPModuleEntries (juce::Array<VDSP3rdPartyControlConfigEntry*>& entries)
{
    // The entries are numbered from 1 in the order met, over all devices.
    int32_t counter = 0;
    // The counter is handed on from device to device and not reset: if the first device adds three
    // entries, the next device's first entry is number 4.
    for (auto* device : VgetDSPDevices())
        if (auto* dsp = dynamic_cast<VDSPBaseDevice*> (device))
            dsp->VcollectModule3rdPartyConfigs (entries, counter);
}
