/*
 * Keeps a DSP device's schematic, its embedded control device, its CAN controller and its links to
 * other control devices consistent while the device is created, cloned, loaded, saved, imported
 * and exported. The schematic lives in the child list, while the two controllers are held in
 * members of their own, so several methods repeat by hand for them what the base class does for
 * children. The sampling rate is kept in the first schematic, and the device reads and writes it
 * there. Card changes reach the schematic through small hooks, and the placing methods refit the
 * card modules whenever a schematic is created or imported. Links are stored as IDs and become
 * pointers once the siblings can be looked up in the parent.
 */
#include "model/devices/marwen/VMarwenDSPDevice.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VDSP3rdPartyControlList.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "core/VAlertHelpers.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VIOBoardDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/frame/VDSPSchematicSet.h"
#include "model/devices/frame/VDeviceProject.h"
#include "model/devices/marwen/VFirstLineDSPPhysicalFace.h"
#include "model/devices/marwen/VMarwenControlDevice.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/object/VCloneTarget.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "texts/VTextTables.h"

#include <utility>

namespace
{
const char* const dspElementName = "MARWEN_DSP_DEVICE";
// The enable caption also serves for reading an edit back: vswitchOption compares the entered text
// with it.
constexpr int enableCaption = 721, disableCaption = 269;
constexpr int siteManagerMessage = 286;
constexpr int schedulerQuestion = 282, controllerQuestion = 283;

// Labelled boxes under the device in a drawing.
constexpr int32_t dxfBoxWidth = 90, dxfBoxHeight = 15;
// The offsets differ by 17 and a box is 15 high, so two boxes stay 2 units apart.
constexpr int32_t dxfFirstBoxOffset = 29, dxfSecondBoxOffset = 46;
constexpr uint32_t dxfBoxColour = 0x808080, dxfBoxTextColour = 0x0A0A0A;

constexpr int32_t noCardModule = 9999999;

// Element names are matched without regard to case, so a child tagged in lower case is found as
// well.
bool dspIsTag (const juce::XmlElement& element, const char* tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

/** A setting outside 0 to 2 selects the names of setting 0. */
int32_t dspSettingIndex (int32_t setting)
{
    return setting >= 0 && setting <= 2 ? setting : 0;
}
} // namespace

VMarwenDSPDevice::VMarwenDSPDevice (VPhysicalDeviceFace* physicalDevice)
    : VMarwenDevice (physicalDevice),
      VSchematicSetDSPFace (*this, *this)
{
    // The elements MARWEN_CONTROL_DEVICE and CAN_CONTROLLER are not named here because VloadXML
    // picks them out itself and keeps the objects in members, outside the child list.
    vsetAcceptedChildElementNames ({ "SCHEMATIC" });
}

VMarwenDSPDevice::~VMarwenDSPDevice()
{
    // The owned objects go first, while this object is still a complete VMarwenDSPDevice. The
    // linked list holds plain pointers, one of which may be the control device just deleted, so
    // clearing it deletes nothing.
    controlDevice.reset();
    canController.reset();
    linkedDevices.clearQuick();
    linkedIDs.clearQuick();
}

// Gives null for an empty name, for an unknown one and for a definition that is not an I/O board,
// so callers need to test just the one pointer.
const VIOBoardDefinition* VMarwenDSPDevice::vgetBoard (const juce::String& name) const
{
    if (name.isEmpty())
        return nullptr;
    return dynamic_cast<const VIOBoardDefinition*> (VDefinitionLibraryManager::VgetInstance().VgetDefinition (name));
}

// Brings a point count into the board's range. With a board of 8 to 64 points, 4 becomes 8 and 100
// becomes 64. The comparison is unsigned, so a negative count turns into a very large one and
// comes out as the maximum.
int32_t VMarwenDSPDevice::vclampToBoard (int32_t count, const VIOBoardDefinition& board)
{
    const auto minimum = (uint32_t) board.VgetMinNumberOfPoints();
    const auto maximum = (uint32_t) board.VgetNumberOfPoints();
    auto value = (uint32_t) count;
    if (value < minimum)
        value = minimum;
    if (value > maximum)
        value = maximum;
    return (int32_t) value;
}

//==============================================================================
void VMarwenDSPDevice::VobjectInitialize()
{
    webOption = scheduleOption = controllerOption = false;
    // Stays set until VloadXMLAttribute has read its attributes, which tells a freshly made device
    // from a loaded one.
    newDevice = true;
    linkedIDs.clearQuick();
    linkedDevices.clearQuick();
    controlDevice.reset();
    canController.reset();
    VMarwenDevice::VobjectInitialize();
    // A model without CAN support keeps a null canController, and the code that uses the member
    // tests for that.
    if (VsupportsCAN())
        canController.reset (VBaseObject::VcreateObject (canControllerTypeID, this, nullptr));
}

// Copies the options and builds new controllers for the target, so that the two devices never
// share an owned object. The control device's child objects are passed on in VcloneChildrenTo,
// which needs the controllers made here.
void VMarwenDSPDevice::VobjectClone (VBaseObject* target, bool deep)
{
    VMarwenDevice::VobjectClone (target, deep);
    auto* other = VcheckCloneTarget (dynamic_cast<VMarwenDSPDevice*> (target), "VMarwenDSPDevice");
    if (other == nullptr)
        return;

    other->webOption = webOption;
    other->scheduleOption = scheduleOption;
    other->controllerOption = controllerOption;
    // The target's own controllers are dropped before anything is copied, so a source without a
    // control device leaves the target without one too.
    other->controlDevice.reset();
    other->canController.reset();

    if (controlDevice != nullptr)
    {
        // Creating by the source's type ID gives a copy of the same concrete class, which the
        // clone call below then fills.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (controlDevice->VgetObjectTypeID(), other, nullptr));
        if (auto* copy = dynamic_cast<VMarwenControlDevice*> (object.get()))
        {
            // Ownership leaves the temporary once the cast has succeeded. An object of another
            // class stays with it and is deleted at the end of the block.
            object.release();
            controlDevice->VobjectClone (copy, true);
            other->controlDevice.reset (copy);
            // The copied contents come from a controller that belonged to the source device, so
            // the copy is given the target's object ID afterwards.
            copy->VupdateDSPParameterDevice (other->VgetObjectID(), 0);
        }
    }
    // Runs whether or not a controller was copied, because the entry must also disappear from a
    // target that has just lost its controller.
    other->VupdateOwnControlDeviceEntry();
    if (auto* project = other->vgetProject<VDeviceProject>())
        project->VresolveDSPDeviceReferences();

    // The source's CAN support decides here, and the new controller is created even if the source
    // has none to copy from.
    if (VsupportsCAN())
    {
        other->canController.reset (VBaseObject::VcreateObject (canControllerTypeID, other, nullptr));
        if (other->canController != nullptr && canController != nullptr)
            canController->VobjectClone (other->canController.get(), true);
    }
}

// Creates an object by type ID and hands it over only if it is a control device. Anything else is
// deleted here and the caller gets null, as it does when creation itself fails.
std::unique_ptr<VMarwenControlDevice> VMarwenDSPDevice::vcreateControlDevice (int32_t typeID)
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (typeID, this, nullptr));
    std::unique_ptr<VMarwenControlDevice> device (dynamic_cast<VMarwenControlDevice*> (object.get()));
    // For a moment both pointers own the same object, so the first must let go before the method
    // returns or the object would be deleted twice.
    if (device != nullptr)
        object.release();
    return device;
}

