/*
 * Implements the card-based device: its load and save, drawing, parts list, readiness check and
 * point labels, on top of the shared family device. Answers come from up to three sources, which
 * are the bound physical device, the Marwen definition and the cards fitted in the option slots,
 * and each method falls back when its source is missing. Loading reads the mapping and may then
 * bind the device, which the drawing, the image choice and the readiness check rely on later. A
 * newly created device gets its IO points and a first child through VprepareNewDevice instead.
 */
#include "model/devices/frame/VMarwenBaseDevice.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/frame/VDanteChannelSync.h"
#include "model/devices/frame/VDeviceDrawing.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/object/VCloneTarget.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/system/VSystemIO.h"
#include "texts/VTextTables.h"
#include "export/dxf/VDXFDocumentWriter.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "export/dxf/VDXFExportState.h"

#include <vector>

namespace
{
// Answer of VgetControlProtocolID when there is no definition; the other getters fall back to
// zero, false or an empty list.
constexpr int noDefinitionProtocol = 9999999;
const char* const marwenDefaultImageName = "device_default_png";

constexpr uint32_t mappedTextColour = 0x5A5A5A;
constexpr uint32_t unmappedTextColour = 0xB85252;

// Go-online state codes of a device without DSP schematics.
constexpr int32_t stateReady = 0;
constexpr int32_t stateNotMapped = 3;

/** What the definition says; the fallback without one. */
template <typename Result, typename Getter>
Result definitionAnswer (const VMarwenDeviceDefinition* definition, Getter getter, Result fallback)
{
    // The cast turns the getter's value into the type of the fallback, so the fallback has to be
    // written in the type the method returns.
    return definition != nullptr ? (Result) (definition->*getter)() : fallback;
}
} // namespace

VMarwenBaseDevice::VMarwenBaseDevice (VPhysicalDeviceFace* physicalDevice)
    : VFamilyBaseDevice (physicalDevice, "VMarwenBaseDevice")
{
    VsetSize (defaultWidth, defaultHeight);
}

VMarwenBaseDevice::~VMarwenBaseDevice() = default;

bool VMarwenBaseDevice::VreadFirmwareRunState (const VPhysicalDeviceFace& unit, int32_t& runState) const
{
    // A Dante unit is reported as 2 without asking it for its state. VgetDeviceRunState below
    // works differently: there the unit's own state comes first.
    runState = unit.VisDantePhysicalDevice() ? 2 : unit.VgetDeviceRunState();
    return true;
}

const VMarwenDeviceDefinition* VMarwenBaseDevice::VgetMarwenDefinition() const
{
    // The cast gives null both for a missing definition and for one of another class, so callers
    // need just one null check.
    return dynamic_cast<const VMarwenDeviceDefinition*> (VgetDefinition());
}

//==============================================================================
void VMarwenBaseDevice::VobjectInitialize()
{
    // VloadXML reads this flag to decide whether a stored mapping is bound again straight after
    // loading.
    bindOnLoad = true;
    VCardConnectivityComponent::VobjectInitialize();
    VsetElementNames (VIOElementNames::VgetDeviceNames());
    // Sets the lowest flag and keeps those already set by the base initialisation.
    VsetFlags (VgetFlags() | 1u);
    // The sizable initialisation resets the size, so the class's size is applied after it.
    VsetSize (defaultWidth, defaultHeight);
}

void VMarwenBaseDevice::VobjectClone (VBaseObject* target, bool deep)
{
    VCardConnectivityComponent::VobjectClone (target, deep);
    // Checks that the copy target really is a device of this class, after the component part has
    // been copied.
    VcheckCloneTarget (dynamic_cast<VMarwenBaseDevice*> (target), "VMarwenBaseDevice");
}

bool VMarwenBaseDevice::VloadXML (const juce::XmlElement& element)
{
    if (! VCardConnectivityComponent::VloadXML (element))
        return false;

    // Binding waits until the component has loaded. The result is ignored, so a unit that cannot
    // be bound does not fail the load. A successful bind goes through the shared attach method and
    // therefore marks the device modified.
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
    // The form must match the one used in VloadXMLAttribute, or a saved mapping would be read back
    // by other rules.
    return vsaveMappingAttributes (stream, VMappingForm::positiveID);
}

