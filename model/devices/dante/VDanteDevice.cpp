/*
 * Turns the channel counts, identifiers and definition of a Dante unit into a project device with
 * card points, control pages, key attributes and a registered control driver. Count changes
 * reported by the network and direct configuration calls meet in one limiting step before the
 * master card is replaced. Key attributes, parameter definitions and driver registration all
 * depend on the definition's driver type and protocol number, looked up again at each call. The
 * key-attribute list is built on first request and then kept, so loading can create it while
 * saving only looks for an existing one. The manufacturer and model identifiers count only as a
 * pair: when either is zero, neither is saved nor taken from a bound unit.
 */
#include "model/devices/dante/VDanteDevice.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VLuaDeviceDriverDefinition.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/frame/VControlPanelPage.h"
#include "model/devices/frame/VDevicePanelPages.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VDeviceGenericParameterID.h"
#include "protocols/VGenericProtocolDefinition.h"

namespace
{
// Type slots of the custom master card.
constexpr int danteSlot = 1;
constexpr int networkSlot = 6;

// Used for both the opening and the closing tag on saving, so the two cannot differ.
const char* const danteElementName = "DANTE_DEVICE";
// Load and save share these two attribute names; changing one means identifiers in existing
// project files are no longer found.
const char* const manufacturerAttribute = "DANTE_MANUFACTURER_ID";
const char* const modelAttribute = "DANTE_MODEL_ID";
/** The row of the identity table that holds the Dante identifiers. */
constexpr int32_t danteIdentityRow = 2;

// Null when the library has no definition for the number or has one of another class. The result
// points into the library's definition, so the caller must not delete it.
const VGenericProtocolDescription* danteProtocolDescription (int32_t protocolID)
{
    auto* definition = dynamic_cast<VGenericProtocolDefinition*> (VDefinitionLibraryManager::VgetInstance().VgetDefinition (protocolID));
    return definition != nullptr ? &definition->VgetProtocolDescription() : nullptr;
}

/** The control driver a definition names: a generic protocol description or a Lua
    driver (at most one is set); neither without a definition, without a protocol,
    for another driver type or when the library lacks it. */
struct DanteControlDriver
{
    const VGenericProtocolDescription* description = nullptr;
    const VLuaDeviceDriverDefinition* lua = nullptr;
};

DanteControlDriver danteControlDriverOf (const VMarwenDeviceDefinition* definition)
{
    DanteControlDriver driver;
    // The definition is tested before it is read, and noProtocol (9999999) ends the search before
    // any library lookup. Both fields are then still null, which callers treat as having no
    // driver.
    if (definition == nullptr || definition->VgetControlProtocol() == VDanteDevice::noProtocol)
        return driver;
    const auto protocolID = definition->VgetControlProtocol();
    if (definition->VgetControlDriverType() == VDanteDevice::genericProtocolType)
        driver.description = danteProtocolDescription (protocolID);
    else if (definition->VgetControlDriverType() == VDanteDevice::luaDriverType)
        driver.lua = VDefinitionLibraryManager::VgetInstance().VgetLuaDeviceDriverDefinition (protocolID);
    return driver;
}
} // namespace

VDanteDevice::VDanteDevice (VPhysicalDeviceFace* physicalDevice)
    : VMarwenBaseDevice (physicalDevice)
{
    vsetDefaultSize (250, 120);
    VsetSize (250, 120);
    // Panel pages are the one kind of child element accepted; VcreateDefaultChild filters its
    // screen file by the same tag.
    vsetAcceptedChildElementNames ({ "MARWEN_PANEL" });
}

VDanteDevice::~VDanteDevice() = default;

//==============================================================================
void VDanteDevice::VobjectInitialize()
{
    VMarwenBaseDevice::VobjectInitialize();
    VsetDanteCountsEditable (true);
}

bool VDanteDevice::VloadXML (const juce::XmlElement& element)
{
    // The base load runs first because VgetDeviceID builds its list from the definition the device
    // has at that moment. Without a protocol or driver parameters there is no list, and the load
    // succeeds without reading one.
    if (! VMarwenBaseDevice::VloadXML (element))
        return false;
    if (auto* list = VgetDeviceID())
        return list->VloadDeviceAttributesXML (element);
    return true;
}