// Replaces and deletes the former controller, then gives the new one this device's ID. It leaves
// linkedIDs alone, so callers follow it with VupdateOwnControlDeviceEntry.
void VMarwenDSPDevice::vadoptControlDevice (std::unique_ptr<VMarwenControlDevice> device)
{
    controlDevice = std::move (device);
    if (controlDevice != nullptr)
        controlDevice->VupdateDSPParameterDevice (VgetObjectID(), 0);
}

// Loads the base part first, then the two controllers from their own elements. A controller that
// cannot be created or read makes the whole load fail.
bool VMarwenDSPDevice::VloadXML (const juce::XmlElement& element)
{
    if (! VMarwenDevice::VloadXML (element))
        return false;

    schematics.VrefreshThirdPartyControls();

    for (auto* child : element.getChildIterator())
    {
        // The first control device element wins, as the search ends once a controller is set. A
        // controller that is already present on entry ends it as well.
        if (controlDevice != nullptr)
            break;
        if (! dspIsTag (*child, "MARWEN_CONTROL_DEVICE"))
            continue;
        // An element naming a device of another class is refused rather than used
        // as this device's controller; the whole device load then fails.
        auto device = vcreateControlDevice (VXmlAttribute::VreadInt (*child, "DEF_ID", VBaseObject::noObjectType));
        if (device == nullptr)
        {
            VUtility::VlogMessage (1, "VMarwenDSPDevice::VloadXML: Error creating control device");
            return false;
        }
        if (! device->VloadXML (*child))
        {
            VUtility::VlogMessage (1, "VMarwenDSPDevice::VloadXML: Error loading control device");
            return false;
        }
        // Adoption waits until the XML has loaded, so a failure above deletes the half-read object
        // and leaves controlDevice empty.
        vadoptControlDevice (std::move (device));
    }
    // Saving leaves the own entry out of QUENBY_ID, so it is restored here from whether a
    // controller exists.
    VupdateOwnControlDeviceEntry();

    // The controller made by VobjectInitialize is dropped before the search. A CAN device whose
    // element has no CAN_CONTROLLER therefore ends up without one, which VsaveXML allows for.
    canController.reset();
    if (! VsupportsCAN())
        return true;
    for (auto* child : element.getChildIterator())
    {
        if (! dspIsTag (*child, "CAN_CONTROLLER"))
            continue;
        // Each further CAN_CONTROLLER element replaces the one before, so the last one stays.
        canController.reset (VBaseObject::VcreateObject (canControllerTypeID, this, nullptr));
        if (canController == nullptr || ! canController->VloadXML (*child))
        {
            VUtility::VlogMessage (1, "VMarwenDSPDevice::VloadXML: Error loading CAN controller");
            // Without this reset a partly loaded controller would remain in the device after the
            // failed load.
            canController.reset();
            return false;
        }
    }
    return true;
}

