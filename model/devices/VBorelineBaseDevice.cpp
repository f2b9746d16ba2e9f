/*
 * Implements a device in the design that takes its model data, channel counts and capabilities
 * from a device definition and can be tied to a physical unit. Nearly every query looks the
 * definition up afresh and has its own answer for when there is none. Loading restores the mapping
 * attributes first and attaches the physical unit afterwards, while later changes of mapping or
 * address mark the design as modified. The Dante methods pair the device's network audio points
 * with the attached unit's channels and leave the work to `VDanteChannelSync`.
 */
#include "model/devices/VBorelineBaseDevice.h"

#include "compiler/VSchematicContainer.h"
#include "core/VLog.h"
#include "model/definitions/VBorelineDeviceDefinition.h"
#include "model/devices/VDanteChannelSync.h"
#include "model/devices/VDeviceDrawing.h"
#include "model/devices/VPhysicalDeviceFace.h"
#include "model/object/VBOMData.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/system/VSystemIO.h"
#include "texts/VTextTables.h"

namespace
{
constexpr int borelineManufacturerRow = 20;
constexpr int borelineModelRow = 42;
constexpr int32_t schematicEditorType = 220001;

// Calls the given getter on the definition, or gives 0 when there is none. The cast keeps the low
// 16 bits of whatever the getter returns.
template <typename Getter>
uint16_t borelineFigure (const VBorelineDeviceDefinition* definition, Getter getter)
{
    return definition != nullptr ? (uint16_t) (definition->*getter)() : uint16_t {};
}
} // namespace

VBorelineBaseDevice::VBorelineBaseDevice (VPhysicalDeviceFace* physicalDevice)
    : VBaseDevice (physicalDevice)
{
    VsetSize (defaultWidth, defaultHeight);
}

VBorelineBaseDevice::~VBorelineBaseDevice() = default;

juce::String VBorelineBaseDevice::VgetCompileListName() const
{
    return VgetName();
}

// Reads the state from the unit passed in, not from the attached one, and reports success whatever
// the state is.
bool VBorelineBaseDevice::VreadFirmwareRunState (const VPhysicalDeviceFace& unit, int32_t& runState) const
{
    runState = unit.VgetDeviceRunState();
    return true;
}

// Null both when the device has no definition and when its definition is of another kind, so every
// caller has to test the result.
const VBorelineDeviceDefinition* VBorelineBaseDevice::VgetBorelineDefinition() const
{
    return dynamic_cast<const VBorelineDeviceDefinition*> (VgetDefinition());
}

//==============================================================================
void VBorelineBaseDevice::VobjectInitialize()
{
    VModuleConnectivityComponent::VobjectInitialize();
    VsetElementNames (VIOElementNames::VgetDeviceNames());
    // The flags are read back after the base initialisation, so the bits it set are kept and only
    // bit 0 is added.
    VsetFlags (VgetFlags() | 1u);
}

void VBorelineBaseDevice::VobjectClone (VBaseObject* target, bool deep)
{
    // The base does all the copying; this class adds no fields to it. The cast below merely
    // detects a target of another class, which is logged because the method has no result to
    // report it with.
    VModuleConnectivityComponent::VobjectClone (target, deep);
    if (dynamic_cast<VBorelineBaseDevice*> (target) == nullptr)
        VUtility::VlogMessage (1, "VBorelineBaseDevice::VobjectClone: Invalid object type!");
}

bool VBorelineBaseDevice::VloadXML (const juce::XmlElement& element)
{
    if (! VModuleConnectivityComponent::VloadXML (element))
        return false;
    // Attaching needs the mapped ID, so it waits until the base load has succeeded. Its result is
    // not used: a unit that cannot be attached does not make the load fail.
    if (vhasBindableMappedID())
        VattachPhysicalDevice (VgetMappedDeviceID());
    return true;
}

bool VBorelineBaseDevice::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VModuleConnectivityComponent::VloadXMLAttribute (element))
        return false;
    // Must use the same form as `VsaveXMLAttribute`, or a saved mapping would not be read back as
    // it was written.
    vloadMappingAttributes (element, VMappingForm::signedID);
    // The address value follows the loaded text, without a modified mark.
    if (VhasDeviceAddressText())
        vstoreDeviceAddress (VgetDeviceAddress());
    return true;
}

