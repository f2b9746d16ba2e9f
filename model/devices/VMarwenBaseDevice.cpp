/*
 * Answers the base device's questions from a Marwen definition and card connectivity, and gives
 * neutral values when that definition is missing or of another class. The mapping attributes are
 * read with the XML attributes, and the physical device is bound once the connectivity load has
 * succeeded. From then on the bound unit supplies the run state, image, password state and address
 * text, while model, capability and channel figures still come from the definition. The Dante
 * methods gather the network audio points and leave the channel work to VDanteChannelSync.
 * Binding, unbinding and address changes set the modified mark.
 */
#include "model/devices/VMarwenBaseDevice.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/VDanteChannelSync.h"
#include "model/devices/VDeviceDrawing.h"
#include "model/devices/VPhysicalDeviceFace.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/system/VSystemIO.h"
#include "texts/VTextTables.h"
#include "export/dxf/VDXFDocumentWriter.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "export/dxf/VDXFExportState.h"

#include <vector>

namespace
{
// Row numbers in the property table that VfillObjectProperties writes after the base class has
// filled it, so they must agree with that table's rows.
constexpr int manufacturerRow = 20;
constexpr int modelRow = 42;
// Returned by VgetControlProtocolID when there is no definition. It differs from the 0 that the
// other numeric getters use, so callers comparing protocol numbers must expect it.
constexpr int noDefinitionProtocol = 9999999;
const char* const marwenDefaultImageName = "device_default_png";
// Compared exactly, including case, with the definition's manufacturer; a match is what lets the
// user's own manufacturer and model show in the property table.
const char* const marwenUnknownManufacturer = "Unknown";

constexpr uint32_t mappedTextColour = 0x5A5A5A;
constexpr uint32_t unmappedTextColour = 0xB85252;

// Go-online state codes of a device without DSP schematics.
constexpr int32_t stateReady = 0;
constexpr int32_t stateNotMapped = 3;

/** A processor or channel figure of the definition; 0 without one. */
template <typename Getter>
uint16_t definitionFigure (const VMarwenDeviceDefinition* definition, Getter getter)
{
    // The getter is a member pointer, so one helper serves all the figure methods. The result is
    // cut to 16 bits: a figure must lie within 0 to 65535 to come through unchanged, as 65537
    // would read 1.
    return definition != nullptr ? (uint16_t) (definition->*getter)() : uint16_t {};
}
} // namespace

VMarwenBaseDevice::VMarwenBaseDevice (VPhysicalDeviceFace* physicalDevice)
    : VBaseDevice (physicalDevice)
{
    // Gives a size to a device that is constructed but not yet initialised; VobjectInitialize has
    // to set it once more.
    VsetSize (defaultWidth, defaultHeight);
}

VMarwenBaseDevice::~VMarwenBaseDevice() = default;

juce::String VMarwenBaseDevice::VgetCompileListName() const
{
    return VgetName();
}

// A Dante unit is given state 2 without being asked for its own. VgetDeviceRunState works the
// other way round: it asks the unit first and uses 2 only for a negative answer.
bool VMarwenBaseDevice::VreadFirmwareRunState (const VPhysicalDeviceFace& unit, int32_t& runState) const
{
    runState = unit.VisDantePhysicalDevice() ? 2 : unit.VgetDeviceRunState();
    return true;
}

// The cast gives nullptr both for no definition and for one of another class, so callers need a
// single null check to cover the two cases.
const VMarwenDeviceDefinition* VMarwenBaseDevice::VgetMarwenDefinition() const
{
    return dynamic_cast<const VMarwenDeviceDefinition*> (VgetDefinition());
}

//==============================================================================
void VMarwenBaseDevice::VobjectInitialize()
{
    // VloadXML binds a mapped ID only while this is set, so initialisation turns binding on for
    // the loads that follow.
    bindOnLoad = true;
    VCardConnectivityComponent::VobjectInitialize();
    VsetElementNames (VIOElementNames::VgetDeviceNames());
    // Only bit 0 is added and the flags set by the base initialisation stay: 6 becomes 7, and 7
    // stays 7.
    VsetFlags (VgetFlags() | 1u);
    // The sizable initialisation resets the size, so the class's size is applied after it.
    VsetSize (defaultWidth, defaultHeight);
}