bool VMarwenDSPDevice::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VMarwenDevice::VloadXMLAttribute (element))
        return false;

    // The comparison is exact and case-sensitive: a missing attribute or any text other than TRUE
    // means off. This fits the saving side, which writes nothing for an option that is off.
    webOption = element.getStringAttribute ("WEB_OPTION") == "TRUE";
    scheduleOption = element.getStringAttribute ("SCHEDULE_OPTION") == "TRUE";
    controllerOption = element.getStringAttribute ("CONTROLLER_OPTION") == "TRUE";

    linkedIDs.clearQuick();
    juce::StringArray tokens;
    tokens.addTokens (element.getStringAttribute ("QUENBY_ID"), " \t\r\n", "");
    // Two separators in a row produce an empty token, which would otherwise be parsed as an ID.
    // With it gone, "12  7" yields just 12 and 7.
    tokens.removeEmptyStrings();
    for (const auto& token : tokens)
        linkedIDs.add ((uint16_t) VXmlAttribute::VparseUInt64 (token));

    newDevice = false;
    return true;
}

// Writes the base part, the control device and the CAN controller between one pair of tags. The
// first failed write ends the method with false, and what was written before it stays in the
// stream.
bool VMarwenDSPDevice::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The start tag goes out without its closing bracket, so that attributes can still be added to
    // it.
    if (! VUtility::VwriteToStream (stream, juce::String ("\n<") + dspElementName)
        || ! VMarwenDevice::VsaveXML (stream, mode, contextA, contextB))
        return false;
    if (controlDevice != nullptr && ! controlDevice->VsaveXML (stream, mode, contextA, contextB))
        return false;
    if (VsupportsCAN() && canController != nullptr && ! canController->VsaveXML (stream, mode, contextA, contextB))
        return false;
    return VUtility::VwriteToStream (stream, juce::String ("\n</") + dspElementName + ">");
}

bool VMarwenDSPDevice::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VMarwenDevice::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    // Each option is written only when on.
    const std::pair<bool, const char*> options[] = { { webOption, "WEB_OPTION" },
                                                     { scheduleOption, "SCHEDULE_OPTION" },
                                                     { controllerOption, "CONTROLLER_OPTION" } };
    for (const auto& [on, name] : options)
        if (on && ! VXmlAttribute::Vwrite (stream, name, "TRUE"))
            return false;

    // The own entry is skipped because it stands for the embedded controller, which is saved as an
    // element of its own. A list of the own ID, 12 and 7 is written as "12 7", and a list holding
    // just the own ID writes no attribute.
    juce::StringArray ids;
    for (auto id : linkedIDs)
        if (id != ownControlDeviceID)
            ids.add (juce::String (id));
    return ids.isEmpty() || VXmlAttribute::Vwrite (stream, "QUENBY_ID", ids.joinIntoString (" "));
}

//==============================================================================
bool VMarwenDSPDevice::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VMarwenDevice::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    // One read-only state serves both option rows, and a row is filled in only if the device
    // supports that role.
    const bool readOnly = VisReadOnlyRow (allowEdit, allowEdit2);
    auto caption = [] (bool on) { return VUtility::VgetCaptionText (on ? enableCaption : disableCaption); };
    if (VsupportsScheduler())
        table.VsetPropertyValue (scheduleOptionRow, readOnly, caption (scheduleOption));
    if (VsupportsController())
        table.VsetPropertyValue (controllerOptionRow, readOnly, caption (controllerOption));
    return true;
}

// The base class is asked first, and the option rows are looked at only when it has not dealt with
// the property. False means that nothing was changed here.
bool VMarwenDSPDevice::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (VMarwenDevice::VupdateObjectProperty (propertyNumber, value))
        return true;
    if (propertyNumber == scheduleOptionRow)
        return vswitchOption (VDeviceProject::schedulerOption, value);
    if (propertyNumber == controllerOptionRow)
        return vswitchOption (VDeviceProject::controllerOption, value);
    return false;
}

// Switches the scheduler or controller role, which one device per project is meant to hold. It
// returns false without touching anything if the value is unchanged, there is no project, a site
// manager stands in the way or the user declines.
bool VMarwenDSPDevice::vswitchOption (int kind, const juce::var& value)
{
    const bool scheduler = kind == VDeviceProject::schedulerOption;
    // Any text other than the enable caption counts as switching off.
    const bool on = VUtility::VisCaptionText (value.toString(), enableCaption);
    // Leaving early for an unchanged value avoids a needless question and keeps the device from
    // being marked as modified.
    if (on == (scheduler ? scheduleOption : controllerOption))
        return false;
    auto* project = vgetProject<VDeviceProject>();
    if (project == nullptr)
        return false;

    if (on)
    {
        // The message box is purely informative here: whichever button is pressed, the option
        // stays off.
        if (scheduler && project->VhasSchedulerSiteManager())
        {
            VUtility::VshowWarningOkCancel (VUtility::VgetMessageText (siteManagerMessage));
            return false;
        }
        // This device's own option is still off at this point, so a device found with the option
        // is another one. The user is asked before the role is taken away from it.
        if (project->VhasDSPDeviceWithOption (kind)
            && ! VUtility::VaskYesNo (VUtility::VgetMessageText (scheduler ? schedulerQuestion : controllerQuestion)))
            return false;
    }
    // The project-wide clearing has to come before the assignment below, since it could otherwise
    // switch off the option just set. It also runs when the option is being switched off.
    project->VclearDSPDeviceOption (kind);
    (scheduler ? scheduleOption : controllerOption) = on;
    VsetModified (true);
    return true;
}