bool VDanteDevice::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // Only a list that exists is written: saving does not create one.
    auto* list = VBaseDevice::VgetDeviceID();
    // The opening tag is written unclosed, so the card component's save must add the attributes
    // and close it before writing its content. The chain stops at the first failed write, leaving
    // the element incomplete in the stream.
    return VUtility::VwriteToStream (stream, juce::String ("\n<") + danteElementName)
        && VCardConnectivityComponent::VsaveXML (stream, mode, contextA, contextB)
        && (list == nullptr || list->VwriteDeviceAttributesXML (stream))
        && VUtility::VwriteToStream (stream, juce::String ("\n</") + danteElementName + ">");
}

//==============================================================================
bool VDanteDevice::vsetMasterCounts (VDeviceIOCard::Counts inputs, VDeviceIOCard::Counts outputs)
{
    // The counts come from the network: a device reporting absurd numbers must not
    // make the model build points without end.
    for (auto* counts : { &inputs, &outputs })
    {
        // Both arrays are by-value copies, so limiting them here does not change the caller's
        // counts.
        for (auto& count : *counts)
        {
            // With a maximum of 256, a reported 300 becomes 256 and -4 becomes 0, while 64 passes
            // unchanged and is not logged.
            const auto limited = juce::jlimit (0, VDeviceIOCard::maxPointsPerDirection, (int) count);
            if (limited != count)
            {
                VUtility::VlogMessageString (2, "VDanteDevice::VsetDanteIOConfiguration: Channel count " + juce::String (count)
                                                    + " out of range, " + juce::String (limited) + " used");
                count = limited;
            }
        }
    }
    return VsetCustomMasterCardConfig (inputs, VDeviceIOCard::Counts {}, outputs);
}

bool VDanteDevice::VsetDanteIOConfiguration (int32_t interfaceCount, int32_t receiveCount, int32_t transmitCount)
{
    // A negative interface count is a request to ask the bound unit, not a value to limit. It must
    // be resolved here, since vsetMasterCounts would turn it into 0.
    if (interfaceCount < 0)
    {
        auto* device = VgetBoundPhysicalDevice();
        interfaceCount = device != nullptr ? device->VgetDanteNumberOfInterfaces() : 0;
    }

    // Both arrays start at zero, so slots not set below get no points. For example, (-1, 64, 32)
    // on a unit with 2 interfaces gives inputs[1] = 64, inputs[6] = 2 and outputs[1] = 32.
    VDeviceIOCard::Counts inputs {}, outputs {};
    inputs[(size_t) danteSlot] = receiveCount;
    inputs[(size_t) networkSlot] = interfaceCount;
    outputs[(size_t) danteSlot] = transmitCount;
    return vsetMasterCounts (inputs, outputs);
}

//==============================================================================
VBaseObject* VDanteDevice::vcreateControlDisplay (VBaseObject* panelParent, VBaseObject* page)
{
    // The page is passed as the factory's context; an object that is not a container arrives there
    // as null.
    return VBaseObject::VcreateObject (controlDisplayTypeID, panelParent, dynamic_cast<VBaseContainer*> (page));
}

bool VDanteDevice::VcreateObjectControlPanel (VBaseObject* panelParent, juce::Array<VBaseObject*>& panels,
                                              juce::StringArray& names)
{
    // The loop has no increment of its own: it relies on VgetNextChildByOrder to move the order
    // on, and a null child is its only end.
    for (int order = 0;;)
    {
        auto* child = VgetNextChildByOrder (order);
        if (child == nullptr)
            break;
        // A child must have both the page type number and the page class; others are skipped
        // without ending the walk.
        if (child->VgetObjectTypeID() != VDevicePanelPages::pageTypeID || dynamic_cast<VControlPanelPage*> (child) == nullptr)
            continue;
        // Name and display are added together, so both arrays keep matching indexes. A page for
        // which no display is built adds to neither.
        if (auto* display = vcreateControlDisplay (panelParent, child))
        {
            auto* named = dynamic_cast<VNamedComponent*> (child);
            names.add (named != nullptr ? named->VgetName() : juce::String());
            panels.add (display);
        }
    }
    return true;
}