void VMarwenBaseDevice::VobjectClone (VBaseObject* target, bool deep)
{
    // The copy runs before the class check, and the check only logs. A target of another class has
    // therefore already received the connectivity part when the message appears.
    VCardConnectivityComponent::VobjectClone (target, deep);
    if (dynamic_cast<VMarwenBaseDevice*> (target) == nullptr)
        VUtility::VlogMessage (1, "VMarwenBaseDevice::VobjectClone: Invalid object type!");
}

bool VMarwenBaseDevice::VloadXML (const juce::XmlElement& element)
{
    if (! VCardConnectivityComponent::VloadXML (element))
        return false;

    // Binding waits until the connectivity load has succeeded. The result of the attach is ignored
    // on purpose of the load: an ID that cannot be attached still leaves the load successful,
    // while a successful attach also sets the modified mark.
    if (bindOnLoad && VgetMappedDeviceID() > 0)
        VattachPhysicalDevice (VgetMappedDeviceID());
    return true;
}

bool VMarwenBaseDevice::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VCardConnectivityComponent::VloadXMLAttribute (element))
        return false;

    // Stored signed: 0 or a negative value means the device is not mapped.
    vloadMappingAttributes (element, VMappingForm::positiveID);
    return true;
}

bool VMarwenBaseDevice::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VCardConnectivityComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    // The form must match the one in VloadXMLAttribute, or a saved ID would be read back under
    // different rules.
    return vsaveMappingAttributes (stream, VMappingForm::positiveID);
}

// Chooses the manufacturer and model to show, and whether the user may change them. A definition
// with a known manufacturer wins and the component's own texts are ignored. With the manufacturer
// "Unknown", each own text that is not empty replaces the definition's, one by one: an own model
// with no own manufacturer shows "Unknown" and that model. Without a definition both own texts are
// shown, even when empty, and stay editable. The two edit flags go to the base class only and play
// no part in this choice.
bool VMarwenBaseDevice::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VCardConnectivityComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;

    juce::String manufacturer, model;
    bool editable = true;
    if (auto* definition = VgetMarwenDefinition())
    {
        manufacturer = definition->VgetManufacturer();
        model = definition->VgetDescription();
        editable = manufacturer == marwenUnknownManufacturer;
        if (editable)
        {
            if (VComponent::VgetManufacturer().isNotEmpty())
                manufacturer = VComponent::VgetManufacturer();
            if (VgetModel().isNotEmpty())
                model = VgetModel();
        }
    }
    else
    {
        manufacturer = VComponent::VgetManufacturer();
        model = VgetModel();
    }

    // Both rows get the same inverted flag, so manufacturer and model are locked or open together.
    table.VsetPropertyValue (manufacturerRow, ! editable, manufacturer);
    table.VsetPropertyValue (modelRow, ! editable, model);
    return true;
}

//==============================================================================
bool VMarwenBaseDevice::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin,
                                                juce::Point<int> secondPoint, int* handleCounter, uint32_t)
{
    // Without a caller's counter the handles are counted from 0 for this call alone. With one, the
    // reference passes every increment back, so handles go on counting across the devices of a
    // drawing.
    int32_t localCounter = 0;
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;

    // The caller's colour is ignored and noColour is handed down. Each step returns at the first
    // failed write, so nothing is drawn after an incomplete part.
    if (! VCardConnectivityComponent::VgenerateDXFWithColour (stream, origin, secondPoint, &counter, VUtility::noColour))
        return false;
    if (! VDeviceDrawing::VdrawDeviceImage (stream, counter, VgetDeviceImageName(), *this, origin))
        return false;
    if (! VhasConfigMap())
        return true;

    // The line names the bound device's IP address although it reads "Mac".
    const bool mapped = VisBoundToPhysicalDevice();
    // The bound device is dereferenced only on the mapped branch, which relies on
    // VisBoundToPhysicalDevice being true only when there is a device.
    const auto text = mapped ? "Mac : " + VUtility::VgetIPAddressString (VgetBoundPhysicalDevice()->VgetDeviceIP())
                             : juce::String ("Mac : Not Mapped");
    // The y values are subtracted because the DXF axis points up while the component's points
    // down. With the origin at 0,0 and a device at 100,50 that is 200 wide and 300 high, the text
    // starts at 103,-338 with a width of 194: 3 units in from either side and 12 above the bottom
    // edge.
    return VUtility::VwriteDXFText (stream, counter, text, VgetWidth() - 6, 10, 5.0f, 5,
                                    mapped ? mappedTextColour : unmappedTextColour, origin.x + VgetX() + 3,
                                    origin.y - VgetHeight() - VgetY() + 12);
}