uint32_t VMarwenDSPDevice::VgetCapabilities() const noexcept
{
    using namespace VDeviceCapability;
    return lineProtocol | firstLineProtocol | firstLineDSP | danteInterface;
}

// A device without a definition offers neither role, as the null test comes before the question to
// the definition.
bool VMarwenDSPDevice::VoffersScheduleOption() const
{
    const auto* definition = VgetMarwenDefinition();
    return definition != nullptr && definition->VhasScheduler();
}

bool VMarwenDSPDevice::VoffersControllerOption() const
{
    const auto* definition = VgetMarwenDefinition();
    return definition != nullptr && definition->VisController();
}

// Sets the flag directly, with no question and without clearing the role on other devices. Keeping
// the role unique is up to the caller, whereas vswitchOption sees to it itself.
void VMarwenDSPDevice::VsetScheduleOption (bool on)
{
    scheduleOption = on;
    VsetModified (true);
}

void VMarwenDSPDevice::VsetControllerOption (bool on)
{
    controllerOption = on;
    VsetModified (true);
}

bool VMarwenDSPDevice::VisScheduleConfigChanged (const juce::String& configHash) const
{
    return visRoleConfigChanged (true, configHash);
}

bool VMarwenDSPDevice::VisControllerConfigChanged (const juce::String& configHash) const
{
    return visRoleConfigChanged (false, configHash);
}

// Compares a role in the design with what the bound unit reports. An unmapped device, a missing
// unit or a unit without digests counts as unchanged, because there is nothing to compare with.
bool VMarwenDSPDevice::visRoleConfigChanged (bool scheduler, const juce::String& configHash) const
{
    auto* unit = VgetBoundPhysicalDevice();
    bool unitScheduler = false, unitController = false;
    juce::String schedulerHash, controllerHash;
    // Only a first-line DSP unit reports its roles.
    if (VgetMappedDeviceID() == 0 || unit == nullptr
        || ! unit->VgetProjectRoleDigests (unitScheduler, schedulerHash, unitController, controllerHash))
        return false;

    const bool runs = scheduler ? unitScheduler : unitController;
    const bool wanted = scheduler ? scheduleOption : controllerOption;
    // A difference in the role itself is enough, whatever the hashes say: a unit still running a
    // scheduler that the design has dropped counts as changed.
    if (runs != wanted)
        return true;
    // Both sides agree about the role here. If neither has it the hash is ignored; if both do, a
    // unit hash of "A" against a design hash of "B" means changed.
    return wanted && configHash != (scheduler ? schedulerHash : controllerHash);
}

//==============================================================================
bool VMarwenDSPDevice::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin,
                                               juce::Point<int> secondPoint, int* handleCounter, uint32_t)
{
    // Stands in when the caller passes no counter, so that handles still advance from one entity
    // to the next within this call.
    int32_t localCounter = 0;
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    if (! VMarwenDevice::VgenerateDXFWithColour (stream, origin, secondPoint, &counter, VUtility::noColour))
        return false;

    // The controller comes before the scheduler. The position follows from the index in this list,
    // so a scheduler on its own takes the first place and leaves no gap.
    juce::StringArray boxes;
    if (VsupportsController() && controllerOption)
        boxes.add ("Project Controller");
    if (VsupportsScheduler() && scheduleOption)
        boxes.add ("Project Scheduler");

    // Centres the box on the device. With origin 100, device x 20 and width 190, the box starts at
    // 100 + 20 + (190 - 90) / 2 = 170.
    const int32_t x = origin.x + VgetX() + (VgetWidth() - dxfBoxWidth) / 2;
    // The device's y and height are subtracted because y grows upwards in DXF. With origin 1000,
    // height 200 and y 100 this gives 700, which puts the boxes at 729 and 746.
    const int32_t top = origin.y - VgetHeight() - VgetY();
    for (int i = 0; i < boxes.size(); ++i)
    {
        const int32_t y = top + (i == 0 ? dxfFirstBoxOffset : dxfSecondBoxOffset);
        if (! VUtility::VwriteDXFRoundedRectangleHatch (stream, counter, x, y, dxfBoxWidth, dxfBoxHeight, 2, dxfBoxColour)
            || ! VUtility::VwriteDXFText (stream, counter, boxes[i], dxfBoxWidth, dxfBoxHeight, 5.0f, 5,
                                         dxfBoxTextColour, x, y))
            return false;
    }
    return true;
}

// The control device is not in the child list, so the flag is handed to it separately. The result
// is true whatever the base class returns.
bool VMarwenDSPDevice::VsetModifiedWithChildren (bool flag)
{
    VMarwenDevice::VsetModifiedWithChildren (flag);
    if (controlDevice != nullptr)
        controlDevice->VsetModifiedWithChildren (flag);
    return true;
}