bool VBorelineBaseDevice::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    // The mapping attributes follow the base's and are skipped when the base fails, so false can
    // mean a partly written element.
    return VModuleConnectivityComponent::VsaveXMLAttribute (stream, contextA, contextB)
        && vsaveMappingAttributes (stream, VMappingForm::signedID);
}

bool VBorelineBaseDevice::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VModuleConnectivityComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;

    // Starts from the device's own texts. Without a definition they are shown as they are and stay
    // editable.
    juce::String manufacturer = VComponent::VgetManufacturer(), model = VgetModel();
    bool editable = true;
    if (auto* definition = VgetBorelineDefinition())
    {
        // The manufacturer "Unknown" marks a generic definition, whose texts merely fill in for
        // empty ones: a device with the model "X1" keeps it. Under any other manufacturer the
        // definition's manufacturer and description replace the device's own texts, and both rows
        // are locked.
        editable = definition->VgetManufacturer() == "Unknown";
        if (! editable || manufacturer.isEmpty())
            manufacturer = definition->VgetManufacturer();
        if (! editable || model.isEmpty())
            model = definition->VgetDescription();
    }
    table.VsetPropertyValue (borelineManufacturerRow, ! editable, manufacturer);
    table.VsetPropertyValue (borelineModelRow, ! editable, model);
    return true;
}

bool VBorelineBaseDevice::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin,
                                                  juce::Point<int> secondPoint, int* handleCounter, uint32_t)
{
    int32_t localCounter = 0;
    // The base drawing and the device image count on through the same variable, so the image
    // continues where the base stopped and the caller sees the final number. A caller without a
    // counter gets a local one starting at 0.
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    // The caller's colour is ignored and the base is given 0xFF000000 instead. The image is drawn
    // only when the base drawing succeeded.
    return VModuleConnectivityComponent::VgenerateDXFWithColour (stream, origin, secondPoint, &counter, 0xFF000000u)
        && VDeviceDrawing::VdrawDeviceImage (stream, counter, VgetDeviceImageName(), *this, origin);
}

void VBorelineBaseDevice::VfillBOMList (VBOMData* entry, bool create, bool& added, juce::OwnedArray<VBOMData>& list,
                                        bool counterChoice, int32_t& counterA, int32_t& counterB)
{
    if (entry == nullptr)
    {
        VUtility::VlogMessage (1, "VBorelineBaseDevice::VfillBOMList: null bomData");
        return;
    }
    const auto& modelOverride = VgetModel();
    const auto& manufacturerOverride = VComponent::VgetManufacturer();
    if (auto* definition = VgetBorelineDefinition())
    {
        // Any non-empty text of the device wins over the definition, whatever manufacturer the
        // definition names. The model falls back to the definition's description, not to its name.
        entry->model = modelOverride.isNotEmpty() ? modelOverride : definition->VgetDescription();
        entry->manufacturer = manufacturerOverride.isNotEmpty() ? manufacturerOverride : definition->VgetManufacturer();
    }
    else
    {
        entry->model = modelOverride;
        entry->manufacturer = manufacturerOverride;
    }
    // Comes last, so that the base works with an entry whose model and manufacturer are already
    // filled in.
    VModuleConnectivityComponent::VfillBOMList (entry, create, added, list, counterChoice, counterA, counterB);
}

bool VBorelineBaseDevice::VsetModifiedWithChildren (bool flag)
{
    VModuleConnectivityComponent::VsetModifiedWithChildren (flag);
    // Passes the flag on to the children after the device itself has been handled. The result is
    // true in every case.
    VforwardToChildren (flag);
    return true;
}

bool VBorelineBaseDevice::VvalidateIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                                  const juce::String& newLabel, juce::String& refusal)
{
    // The Dante check comes first, and its refusal is final: the base check then does not run.
    if (VDanteChannelSync::VrefuseDanteOutputLabel (*this, origin, newLabel, refusal))
        return false;
    return VModuleConnectivityComponent::VvalidateIOLabelChange (propagate, origin, point, newLabel, refusal);
}