//==============================================================================
void VMarwenBaseDevice::VfillBOMList (VBOMData* entry, bool create, bool& added, juce::OwnedArray<VBOMData>& list,
                                      bool counterChoice, int32_t& counterA, int32_t& counterB)
{
    // The return comes before the connectivity version is called, so without an entry the list and
    // both counters stay as they were.
    if (entry == nullptr)
    {
        VUtility::VlogMessage (1, "VMarwenBaseDevice::VfillBOMList: null bomData");
        return;
    }

    const auto& modelOverride = VgetModel();
    const auto& manufacturerOverride = VComponent::VgetManufacturer();
    auto* definition = VgetMarwenDefinition();
    // Here an own text wins over the definition whatever the manufacturer is, unlike in
    // VfillObjectProperties, where a known manufacturer keeps the own texts out. Model and
    // manufacturer are decided separately and are in the entry before the connectivity version
    // sees it.
    if (definition != nullptr)
    {
        entry->model = modelOverride.isNotEmpty() ? modelOverride : definition->VgetDescription();
        entry->manufacturer = manufacturerOverride.isNotEmpty() ? manufacturerOverride : definition->VgetManufacturer();
    }
    else
    {
        entry->model = modelOverride;
        entry->manufacturer = manufacturerOverride;
    }

    const auto options = vgetOptionsText();
    VCardConnectivityComponent::VfillBOMList (entry, create, added, list, counterChoice, counterA, counterB);
    // Appended after the base call, so text already in the options stays in front.
    entry->options += options;
}

// Lists the fitted cards with their numbers. Slots holding A, B, an empty one and A give "2 x (A),
// 1 x (B)", and a fitted Dante card D adds ", 1 x (D)". The order is that of first appearance, and
// the text is empty when no card is fitted or there is no definition.
juce::String VMarwenBaseDevice::vgetOptionsText() const
{
    auto* definition = VgetMarwenDefinition();
    if (definition == nullptr)
        return {};

    juce::StringArray parts;
    if (definition->VisIOCardConfigurable())
    {
        // The two arrays run in parallel: counts[i] belongs to names[i], so an entry must be added
        // to both at once.
        juce::StringArray names;
        juce::Array<int> counts;
        // The definition may name more slots than the class has; the smaller number keeps the slot
        // index in range.
        const int slots = juce::jmin (definition->VgetIOCardMax(), numOptionSlots);
        for (int slot = 0; slot < slots; ++slot)
        {
            // An empty name means there is nothing to list for the slot, and skipping it keeps it
            // from being counted as a card of its own.
            const auto name = VgetCardDisplayName (VgetOptionCard (slot));
            if (name.isEmpty())
                continue;
            const int index = names.indexOf (name);
            if (index >= 0)
                counts.set (index, counts[index] + 1);
            else
            {
                names.add (name);
                counts.add (1);
            }
        }
        for (int i = 0; i < names.size(); ++i)
            parts.add (juce::String (counts[i]) + " x (" + names[i] + ")");
    }

    // A device that offers the Dante option but has no Dante card fitted lists none.
    if (definition->VisDanteOptionAvailable())
        if (const auto danteName = VgetCardDisplayName (VgetDanteOptionCard()); danteName.isNotEmpty())
            parts.add ("1 x (" + danteName + ")");

    return parts.joinIntoString (", ");
}

//==============================================================================
bool VMarwenBaseDevice::VsetModifiedWithChildren (bool flag)
{
    // The answer is the connectivity part's alone; what happens in the forwarded children does not
    // change it.
    const bool changed = VCardConnectivityComponent::VsetModifiedWithChildren (flag);
    VforwardToChildren (flag);
    return changed;
}

bool VMarwenBaseDevice::VvalidateIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                                const juce::String& newLabel, juce::String& refusal)
{
    // The Dante check comes first, so a refused output label never reaches the connectivity checks
    // and the refusal text is the one the Dante check was given to fill.
    if (VDanteChannelSync::VrefuseDanteOutputLabel (*this, origin, newLabel, refusal))
        return false;
    return VCardConnectivityComponent::VvalidateIOLabelChange (propagate, origin, point, newLabel, refusal);
}