// Returns a pointer to a member function, not a label: the caller still has to invoke it on a
// schematic.
VMarwenDSPDevice::VSchematicPointLabelSetter VMarwenDSPDevice::vgetSchematicLabelSetter() const
{
    return &VSchematicContainer::VsetPhysicalIOCardModulePointLabel;
}

//==============================================================================
int32_t VMarwenDSPDevice::VgetSamplingRate()
{
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* schematic = dynamic_cast<VSchematicContainer*> (VgetChild (i)))
            return schematic->VgetSamplingRateIndex();
    return 0;
}

// Changes the first schematic only, matching what VgetSamplingRate reads. Without a schematic the
// value is dropped and nothing records it.
void VMarwenDSPDevice::VsetSamplingRate (int32_t rate)
{
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* schematic = dynamic_cast<VSchematicContainer*> (VgetChild (i)))
        {
            schematic->VsetSamplingRateIndex (rate);
            return;
        }
}

// Passes a changed option card on to the schematic. Before a schematic exists the change has no
// effect here, which is why vcreateDefaultSchematic fits the option cards again later.
void VMarwenDSPDevice::VoptionCardChanged (int32_t slotNumber, int32_t cardModuleID, int32_t numberOfPoints)
{
    if (auto* schematic = VgetSchematic())
        schematic->VreplaceCardModuleToSchematic (cardModuleID, slotNumber, numberOfPoints);
}

// A model with a fixed architecture keeps the network modules its schematic came with, so the
// change is ignored there. The two hooks below follow the same rule with other slots.
void VMarwenDSPDevice::VdanteOptionCardChanged (int32_t cardModuleID, int32_t numberOfPoints)
{
    auto* definition = VgetMarwenDefinition();
    if (auto* schematic = VgetSchematic(); schematic != nullptr && definition != nullptr && ! definition->VisFixedArchitecture())
        schematic->VreplaceNetworkCardModuleToSchematic (cardModuleID, danteCardSlot, numberOfPoints);
}

void VMarwenDSPDevice::VnetworkLogicCardChanged (int32_t cardModuleID, int32_t numberOfPoints)
{
    auto* definition = VgetMarwenDefinition();
    if (auto* schematic = VgetSchematic(); schematic != nullptr && definition != nullptr && ! definition->VisFixedArchitecture())
        schematic->VreplaceNetworkCardModuleToSchematic (cardModuleID, networkLogicCardSlot, numberOfPoints);
}

// The control card belongs to the voltage slot, the same pairing that the card table in
// vplaceFixedCardModules uses.
void VMarwenDSPDevice::VnetworkControlCardChanged (int32_t cardModuleID, int32_t numberOfPoints)
{
    auto* definition = VgetMarwenDefinition();
    if (auto* schematic = VgetSchematic(); schematic != nullptr && definition != nullptr && ! definition->VisFixedArchitecture())
        schematic->VreplaceNetworkCardModuleToSchematic (cardModuleID, networkVoltageCardSlot, numberOfPoints);
}

// Once the base class has placed the card's points, the schematics must take over the changed
// definition, either at once or, during a full rebuild, in one go at its end.
bool VMarwenDSPDevice::VconstructCardIOPoints (VDeviceIOCard* card, int32_t pointLimit, int32_t slotNumber, int typeSlot,
                                               int pointType, int kind, PointList& oldList, PointList& newList,
                                               int& oldPosition, int& newCount)
{
    if (! VMarwenDevice::VconstructCardIOPoints (card, pointLimit, slotNumber, typeSlot, pointType, kind, oldList,
                                                 newList, oldPosition, newCount))
        return false;
    if (rebuildingCardPoints)
        schematicRefreshPending = true;
    else
        VapplyDefinitionToSchematics();
    return true;
}

bool VMarwenDSPDevice::VreConstructIOPointsFromDefinition()
{
    // A rebuild places every card for each of the twelve point types and three kinds,
    // and the refresh reads only the definition, yet walks every module of every
    // schematic: done after each placement it made loading a large design slow.
    bool built = false;
    {
        // The setter puts the former value back when the inner block ends, also if an exception
        // leaves it. Placements made after that refresh the schematics at once again.
        const juce::ScopedValueSetter<bool> deferring (rebuildingCardPoints, true);
        built = VMarwenDevice::VreConstructIOPointsFromDefinition();
    }
    // One refresh stands for all placements of the rebuild. It depends on whether any card was
    // placed and not on the rebuild's result, so a rebuild that fails halfway still brings the
    // schematics up to date.
    if (schematicRefreshPending)
    {
        schematicRefreshPending = false;
        VapplyDefinitionToSchematics();
    }
    return built;
}

//==============================================================================
void VMarwenDSPDevice::VapplyDefinitionToSchematics()
{
    vapplyDefinitionToSchematicChildren (false);
}