// Accepts the change without acting on it and does not call the base. Refusing a label is the task
// of `VvalidateIOLabelChange`.
bool VBorelineBaseDevice::VapplyIOLabelChange (bool, VComponent*, VComponent*, const juce::String&, int32_t)
{
    return true;
}

// Like `VapplyIOLabelChange`, reports success without doing anything.
bool VBorelineBaseDevice::VpublishIOLabelChange (bool, VComponent*, VComponent*, const juce::String&)
{
    return true;
}

int32_t VBorelineBaseDevice::VgetOwnerDeviceID()
{
    return VgetObjectID();
}

//==============================================================================
bool VBorelineBaseDevice::VcreateObjectEditor (VBaseObject* editorParent, int& editorKind,
                                               juce::Array<VBaseObject*>& editors)
{
    // Reset before anything can fail, so the caller finds 0 on every path.
    editorKind = 0;
    // Only the first child is considered. The cast gives null for a missing child as well as for
    // one of another class, and both end in the log message below.
    if (auto* schematic = dynamic_cast<VSchematicContainer*> (VgetChild (0)))
    {
        auto* editor = VBaseObject::VcreateObject (schematicEditorType, editorParent, schematic);
        // When no editor could be created the list is left unchanged, so it never receives a null
        // entry from here.
        if (editor == nullptr)
            return false;
        editors.add (editor);
        return true;
    }
    VUtility::VlogMessage (1, "VBorelineBaseDevice::VcreateObjectEditor: Not able to obtain child for device");
    return false;
}

VBaseObject* VBorelineBaseDevice::VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child)
{
    bool own = false;
    // Confirms that the component is a direct child, at whatever position, before an editor is
    // made for it. The loop stops at the first match.
    for (int i = 0; i < VgetChildCount() && ! own; ++i)
        own = VgetChild (i) == child;
    if (! own)
    {
        VUtility::VlogMessage (1, "VBorelineBaseDevice->VcreateObjectEditorForChild: Child not found!");
        return nullptr;
    }
    // Being a child is not enough: only a schematic container gets an editor, and any other child
    // is logged and answered with null.
    if (auto* schematic = dynamic_cast<VSchematicContainer*> (child))
        return VBaseObject::VcreateObject (schematicEditorType, editorParent, schematic);
    VUtility::VlogMessage (1, "VBorelineBaseDevice::VcreateObjectEditorForChild: Not able to obtain child for device");
    return nullptr;
}

uint16_t VBorelineBaseDevice::VgetDeviceObjectID()
{
    return VgetObjectID();
}

// Gives the definition's name, whereas the property table and the parts list show its description
// as the model.
juce::String VBorelineBaseDevice::VgetModelName()
{
    if (auto* definition = VgetBorelineDefinition())
        return definition->VgetName();
    return VBaseDevice::VgetModelName();
}

juce::String VBorelineBaseDevice::VgetPhysicalModel()
{
    auto* definition = VgetBorelineDefinition();
    return definition != nullptr ? definition->VgetPhysicalModel() : juce::String();
}

juce::String VBorelineBaseDevice::VgetProcessorName()
{
    auto* definition = VgetBorelineDefinition();
    return definition != nullptr ? definition->VgetProcessor() : juce::String();
}

bool VBorelineBaseDevice::VisFixedArchitecture()
{
    auto* definition = VgetBorelineDefinition();
    // Without a definition the architecture counts as fixed, while the export, import and map
    // queries below answer false in that case.
    return definition == nullptr || definition->VisFixedArchitecture();
}

bool VBorelineBaseDevice::VisDeviceAddressInUse (const juce::String& addressText, juce::String& message)
{
    // Compares the address texts exactly. `message` is written only when the address is in use; on
    // false it keeps what the caller had in it.
    if (addressText != VgetDeviceAddress())
        return false;
    message = VUtility::VgetMessageText (233) + addressText + VUtility::VgetMessageText (234) + VgetName()
            + VUtility::VgetMessageText (235);
    return true;
}