// Touches nothing and reports success without calling the connectivity version, so a label change
// is not stopped at this device.
bool VMarwenBaseDevice::VapplyIOLabelChange (bool, VComponent*, VComponent*, const juce::String&, int32_t)
{
    return true;
}

// Like VapplyIOLabelChange, this only agrees: there is no publishing work at this level.
bool VMarwenBaseDevice::VpublishIOLabelChange (bool, VComponent*, VComponent*, const juce::String&)
{
    return true;
}

// The device is itself the owner, so its own object ID is the answer. The third-party control
// methods below use the same ID.
int32_t VMarwenBaseDevice::VgetOwnerDeviceID()
{
    return VgetObjectID();
}

// The caller's owner ID is dropped and this device's object ID put in its place, so names are
// checked in the scope of this device whichever ID was passed. The three methods that follow make
// the same replacement; they must agree, or an entry added under one ID would be looked up under
// another.
bool VMarwenBaseDevice::VisThirdPartyControlNameFree (int32_t, const juce::String& name)
{
    return VCardConnectivityComponent::VisThirdPartyControlNameFree ((int32_t) VgetObjectID(), name);
}

int32_t VMarwenBaseDevice::VgetThirdPartyControlIDCounter (int32_t)
{
    return VCardConnectivityComponent::VgetThirdPartyControlIDCounter ((int32_t) VgetObjectID());
}

bool VMarwenBaseDevice::VaddThirdPartyControlConfig (VDSP3rdPartyControlConfigEntry* configuration, int32_t,
                                                     int32_t moduleComponentID, juce::String& message)
{
    return VCardConnectivityComponent::VaddThirdPartyControlConfig (configuration, (int32_t) VgetObjectID(),
                                                                    moduleComponentID, message);
}

bool VMarwenBaseDevice::VremoveThirdPartyControlConfig (int64_t parameterKey, int32_t, int32_t moduleComponentID)
{
    return VCardConnectivityComponent::VremoveThirdPartyControlConfig (parameterKey, (int32_t) VgetObjectID(),
                                                                       moduleComponentID);
}

//==============================================================================
uint16_t VMarwenBaseDevice::VgetDeviceObjectID()
{
    return VgetObjectID();
}

juce::String VMarwenBaseDevice::VgetModelName()
{
    if (auto* definition = VgetMarwenDefinition())
        return definition->VgetName();
    return VBaseDevice::VgetModelName();
}

// Taken from the definition even when a unit is bound, so it tells the planned model and not what
// the connected unit reports.
juce::String VMarwenBaseDevice::VgetPhysicalModel()
{
    auto* definition = VgetMarwenDefinition();
    return definition != nullptr ? definition->VgetPhysicalModel() : juce::String();
}

juce::String VMarwenBaseDevice::VgetProcessorName()
{
    auto* definition = VgetMarwenDefinition();
    return definition != nullptr ? definition->VgetProcessor() : juce::String();
}

// A missing definition answers true here, whereas the other yes-or-no questions put to the
// definition answer false without one.
bool VMarwenBaseDevice::VisFixedArchitecture()
{
    auto* definition = VgetMarwenDefinition();
    return definition == nullptr || definition->VisFixedArchitecture();
}

bool VMarwenBaseDevice::VhasFixedModules()
{
    auto* definition = VgetMarwenDefinition();
    return definition != nullptr && definition->VhasFixedModules();
}

bool VMarwenBaseDevice::VisDeviceAddressInUse (const juce::String& addressText, juce::String& message)
{
    // The texts are compared as written, and the message is filled only on a match. It is put
    // together from three table texts with the address after the first and the device name after
    // the second.
    if (addressText != VgetDeviceAddress())
        return false;
    message = VUtility::VgetMessageText (233) + addressText + VUtility::VgetMessageText (234) + VgetName()
            + VUtility::VgetMessageText (235);
    return true;
}