// Fits the modules that do not depend on the option slots. When not importing, stored point counts
// are clamped to the board and written back; an import uses them as they are. The networkCards
// flag governs the logic and voltage cards and the preset trigger, but not the Dante card.
void VMarwenDSPDevice::vplaceFixedCardModules (VSchematicContainer& schematic, bool importing, bool networkCards)
{
    auto* definition = VgetMarwenDefinition();
    if (definition == nullptr)
        return;
    const bool fixedArchitecture = definition->VisFixedArchitecture();

    // Dante card.
    if (definition->VisDanteOptionAvailable())
    {
        // Where the Dante card is selectable, it is placed here for an import only, with the
        // device's stored point count.
        if (importing && ! fixedArchitecture)
            if (auto* board = vgetBoard (VgetDanteOptionName()))
                schematic.VreplaceNetworkCardModuleToSchematic (board->VgetCardModuleID(), danteCardSlot,
                                                                VgetDantePointCount());
    }
    else if (auto* board = vgetBoard (definition->VgetDanteDefaultCard (dspSettingIndex (VgetSamplingRate()))))
    {
        // For the default Dante card an import takes the board's full point count, while otherwise
        // the stored count is clamped and kept.
        int32_t count = board->VgetNumberOfPoints();
        if (! importing)
        {
            count = vclampToBoard (VgetDantePointCount(), *board);
            // The count is stored for a fixed architecture as well; only the module replacement
            // below is left out there.
            VsetStoredDantePointCount (count);
        }
        if (! fixedArchitecture)
            schematic.VreplaceNetworkCardModuleToSchematic (board->VgetCardModuleID(), danteCardSlot, count);
    }

    // Network cards.
    if (networkCards && ! fixedArchitecture && definition->VisNetworkGPIOAvailable())
    {
        // The logic card, then the voltage card: the board, the stored point count
        // (clamped to the board and stored again unless importing) and the slot.
        struct NetworkCard
        {
            const juce::String& boardName;
            int32_t (VMarwenDSPDevice::*storedCount)() const noexcept;
            void (VMarwenDSPDevice::*storeCount) (int32_t) noexcept;
            int32_t slot;
        };
        // The table pairs each board with its own getter, setter and slot, so one loop can treat
        // both cards alike. A new row has to keep these four together, or one card's count would
        // be stored for the other.
        const NetworkCard cards[] = {
            { definition->VgetNetworkLogicType(), &VMarwenDSPDevice::VgetNetworkLogicPointCount,
              &VMarwenDSPDevice::VsetStoredNetworkLogicPointCount, networkLogicCardSlot },
            { definition->VgetNetworkVoltageType(), &VMarwenDSPDevice::VgetNetworkControlPointCount,
              &VMarwenDSPDevice::VsetStoredNetworkControlPointCount, networkVoltageCardSlot },
        };
        for (const auto& card : cards)
            if (auto* board = vgetBoard (card.boardName))
            {
                int32_t count = (this->*card.storedCount)();
                if (! importing)
                {
                    // The clamped value goes both to the device and to the module, which keeps
                    // them equal. With a board of 4 to 16 points, a stored 0 becomes 4 in both
                    // places.
                    count = vclampToBoard (count, *board);
                    (this->*card.storeCount) (count);
                }
                schematic.VreplaceNetworkCardModuleToSchematic (board->VgetCardModuleID(), card.slot, count);
            }
    }

    // Preset trigger.
    if (networkCards && ! definition->VhasFixedModules() && definition->VhasPresetTrigger())
        schematic.VreplaceCardModuleToSchematic (presetTriggerModuleID, presetTriggerSlot, presetTriggerPoints);
}

// Slots count from 0 in the device but from 1 in the schematic, so the card in slot 0 goes to
// schematic slot 1. A slot without a card has no board and is passed over, and each module gets
// its board's full point count.
void VMarwenDSPDevice::vplaceOptionCardModules (VSchematicContainer& schematic)
{
    for (int slot = 0; slot < numOptionSlots; ++slot)
        if (auto* board = vgetBoard (VgetOptionCardName (slot)))
            schematic.VreplaceCardModuleToSchematic (board->VgetCardModuleID(), slot + 1, board->VgetNumberOfPoints());
}

bool VMarwenDSPDevice::VcreateDefaultChild()
{
    return vcreateDefaultSchematic ("VMarwenDSPDevice::VcreateDefaultChild: Error creating child schematic", true);
}

// Builds the first schematic from the template named by the definition. Any failure is logged with
// the caller's line and leaves the child list as it was, since the new object is still owned by
// the local pointer. The fullDevice flag adds the option cards, network cards and preset trigger.
bool VMarwenDSPDevice::vcreateDefaultSchematic (const char* failureLine, bool fullDevice)
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (schematicTypeID, this, nullptr));
    auto* schematic = dynamic_cast<VSchematicContainer*> (object.get());
    auto* definition = VgetMarwenDefinition();
    if (schematic == nullptr || definition == nullptr || definition->VgetChildTemplate().isEmpty()
        || ! schematic->VloadContainerXMLFromResource (definition->VgetChildTemplate()))
    {
        VUtility::VlogMessage (1, failureLine);
        return false;
    }
    // Ownership moves to the child list here, and the plain schematic pointer is used further on.
    // The definition is applied afterwards because that step works on the children.
    VaddChild (object.release());
    VapplyDefinitionToSchematics();
    // The cards the device starts with (its definition's fixed slot cards) were fitted
    // before it had a schematic, so their hooks found nothing to change.
    if (fullDevice)
        vplaceOptionCardModules (*schematic);
    vplaceFixedCardModules (*schematic, false, fullDevice);
    return true;
}