bool VDanteDevice::VcreateDefaultChild()
{
    auto* definition = VgetMarwenDefinition();
    if (definition == nullptr)
        return false;

    VBaseObject* lastAdded = nullptr;
    // Every driver type except Lua takes its pages from the definition's screen file.
    if (definition->VgetControlDriverType() != luaDriverType)
    {
        if (definition->VgetChildTemplate().isEmpty())
            return false;
        auto root = VDevicePanelPages::VreadScreenFile (definition->VgetChildTemplate(), true);
        if (root == nullptr)
        {
            VUtility::VlogMessage (1, "VDanteDevice::VcreateDefaultChild: Cannot locate panel config. Aborted!");
            return false;
        }
        // These pointers refer to elements owned by root, which must therefore stay alive until
        // VaddPages has returned.
        juce::Array<const juce::XmlElement*> panels;
        for (auto* child : root->getChildIterator())
            if (child->getTagName().equalsIgnoreCase ("MARWEN_PANEL"))
                panels.add (child);
        VDevicePanelPages::VaddPages (*this, this, panels, "VDanteDevice::VcreateDefaultChild: Error loading panel. Aborted!",
                                      lastAdded);
        // The result depends on whether a page was added, so a failure after the first page still
        // returns true.
        return lastAdded != nullptr;
    }

    const auto driverID = definition->VgetControlProtocol();
    if (! VLuaDeviceDriverDefinition::VisDriverID (driverID))
        return false;
    const auto path = VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID);
    if (path.isEmpty())
        return false;
    // Declared outside the call because it receives the parsed document, which has to outlast the
    // adding of the pages.
    std::unique_ptr<juce::XmlElement> root;
    const auto panels = VDevicePanelPages::VreadDriverPanels (juce::File (path), root);
    VDevicePanelPages::VaddPages (*this, this, panels,
                                  "VDanteDevice::VcreateDefaultChild: Error loading Lua driver panel. Aborted!", lastAdded);
    return lastAdded != nullptr;
}

bool VDanteDevice::VisDeviceOnline()
{
    if (! VhasConfigMap())
        return true;
    return VMarwenBaseDevice::VisDeviceOnline();
}

int32_t VDanteDevice::VgetNetworkViewGUIObjectID()
{
    return networkViewGUIObjectID;
}

// An existing list is returned as it is, even if the definition has changed since. Otherwise one
// is filled from the protocol's or driver's parameters. With no parameters nothing is stored, so
// null is returned and the next call tries again.
VDeviceGenericParameterID* VDanteDevice::VgetDeviceID()
{
    if (auto* list = VBaseDevice::VgetDeviceID())
        return list;

    const auto driver = danteControlDriverOf (VgetMarwenDefinition());
    auto list = std::make_unique<VDeviceGenericParameterID>();
    if (driver.description != nullptr && ! driver.description->VgetDeviceParameters().isEmpty())
        driver.description->VinitializeDeviceKeyAttributes (list.get());
    else if (driver.lua != nullptr && driver.lua->VgetNumParameters() != 0)
        driver.lua->VfillDeviceKeyAttributes (list.get());
    else
        return nullptr;
    // The device takes over the list here, so the pointer is fetched again from the base class
    // instead of from the moved-from variable.
    vsetKeyAttributeList (std::move (list));
    return VBaseDevice::VgetDeviceID();
}

// Unlike VgetDeviceID, this creates nothing and may return an empty array. The array belongs to
// the protocol or driver definition.
const juce::OwnedArray<VDeviceParameterDefinition>* VDanteDevice::VgetControlDriverData()
{
    const auto driver = danteControlDriverOf (VgetMarwenDefinition());
    if (driver.description != nullptr)
        return &driver.description->VgetDeviceParameters();
    if (driver.lua != nullptr)
        return &driver.lua->VgetParameters();
    return nullptr;
}