int32_t VMarwenBaseDevice::VgetNetworkViewGUIObjectID()
{
    // A device without a definition still gets a view object: the generic ID is returned after
    // logging, so callers have no failure to handle.
    if (auto* definition = VgetMarwenDefinition())
        return definition->VgetNetworkViewGUIID();
    VUtility::VlogMessage (2, "VMarwenBaseDevice::VgetNetworkViewGUIObjectID: Cannot obtain Network View Object ID! "
                              "Trying Generic Object");
    return genericNetworkViewGUIObjectID;
}

bool VMarwenBaseDevice::VattachPhysicalDevice (uint64_t deviceID)
{
    // The modified mark is set only after the base class has accepted the ID; a failed attach
    // leaves the mark alone.
    if (! VBaseDevice::VattachPhysicalDevice (deviceID))
        return false;
    VsetModified (true);
    return true;
}

// Marks the device modified and returns true whatever the base class answers, so the call counts
// as a change even when nothing was bound. VsetDeviceAddress and VclearDeviceAddress do the same.
bool VMarwenBaseDevice::VdetachPhysicalDevice()
{
    VBaseDevice::VdetachPhysicalDevice();
    VsetModified (true);
    return true;
}

bool VMarwenBaseDevice::VsetDeviceAddress (const juce::String& addressText)
{
    VBaseDevice::VsetDeviceAddress (addressText);
    VsetModified (true);
    return true;
}

bool VMarwenBaseDevice::VclearDeviceAddress()
{
    VBaseDevice::VclearDeviceAddress();
    VsetModified (true);
    return true;
}

bool VMarwenBaseDevice::VcanExportDesign()
{
    auto* definition = VgetMarwenDefinition();
    return definition != nullptr && definition->VcanExportDesign();
}

bool VMarwenBaseDevice::VcanImportDesign()
{
    auto* definition = VgetMarwenDefinition();
    return definition != nullptr && definition->VcanImportDesign();
}

// True for a definition with a configuration map of its own, or for one that offers the Dante
// option while a Dante card is fitted. In the second case the answer changes when the card is
// fitted or removed, and with it the mapping line in the DXF output and the binding that
// VcompileDeviceDesign demands.
bool VMarwenBaseDevice::VhasConfigMap()
{
    auto* definition = VgetMarwenDefinition();
    if (definition == nullptr)
        return false;
    return definition->VhasConfMap() || (definition->VisDanteOptionAvailable() && VgetDanteOptionCard() != nullptr);
}

bool VMarwenBaseDevice::VhasControlMap()
{
    auto* definition = VgetMarwenDefinition();
    return definition != nullptr && definition->VhasCtlMap();
}

// The bound unit's image comes first, then the definition's, then the default, so the picture can
// change on binding.
juce::String VMarwenBaseDevice::VgetDeviceImageName()
{
    if (auto* device = VgetBoundPhysicalDevice())
        return device->VgetDeviceImageName();
    if (auto* definition = VgetMarwenDefinition())
        return definition->VgetImage();
    return marwenDefaultImageName;
}

int32_t VMarwenBaseDevice::VgetDSPType()
{
    auto* definition = VgetMarwenDefinition();
    return definition != nullptr ? definition->VgetDSPType() : 0;
}

// Counts the points of the component itself rather than reading a figure from the definition, as
// the VgetMax methods below do.
int32_t VMarwenBaseDevice::VgetDeviceIOCount (int32_t pointType, int32_t direction)
{
    return VgetPointTotal (pointType, direction);
}

// This and the other figure methods down to VgetSystemModuleID go through definitionFigure, so
// they share its 0 for a missing definition and its 16-bit limit.
uint16_t VMarwenBaseDevice::VgetMaxAudioIO()
{
    return definitionFigure (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetMaxAudioIO);
}

uint16_t VMarwenBaseDevice::VgetMaxNetworkIO()
{
    return definitionFigure (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetMaxNetworkIO);
}

uint16_t VMarwenBaseDevice::VgetMaxLogicIO()
{
    return definitionFigure (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetMaxLogicIO);
}

uint16_t VMarwenBaseDevice::VgetMaxControlIO()
{
    return definitionFigure (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetMaxControlIO);
}

uint16_t VMarwenBaseDevice::VgetMaxTriggerIO()
{
    return definitionFigure (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetMaxTriggerIO);
}

uint16_t VMarwenBaseDevice::VgetMaxReservedIO()
{
    return definitionFigure (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetMaxReservedIO);
}