//==============================================================================
bool VMarwenDSPDevice::VcloneChildrenTo (VBaseContainer* target)
{
    const bool cloned = VMarwenDevice::VcloneChildrenTo (target);
    auto* other = dynamic_cast<VMarwenDSPDevice*> (target);
    // Both devices need a controller for this, so VobjectClone has to have run first to give the
    // target its copy.
    if (other != nullptr && controlDevice != nullptr && other->controlDevice != nullptr)
        controlDevice->VcloneChildrenTo (other->controlDevice.get());
    // The CAN controller's pages, which the clone of the controller itself leaves out.
    auto* canPages = dynamic_cast<VBaseContainer*> (canController.get());
    auto* otherCANPages = other != nullptr ? dynamic_cast<VBaseContainer*> (other->canController.get()) : nullptr;
    // Pages are copied only into an empty controller, so a target that already has pages does not
    // get them twice.
    if (canPages != nullptr && otherCANPages != nullptr && otherCANPages->VgetChildCount() == 0)
        canPages->VcloneChildrenTo (otherCANPages);
    return cloned;
}

bool VMarwenDSPDevice::VcreateObjectEditor (VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors)
{
    return vcreateSchematicEditor ("VMarwenDSPDevice", VgetSchematic(), schematicEditorTypeID, editorParent, editorKind, editors);
}

VBaseObject* VMarwenDSPDevice::VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child)
{
    return vcreateSchematicEditorForChild ("VMarwenDSPDevice", schematicEditorTypeID, editorParent, child);
}

//==============================================================================
namespace
{
/** Links (or unlinks) a control device in the holder's device and ID lists, then
    tells the holder's listeners and marks it modified; false, and nothing changed,
    for an object that is no control device or is already linked (not linked). */
bool changeControlLink (VMarwenDSPDevice& holder, VBaseObject* device, bool link, juce::Array<VBaseDevice*>& devices,
                        juce::Array<uint16_t>& ids)
{
    // A null device and an object of another class both end up as null here and are turned away by
    // the same test.
    auto* face = dynamic_cast<VBaseDevice*> (device);
    if (face == nullptr || ! face->VhasCapability (VDeviceCapability::controlDevice))
        return false;
    const auto id = device->VgetObjectID();
    // Here "linked" means that there is nothing to do. Linking is refused if either list knows the
    // device, while unlinking needs it in both. An ID that was loaded but not yet resolved to a
    // pointer can therefore be neither added again nor removed.
    const bool linked = link ? (devices.contains (face) || ids.contains (id))
                             : ! (devices.contains (face) && ids.contains (id));
    if (linked)
        return false;
    if (link)
    {
        devices.add (face);
        ids.add (id);
    }
    else
    {
        devices.removeFirstMatchingValue (face);
        ids.removeFirstMatchingValue (id);
    }
    holder.VsendChangeMessage();
    holder.VsetModified (true);
    return true;
}
} // namespace

bool VMarwenDSPDevice::VaddControlDevice (VBaseObject* device)
{
    return changeControlLink (*this, device, true, linkedDevices, linkedIDs);
}

bool VMarwenDSPDevice::VremoveControlDevice (VBaseObject* device)
{
    return changeControlLink (*this, device, false, linkedDevices, linkedIDs);
}

// Makes linkedIDs agree with whether an embedded controller exists, and can be called repeatedly
// without adding a second entry. It does not touch linkedDevices, which follows when the IDs are
// next resolved.
void VMarwenDSPDevice::VupdateOwnControlDeviceEntry()
{
    if (controlDevice != nullptr)
    {
        // The own entry goes to the front, ahead of the linked siblings.
        if (! linkedIDs.contains (ownControlDeviceID))
            linkedIDs.insert (0, ownControlDeviceID);
    }
    else
    {
        linkedIDs.removeFirstMatchingValue (ownControlDeviceID);
    }
}

// Rebuilds the pointer list from the IDs. The linked devices are looked up in the parent, so they
// must already be there; without a parent the old list stays as it is.
void VMarwenDSPDevice::VresolveLinkedControlDevices()
{
    auto* parent = dynamic_cast<VBaseContainer*> (VgetParent());
    if (parent == nullptr)
        return;
    linkedDevices.clearQuick();
    // Each ID gets exactly one entry, null if no device is found, so both lists have the same
    // length and order after this. Code that walks linkedDevices has to expect null.
    for (auto id : linkedIDs)
    {
        // The embedded controller is not a child of the parent, so its reserved ID is answered
        // from the member and not by a lookup.
        if (id == ownControlDeviceID)
            linkedDevices.add (controlDevice.get());
        else
            linkedDevices.add (dynamic_cast<VBaseDevice*> (parent->VgetChildByCompID (id)));
    }
}