int32_t VBorelineBaseDevice::VgetNetworkViewGUIObjectID()
{
    // The definition's ID is returned as it is; the generic one stands in only when there is no
    // definition, and that is logged.
    if (auto* definition = VgetBorelineDefinition())
        return definition->VgetNetworkViewGUIID();
    VUtility::VlogMessage (2, "VBorelineBaseDevice::VgetNetworkViewGUIObjectID: Cannot obtain Network View Object ID! "
                              "Trying Generic Object");
    return genericNetworkViewGUIObjectID;
}

bool VBorelineBaseDevice::VattachPhysicalDevice (uint64_t deviceID)
{
    // The modified mark is set only when the base really attached the unit; a failed attempt
    // leaves the device unmarked.
    if (! VBaseDevice::VattachPhysicalDevice (deviceID))
        return false;
    VsetModified (true);
    return true;
}

bool VBorelineBaseDevice::VdetachPhysicalDevice()
{
    // The base's result is not looked at: the device is marked as modified and true is returned in
    // any case.
    VBaseDevice::VdetachPhysicalDevice();
    VsetModified (true);
    return true;
}

bool VBorelineBaseDevice::VsetDeviceAddress (const juce::String& addressText)
{
    // For changes made after loading. `VloadXMLAttribute` calls `vstoreDeviceAddress` instead, so
    // that opening a design does not mark it.
    VBaseDevice::VsetDeviceAddress (addressText);
    VsetModified (true);
    return true;
}

bool VBorelineBaseDevice::VclearDeviceAddress()
{
    // Marks the device as modified even if there was no address to clear.
    VBaseDevice::VclearDeviceAddress();
    VsetModified (true);
    return true;
}

bool VBorelineBaseDevice::VcanExportDesign()
{
    auto* definition = VgetBorelineDefinition();
    // Without a definition nothing is known about the device, so the capability is denied; the
    // next three queries follow the same rule.
    return definition != nullptr && definition->VcanExportDesign();
}

bool VBorelineBaseDevice::VcanImportDesign()
{
    auto* definition = VgetBorelineDefinition();
    return definition != nullptr && definition->VcanImportDesign();
}

bool VBorelineBaseDevice::VhasConfigMap()
{
    auto* definition = VgetBorelineDefinition();
    return definition != nullptr && definition->VhasConfMap();
}

bool VBorelineBaseDevice::VhasControlMap()
{
    auto* definition = VgetBorelineDefinition();
    return definition != nullptr && definition->VhasCtlMap();
}

int32_t VBorelineBaseDevice::VgetDSPType()
{
    auto* definition = VgetBorelineDefinition();
    return definition != nullptr ? definition->VgetDSPType() : 0;
}

int32_t VBorelineBaseDevice::VgetDeviceIOCount (int32_t pointType, int32_t direction)
{
    auto* definition = VgetBorelineDefinition();
    // Direction 0 counts inputs and 1 outputs. Type 2 with direction 1, for example, gives
    // `VgetNumNetOut`. Other directions or types, and a device without a definition, leave the
    // switch or skip it and get the base's answer.
    if (definition != nullptr && (direction == 0 || direction == 1))
    {
        const bool in = direction == 0;
        switch (pointType)
        {
            case 4: return in ? definition->VgetNumIn() : definition->VgetNumOut();
            case 2: return in ? definition->VgetNumNetIn() : definition->VgetNumNetOut();
            case 5: return in ? definition->VgetNumLogicIn() : definition->VgetNumLogicOut();
            default: break;
        }
    }
    return VBaseDevice::VgetDeviceIOCount (pointType, direction);
}