//==============================================================================
bool VMarwenBaseDevice::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin,
                                                juce::Point<int> secondPoint, int* handleCounter, uint32_t)
{
    // Stands in when the caller passes no counter, so the numbering then starts at 0 for this
    // device and is dropped afterwards.
    int32_t localCounter = 0;
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;

    // The colour handed in is ignored: the block is drawn with noColour whatever the caller asks
    // for.
    if (! vdrawBlockAndImage (stream, origin, secondPoint, counter, VUtility::noColour))
        return false;
    if (! VhasConfigMap())
        return true;

    // The line names the bound device's IP address although it reads "Mac".
    const bool mapped = VisBoundToPhysicalDevice();
    // The bound device is dereferenced only in the mapped case, so the test on the binding has to
    // come first.
    const auto text = mapped ? "Mac : " + VUtility::VgetIPAddressString (VgetBoundPhysicalDevice()->VgetDeviceIP())
                             : juce::String ("Mac : Not Mapped");
    // The text box leaves 3 units free on each side, hence the width less 6. The device's y is
    // subtracted because DXF y grows upwards: with origin (100, 500), position (40, 20) and height
    // 80, the text lands at x = 143 and y = 412.
    return VUtility::VwriteDXFText (stream, counter, text, VgetWidth() - 6, 10, 5.0f, 5,
                                    mapped ? mappedTextColour : unmappedTextColour, origin.x + VgetX() + 3,
                                    origin.y - VgetHeight() - VgetY() + 12);
}

//==============================================================================
void VMarwenBaseDevice::VfillBOMList (VBOMData* entry, bool create, bool& added, juce::OwnedArray<VBOMData>& list,
                                      bool counterChoice, int32_t& counterA, int32_t& counterB)
{
    // Without a row the base class is not called either, so the list, the counters and the added
    // flag stay unchanged.
    if (! vfillBOMModelAndMaker (entry))
        return;

    const auto options = vgetOptionsText();
    VCardConnectivityComponent::VfillBOMList (entry, create, added, list, counterChoice, counterA, counterB);
    // The card texts are appended, which keeps whatever the row's options already hold.
    entry->options += options;
}