//==============================================================================
bool VMarwenDSPDevice::VexportSchematic (const juce::File& file)
{
    auto* schematic = VgetSchematic();
    if (schematic == nullptr)
        return false;
    if (file.getFullPathName().isEmpty() || file.isDirectory())
    {
        VUtility::VlogMessage (1, "VMarwenDSPDevice::VexportSchematic: Error creating temp file");
        return false;
    }

    // The export works on a temporary copy because the card modules are removed from it below, and
    // the live schematic must keep its own.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (schematicTypeID, this, nullptr));
    auto* copy = dynamic_cast<VSchematicContainer*> (object.get());
    if (copy == nullptr)
    {
        VUtility::VlogMessage (1, "VMarwenDSPDevice::VexportSchematic: Error creating temp file");
        return false;
    }
    schematic->VcloneChildrenTo (copy);
    // The rate belongs to the schematic itself and not to its children, so it is carried over
    // separately.
    copy->VsetSamplingRateIndex (schematic->VgetSamplingRateIndex());
    // Card modules depend on the cards fitted in a device, so the file goes without them and
    // VimportSchematic places those of the receiving device.
    copy->VclearAllCardModulesFromSchematic();

    // The chain stops at the first failed write. The captured copy is a plain pointer that stays
    // valid because the local owner outlives the write call below.
    auto writer = [this, copy] (juce::OutputStream& stream)
    {
        const bool written = VUtility::VwriteXMLHeader (stream, designFileType) && copy->VsaveXML (stream, 1, nullptr, nullptr)
                          && (controlDevice == nullptr || controlDevice->VsaveXML (stream, 1, nullptr, nullptr))
                          && VUtility::VwriteXMLFooter (stream);
        if (! written)
            VUtility::VlogMessage (1, "VMarwenDSPDevice::VexportSchematic: Error writing schematic XML");
        return written;
    };
    // The control device's passwords travel with the design.
    const bool secret = controlDevice != nullptr && controlDevice->VhasPasswords();
    if (! VUtility::VwriteFileThroughTemp (file, writer, secret ? VUtility::VFileAccess::ownerOnly
                                                                : VUtility::VFileAccess::shared))
    {
        VUtility::VlogMessage (1, "VMarwenDSPDevice::VexportSchematic: Error copying temp file");
        return false;
    }
    return true;
}

bool VMarwenDSPDevice::VimportSchematic (const juce::File& file, juce::String& message)
{
    auto* definition = VgetMarwenDefinition();
    // The rate has to be read before the import, because it is stored in the schematic that the
    // import replaces.
    const int32_t setting = VgetSamplingRate();
    auto* loaded = VDSPSchematicSet::VimportAsOnlyChild (*this, this, schematicTypeID, definition != nullptr, 1, file, message);
    if (loaded == nullptr)
        return false;
    VapplyDefinitionToSchematics();
    VsynchronizeProjectPresets<VDeviceProject>();

    // Fits this device's own cards into the imported design, including those an exported file
    // leaves out. They come after the definition has been applied, as in vcreateDefaultSchematic.
    vplaceOptionCardModules (*loaded);
    vplaceFixedCardModules (*loaded, true, true);

    // The device's rate takes precedence over the file's. If the device stood at 2 and the file
    // says 1, the schematic is set to 2 and its resources are calculated again.
    if (loaded->VgetSamplingRateIndex() != setting)
    {
        loaded->VsetSamplingRateIndex (setting);
        VapplyCardMode (setting);
        // The usage is marked stale before the calculation so that figures from the file's rate
        // are not reused.
        loaded->VmarkUsageStale();
        uint32_t totalMIPS = 0;
        VSchematicContainer::MemoryBudgets totals {};
        loaded->vcalculateDesignResources (true, loaded->VgetAudioIOBufferCount(), loaded->VgetLogicIOBufferCount(),
                                           totalMIPS, totals);
        juce::String problem;
        // A design that does not suit the processor leads to a warning only, and the import
        // carries on.
        if (! loaded->VvalidateModulesForModel (definition->VgetProcessor(), problem))
            VUtility::VshowWarningOkCancel (problem);
    }

    // The old controller goes in any case. If the file holds no control device that can be loaded,
    // the device is left without one and the import still succeeds.
    controlDevice.reset();
    auto device = vcreateControlDevice (embeddedControlDeviceTypeID);
    if (device != nullptr && device->VloadMarwenControlDeviceXML (file))
        vadoptControlDevice (std::move (device));

    VupdateOwnControlDeviceEntry();
    // The controller is a new object or gone by now, so references that were resolved to the
    // former one have to be looked up again.
    if (auto* project = vgetProject<VDeviceProject>())
        project->VresolveDSPDeviceReferences();
    return true;
}

//==============================================================================
bool VMarwenDSPDevice::vrecallPresetOnUnit (VPhysicalDeviceFace* bound, int32_t presetIndex)
{
    auto* unit = dynamic_cast<VFirstLineDSPPhysicalFace*> (bound);
    return unit == nullptr || unit->VrecallPreset (presetIndex);
}

//==============================================================================
VBaseDevice* VMarwenDSPDevice::VgetHostedControlDevice() const
{
    return controlDevice.get();
}

//==============================================================================
VMarwenQDPIODevice::VMarwenQDPIODevice (VPhysicalDeviceFace* physicalDevice)
    : VMarwenDSPDevice (physicalDevice)
{
}

VMarwenQDPIODevice::~VMarwenQDPIODevice() = default;

// Passing false leaves out the option cards, the network cards and the preset trigger. The default
// Dante card is still handled, with its point count clamped and stored.
bool VMarwenQDPIODevice::VcreateDefaultChild()
{
    return vcreateDefaultSchematic ("VMarwenQDPIODevice::VcreateDefaultChild: Error creating child schematic", false);
}