// In this group 0 has two meanings: the device has no definition, or the definition itself gives
// 0.
uint16_t VBorelineBaseDevice::VgetMaxAudioIO()          { return borelineFigure (VgetBorelineDefinition(), &VBorelineDeviceDefinition::VgetMaxAudioIO); }
uint16_t VBorelineBaseDevice::VgetMaxNetworkIO()        { return borelineFigure (VgetBorelineDefinition(), &VBorelineDeviceDefinition::VgetMaxNetworkIO); }
uint16_t VBorelineBaseDevice::VgetMaxLogicIO()          { return borelineFigure (VgetBorelineDefinition(), &VBorelineDeviceDefinition::VgetMaxLogicIO); }
uint16_t VBorelineBaseDevice::VgetMaxReservedIO()       { return borelineFigure (VgetBorelineDefinition(), &VBorelineDeviceDefinition::VgetMaxReservedIO); }
uint16_t VBorelineBaseDevice::VgetMaxHardwareChannels() { return borelineFigure (VgetBorelineDefinition(), &VBorelineDeviceDefinition::VgetMaxHardwareChannels); }
uint16_t VBorelineBaseDevice::VgetHardwareModuleID()    { return borelineFigure (VgetBorelineDefinition(), &VBorelineDeviceDefinition::VgetHardwareModuleID); }
uint16_t VBorelineBaseDevice::VgetMaxCPUChannels()      { return borelineFigure (VgetBorelineDefinition(), &VBorelineDeviceDefinition::VgetMaxCPUChannels); }
uint16_t VBorelineBaseDevice::VgetCPUModuleID()         { return borelineFigure (VgetBorelineDefinition(), &VBorelineDeviceDefinition::VgetCPUModuleID); }
uint16_t VBorelineBaseDevice::VgetMaxSystemChannels()   { return borelineFigure (VgetBorelineDefinition(), &VBorelineDeviceDefinition::VgetMaxSystemChannels); }
uint16_t VBorelineBaseDevice::VgetSystemModuleID()      { return borelineFigure (VgetBorelineDefinition(), &VBorelineDeviceDefinition::VgetSystemModuleID); }

//==============================================================================
juce::Array<VSystemNetworkAudioIO*> VBorelineBaseDevice::vgetNetworkAudioPoints (bool inputs) const
{
    // The points are collected anew on each call, so the result follows changes to the device's
    // children.
    return VDanteChannelSync::VgetNetworkAudioPoints (*this, inputs);
}

bool VBorelineBaseDevice::VmuteDanteTransmitChannels (int32_t&, juce::String&)
{
    // The number of network outputs in the design is passed as the channel count. A device without
    // a Dante unit has nothing to mute, which counts as success, and neither argument is written.
    if (auto* device = vgetDanteDevice())
        VDanteChannelSync::VmuteTransmitChannels (*device, vgetNetworkAudioPoints (false).size(), true);
    return true;
}

bool VBorelineBaseDevice::VunmuteDanteTransmitChannels (int32_t&, juce::String&)
{
    // The counterpart of muting: the same channel count, with the last argument false.
    if (auto* device = vgetDanteDevice())
        VDanteChannelSync::VmuteTransmitChannels (*device, vgetNetworkAudioPoints (false).size(), false);
    return true;
}

bool VBorelineBaseDevice::VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>&, bool, bool skipDante,
                                                      juce::String&)
{
    // The user's choice to leave the Dante configuration alone holds here as on
    // every other device: no labels and no subscriptions are pushed.
    auto* device = vgetDanteDevice();
    // Skipping and having no Dante unit are both successes, so the caller can go on with its other
    // devices.
    if (skipDante || device == nullptr)
        return true;
    // Outputs go first and inputs second. Both lists have the same type, so the compiler would not
    // notice them being swapped.
    VDanteChannelSync::VpushChannels (*device, vgetNetworkAudioPoints (false), vgetNetworkAudioPoints (true));
    return true;
}

void VBorelineBaseDevice::VupdateDanteIONamesFromPhysicalDevice (int32_t& receiveChannels, int32_t& transmitChannels)
{
    auto* device = vgetDanteDevice();
    // The two counts are left as the caller set them when there is no Dante unit.
    if (device == nullptr)
    {
        VUtility::VlogMessage (2, "VBorelineBaseDevice::VupdateDanteIONamesFromPhysicalDevice: NON Dante device called. Ignored");
        return;
    }
    // The opposite direction to `VgenerateDeviceDesignFiles`: here the unit's names label the
    // design's points. Inputs take the receive names and outputs the transmit channels, each with
    // its own count passed by reference.
    VDanteChannelSync::VlabelInputsFromReceiveNames (*device, vgetNetworkAudioPoints (true), receiveChannels);
    VDanteChannelSync::VlabelOutputsFromTransmitChannels (*device, vgetNetworkAudioPoints (false), transmitChannels);
}