juce::String VMarwenBaseDevice::vgetOptionsText() const
{
    auto* definition = VgetMarwenDefinition();
    if (definition == nullptr)
        return {};

    juce::StringArray parts;
    if (definition->VisIOCardConfigurable())
    {
        juce::StringArray names;
        juce::Array<int> counts;
        // The definition's card count is capped at the number of slots this class has, so the loop
        // cannot ask for a slot beyond them.
        const int slots = juce::jmin (definition->VgetIOCardMax(), numOptionSlots);
        for (int slot = 0; slot < slots; ++slot)
        {
            // A slot whose card gives no display name takes no part in the count.
            const auto name = VgetCardDisplayName (VgetOptionCard (slot));
            if (name.isEmpty())
                continue;
            const int index = names.indexOf (name);
            // names and counts run in parallel, with one entry per distinct card name. Slots
            // holding A, B, A give names A, B and counts 2, 1, which becomes "2 x (A), 1 x (B)" in
            // order of first appearance.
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
    // The result tells whether the component's own state changed; passing the flag on to the
    // children does not affect it.
    const bool changed = VCardConnectivityComponent::VsetModifiedWithChildren (flag);
    VforwardToChildren (flag);
    return changed;
}

bool VMarwenBaseDevice::VisThirdPartyControlNameFree (int32_t, const juce::String& name)
{
    // The ID passed in is ignored here and in the next three methods, and the device's own object
    // ID takes its place. All four must keep using the same ID, or an entry could be added under
    // one ID and looked up under another.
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
bool VMarwenBaseDevice::VhasFixedModules()
{
    return definitionAnswer (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VhasFixedModules, false);
}

bool VMarwenBaseDevice::VhasConfigMap()
{
    auto* definition = VgetMarwenDefinition();
    if (definition == nullptr)
        return false;
    // A fitted Dante card gives the device a configuration map even when its definition has none,
    // so this answer can change as cards are fitted or removed.
    return definition->VhasConfMap() || (definition->VisDanteOptionAvailable() && VgetDanteOptionCard() != nullptr);
}

juce::String VMarwenBaseDevice::VgetDeviceImageName()
{
    // The bound hardware's picture wins over the definition's, so the image can change when a unit
    // is bound or released.
    if (auto* device = VgetBoundPhysicalDevice())
        return device->VgetDeviceImageName();
    if (auto* definition = VgetMarwenDefinition())
        return definition->VgetImage();
    return marwenDefaultImageName;
}

int32_t VMarwenBaseDevice::VgetDeviceIOCount (int32_t pointType, int32_t direction)
{
    return VgetPointTotal (pointType, direction);
}

uint16_t VMarwenBaseDevice::VgetMaxControlIO()
{
    return definitionAnswer (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetMaxControlIO, uint16_t {});
}

uint16_t VMarwenBaseDevice::VgetMaxTriggerIO()
{
    return definitionAnswer (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetMaxTriggerIO, uint16_t {});
}

//==============================================================================
bool VMarwenBaseDevice::VcompileDeviceDesign (VDeviceMaps&, bool& ready, juce::String& mappedDevice, bool& online,
                                              int32_t& stateCode, juce::String&, int32_t& attention)
{
    // A device with a configuration map needs both a mapped ID and a bound unit. The method
    // answers true even when it is not ready: the outcome is in ready and attention, not in the
    // result.
    if (VhasConfigMap() && (VgetMappedDeviceID() == 0 || VgetBoundPhysicalDevice() == nullptr))
    {
        ready = false;
        attention = 1;
        return true;
    }

    // Reached only once the mapping check has passed. A device with a control map needs an
    // address, even if a unit is bound.
    if (VhasControlMap() && VgetDeviceAddressValue() == 0)
    {
        ready = false;
        stateCode = stateNotMapped;
        attention = 1;
        return true;
    }

    ready = true;
    // A bound unit takes precedence over a typed address. With an address alone the device is
    // ready but reported as offline and not mapped, and the address serves as its name. With
    // neither, the state code, online flag and name keep the caller's values.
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
void VMarwenBaseDevice::VapplyOutputPointLabels (const juce::StringArray& names, const juce::StringArray& labels)
{
    // The smallest of three limits applies: with 16 outputs counted but 8 in the list, no more
    // than 8 are labelled.
    const int count = juce::jmin ((int) VgetOutputCount(), VgetOutputListSize(), VPhysicalDeviceFace::maxDanteChannels);
    for (int i = 0; i < count; ++i)
        if (auto* point = VgetOutputPoint (i))
            point->VsetLabel (labels[i].isNotEmpty() ? labels[i] : names[i]);
}

void VMarwenBaseDevice::VapplyInputPointLabels (const juce::StringArray& names)
{
    const int count = juce::jmin ((int) VgetInputCount(), VgetInputListSize(), VPhysicalDeviceFace::maxDanteChannels);
    for (int i = 0; i < count; ++i)
        if (auto* point = VgetInputPoint (i))
            point->VsetLabel (names[i]);
}

//==============================================================================
void VMarwenBaseDevice::VprepareNewDevice()
{
    VreConstructIOPointsFromDefinition();
    // A device that already has children keeps them; the default child is only for an empty one.
    if (VgetChildCount() == 0)
        VcreateDefaultChild();
}

// clang-format off
juce::StringArray VMarwenBaseDevice::VgetSeriesModels() const { return definitionAnswer (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetSeriesModels, juce::StringArray()); }
bool VMarwenBaseDevice::VsupportsCAN() const                  { return definitionAnswer (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VhasCAN, false); }
bool VMarwenBaseDevice::VsupportsScheduler() const            { return definitionAnswer (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VhasScheduler, false); }
bool VMarwenBaseDevice::VsupportsController() const           { return definitionAnswer (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VisController, false); }
uint16_t VMarwenBaseDevice::VgetMaxPhantomChannels() const    { return definitionAnswer (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetMaxPhantom, uint16_t {}); }
int32_t VMarwenBaseDevice::VgetControlDriverType() const      { return definitionAnswer (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetControlDriverType, 0); }
int32_t VMarwenBaseDevice::VgetControlProtocolID() const      { return definitionAnswer (VgetMarwenDefinition(), &VMarwenDeviceDefinition::VgetControlProtocol, noDefinitionProtocol); }
// clang-format on

int32_t VMarwenBaseDevice::VgetDeviceRunState() const
{
    auto* device = VgetBoundPhysicalDevice();
    if (device == nullptr)
        return 0;
    const auto state = device->VgetDeviceRunState();
    // A state of zero or more is taken as it stands, also from a Dante unit. A negative one is
    // replaced: a Dante unit reporting -1 gives 2, another unit gives 0, the same as an unbound
    // device.
    if (state >= 0)
        return state;
    return device->VisDantePhysicalDevice() ? 2 : 0;
}

bool VMarwenBaseDevice::VhasDevicePassword() const
{
    auto* device = VgetBoundPhysicalDevice();
    // An unbound device answers false, which callers cannot tell apart from a bound unit without a
    // password.
    return device != nullptr && device->VhasDevicePassword();
}

bool VMarwenBaseDevice::VisDevicePasswordKnown() const
{
    auto* device = VgetBoundPhysicalDevice();
    return device != nullptr && device->VisDevicePasswordKnown();
}