uint16_t VMarwenBaseDevice::VgetMaxHardwareChannels()
{
    return definitionFigure (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetMaxHardwareChannels);
}

uint16_t VMarwenBaseDevice::VgetHardwareModuleID()
{
    return definitionFigure (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetHardwareModuleID);
}

uint16_t VMarwenBaseDevice::VgetMaxCPUChannels()
{
    return definitionFigure (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetMaxCPUChannels);
}

uint16_t VMarwenBaseDevice::VgetCPUModuleID()
{
    return definitionFigure (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetCPUModuleID);
}

uint16_t VMarwenBaseDevice::VgetMaxSystemChannels()
{
    return definitionFigure (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetMaxSystemChannels);
}

uint16_t VMarwenBaseDevice::VgetSystemModuleID()
{
    return definitionFigure (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetSystemModuleID);
}

//==============================================================================
bool VMarwenBaseDevice::VcompileDeviceDesign (VDeviceMaps&, bool& ready, juce::String& mappedDevice, bool& online,
                                              int32_t& stateCode, juce::String&, int32_t& attention)
{
    // A configuration map needs both a mapped ID and a bound unit: an ID can be loaded from the
    // project while no unit was attached for it. The return value stays true, since "not ready" is
    // told through ready and attention.
    if (VhasConfigMap() && (VgetMappedDeviceID() == 0 || VgetBoundPhysicalDevice() == nullptr))
    {
        ready = false;
        attention = 1;
        return true;
    }

    // A control map needs only an address, not a bound unit. This is tested after the
    // configuration map, so a device that has both maps must pass the binding test first.
    if (VhasControlMap() && VgetDeviceAddressValue() == 0)
    {
        ready = false;
        stateCode = stateNotMapped;
        attention = 1;
        return true;
    }

    ready = true;
    // A bound unit takes precedence over an address. With only an address, the address text serves
    // as the device name and the device counts as offline. With neither, which is possible for a
    // device that needs no map, only ready is set and the other outputs keep the caller's values.
    if (auto* device = VgetBoundPhysicalDevice())
    {
        stateCode = stateReady;
        online = device->VisDeviceOnline();
        mappedDevice = device->VgetDeviceName();
    }
    else if (VgetDeviceAddressValue() != 0)
    {
        stateCode = stateNotMapped;
        online = false;
        mappedDevice = VgetDeviceAddress();
    }
    return true;
}

//==============================================================================
juce::Array<VSystemNetworkAudioIO*> VMarwenBaseDevice::vgetNetworkAudioPoints (bool inputs) const
{
    return VDanteChannelSync::VgetNetworkAudioPoints (*this, inputs);
}

// The number of output points says how many transmit channels to mute, as outputs are what the
// device sends. A device without a Dante unit has nothing to mute and still succeeds, so it does
// not hold up the caller. VunmuteDanteTransmitChannels is the counterpart with the flag reversed.
bool VMarwenBaseDevice::VmuteDanteTransmitChannels (int32_t&, juce::String&)
{
    if (auto* device = vgetDanteDevice())
        VDanteChannelSync::VmuteTransmitChannels (*device, vgetNetworkAudioPoints (false).size(), true);
    return true;
}

bool VMarwenBaseDevice::VunmuteDanteTransmitChannels (int32_t&, juce::String&)
{
    if (auto* device = vgetDanteDevice())
        VDanteChannelSync::VmuteTransmitChannels (*device, vgetNetworkAudioPoints (false).size(), false);
    return true;
}

bool VMarwenBaseDevice::VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>&, bool, bool skipDante,
                                                    juce::String&)
{
    auto* device = vgetDanteDevice();
    if (skipDante || device == nullptr)
        return true;
    // Outputs go first and inputs second; swapping the arguments would put transmit labels on the
    // receive side.
    VDanteChannelSync::VpushChannels (*device, vgetNetworkAudioPoints (false), vgetNetworkAudioPoints (true));
    return true;
}