// The base steps must succeed first. A missing control map, definition, address, protocol or
// driver means there is nothing to register and counts as success; a missing project is an error
// once a driver has been found.
bool VDanteDevice::VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                               bool skipDante, juce::String& message)
{
    if (! VMarwenBaseDevice::VgenerateDeviceDesignFiles (loadingDevices, loadOption, skipDante, message))
        return false;
    if (! VhasControlMap())
        return true;

    auto* definition = VgetMarwenDefinition();
    const auto& address = VgetDeviceAddress();
    if (definition == nullptr || address.isEmpty() || definition->VgetControlProtocol() == noProtocol)
        return true;

    const auto protocolID = definition->VgetControlProtocol();
    auto* project = VgetProjectContainer<VDeviceProject>();
    if (definition->VgetControlDriverType() == luaDriverType)
    {
        auto held = VDefinitionLibraryManager::VgetInstance().VgetLuaDriverLibrary().VfindDefinitionByID (protocolID);
        // The cast shares ownership with the library's pointer, so the driver stays alive while it
        // is handed to the project. It gives null both for an unknown number and for a definition
        // of another class.
        auto driver = std::dynamic_pointer_cast<const VLuaDeviceDriverDefinition> (held);
        if (driver == nullptr)
            return true;
        if (project == nullptr)
        {
            VUtility::VlogMessage (1, "VDanteDevice::VgenerateDeviceDesignFiles: No project to register the Lua driver with");
            return false;
        }
        return project->VregisterLuaDriverProcessor (address, std::move (driver), VgetDeviceID(), message);
    }

    if (definition->VgetControlDriverType() == genericProtocolType)
    {
        auto* description = danteProtocolDescription (protocolID);
        if (description == nullptr)
            return true;
        if (project == nullptr)
        {
            VUtility::VlogMessage (1, "VDanteDevice::VgenerateDeviceDesignFiles: No project to register the protocol with");
            return false;
        }
        return project->VregisterGenericProtocol (address, *description, VgetDeviceID(), message);
    }
    return true;
}

//==============================================================================
void VDanteDevice::VdanteChannelCountChanged (int32_t receiveChannels, int32_t transmitChannels)
{
    // The -1 makes the interface count come from the bound unit, as this event carries channel
    // counts only. The points are rebuilt before the message goes out, so receivers find the new
    // ones.
    VsetDanteIOConfiguration (-1, receiveChannels, transmitChannels);
    VsendChangeMessage();
}

void VDanteDevice::VaddChild (VBaseObject* child)
{
    // A refused child has already been deleted by the check, so it must not be used after a false
    // result.
    if (VDevicePanelPages::VacceptPageChild (child, "VDanteDevice"))
        VMarwenBaseDevice::VaddChild (child);
}

uint64_t VDanteDevice::VgetIdentityValue (int32_t row, int32_t column) const
{
    if (row != danteIdentityRow)
        return 0;
    return column == 0 ? danteManufacturerID : column == 1 ? danteModelID : 0;
}

bool VDanteDevice::VattachPhysicalDevice (uint64_t deviceID)
{
    if (! VMarwenBaseDevice::VattachPhysicalDevice (deviceID))
        return false;
    // A device that reports no identifiers leaves those the project kept.
    auto* device = VgetBoundPhysicalDevice();
    if (device != nullptr && device->VisDantePhysicalDevice())
    {
        const auto manufacturer = device->VgetDanteManufacturerID();
        const auto model = device->VgetDanteModelID();
        // Not marked modified: the mapping that calls this marks the device, and a
        // project loaded bound to its units stays unmodified.
        if (manufacturer != 0 && model != 0)
            VsetDanteIdentifiers (manufacturer, model);
    }
    return true;
}

void VDanteDevice::VobjectClone (VBaseObject* target, bool deep)
{
    VMarwenBaseDevice::VobjectClone (target, deep);
    // A target of another class receives only what the base class copies.
    if (auto* copy = dynamic_cast<VDanteDevice*> (target))
        copy->VsetDanteIdentifiers (danteManufacturerID, danteModelID);
}

bool VDanteDevice::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VMarwenBaseDevice::VloadXMLAttribute (element))
        return false;
    // Both values are stored as read, even if one is zero; VhasDanteIdentifiers decides later
    // whether the pair is usable.
    VsetDanteIdentifiers (VXmlAttribute::VreadUInt64 (element, manufacturerAttribute),
                          VXmlAttribute::VreadUInt64 (element, modelAttribute));
    return true;
}

bool VDanteDevice::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VMarwenBaseDevice::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    // Only known identifiers are written: a file without them reads as before.
    return ! VhasDanteIdentifiers()
        || (VXmlAttribute::VwriteUInt (stream, manufacturerAttribute, danteManufacturerID)
            && VXmlAttribute::VwriteUInt (stream, modelAttribute, danteModelID));
}