void VMarwenBaseDevice::VupdateDanteIONamesFromPhysicalDevice (int32_t& receiveChannels, int32_t& transmitChannels)
{
    auto* device = vgetDanteDevice();
    // Returning here leaves both channel counts as the caller set them.
    if (device == nullptr)
    {
        VUtility::VlogMessage (2, "VMarwenBaseDevice::VupdateDanteIONamesFromPhysicalDevice: NON Dante device called. Ignored");
        return;
    }
    // Inputs are labelled from what the unit receives and outputs from what it transmits, each
    // with its own count.
    VDanteChannelSync::VlabelInputsFromReceiveNames (*device, vgetNetworkAudioPoints (true), receiveChannels);
    VDanteChannelSync::VlabelOutputsFromTransmitChannels (*device, vgetNetworkAudioPoints (false), transmitChannels);
}

void VMarwenBaseDevice::VapplyOutputPointLabels (const juce::StringArray& names, const juce::StringArray& labels)
{
    // The smallest of the three limits holds: a count of 8 with a list of 4 labels 4 points, so no
    // index runs past the list or the Dante maximum.
    const int count = juce::jmin ((int) VgetOutputCount(), VgetOutputListSize(), VPhysicalDeviceFace::maxDanteChannels);
    // An empty label falls back to the channel name. Reading a JUCE StringArray past its end gives
    // an empty string, so a shorter label list also falls back to the names, and where both are
    // too short the point's label is cleared.
    for (int i = 0; i < count; ++i)
        if (auto* point = VgetOutputPoint (i))
            point->VsetLabel (labels[i].isNotEmpty() ? labels[i] : names[i]);
}

void VMarwenBaseDevice::VapplyInputPointLabels (const juce::StringArray& names)
{
    // Bounded like the outputs, but with no fallback: a point beyond the end of names gets an
    // empty label.
    const int count = juce::jmin ((int) VgetInputCount(), VgetInputListSize(), VPhysicalDeviceFace::maxDanteChannels);
    for (int i = 0; i < count; ++i)
        if (auto* point = VgetInputPoint (i))
            point->VsetLabel (names[i]);
}

//==============================================================================
juce::StringArray VMarwenBaseDevice::VgetSeriesModels() const
{
    auto* definition = VgetMarwenDefinition();
    return definition != nullptr ? definition->VgetSeriesModels() : juce::StringArray();
}

bool VMarwenBaseDevice::VsupportsCAN() const
{
    auto* definition = VgetMarwenDefinition();
    return definition != nullptr && definition->VhasCAN();
}

bool VMarwenBaseDevice::VsupportsScheduler() const
{
    auto* definition = VgetMarwenDefinition();
    return definition != nullptr && definition->VhasScheduler();
}

bool VMarwenBaseDevice::VsupportsController() const
{
    auto* definition = VgetMarwenDefinition();
    return definition != nullptr && definition->VisController();
}

uint16_t VMarwenBaseDevice::VgetMaxPhantomChannels() const
{
    auto* definition = VgetMarwenDefinition();
    return definition != nullptr ? (uint16_t) definition->VgetMaxPhantom() : uint16_t {};
}

int32_t VMarwenBaseDevice::VgetControlDriverType() const
{
    auto* definition = VgetMarwenDefinition();
    return definition != nullptr ? definition->VgetControlDriverType() : 0;
}

int32_t VMarwenBaseDevice::VgetControlProtocolID() const
{
    auto* definition = VgetMarwenDefinition();
    return definition != nullptr ? definition->VgetControlProtocol() : noDefinitionProtocol;
}

// A state of 0 or more is passed on as it is. A negative one becomes 2 for a Dante unit and 0 for
// others: 5 stays 5, and -1 gives 2 or 0. An unbound device also gives 0, so 0 alone does not
// prove that a unit is there.
int32_t VMarwenBaseDevice::VgetDeviceRunState() const
{
    auto* device = VgetBoundPhysicalDevice();
    if (device == nullptr)
        return 0;
    const auto state = device->VgetDeviceRunState();
    if (state >= 0)
        return state;
    return device->VisDantePhysicalDevice() ? 2 : 0;
}

bool VMarwenBaseDevice::VhasDevicePassword() const
{
    auto* device = VgetBoundPhysicalDevice();
    return device != nullptr && device->VhasDevicePassword();
}

// Also false when no unit is bound, so false does not by itself mean that a password is set and
// unknown; VhasDevicePassword has to be asked as well.
bool VMarwenBaseDevice::VisDevicePasswordKnown() const
{
    auto* device = VgetBoundPhysicalDevice();
    return device != nullptr && device->VisDevicePasswordKnown();
}
