/*
 * Keeps the description of the Lua driver behind a Dante device in step with the driver library,
 * the project XML and the master card. Loading fills five text members from attributes; saving
 * first refreshes them from the driver found under the object type ID and then writes them. The
 * driver check falls back on the same texts when it has to name a driver that cannot be found. The
 * type ID steers all of this: it tells whether there is a driver at all, and whether that driver
 * is official or custom.
 */
#include "model/devices/dante/VDanteLuaDevice.h"

#include "core/VLog.h"
#include "model/containers/VBaseContainer.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VLuaDeviceDriverDefinition.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/frame/VControlPanelPage.h"
#include "model/object/VXmlAttribute.h"
#include "texts/VTextTables.h"

namespace
{
// Master card type slots of a driver's points.
constexpr int luaAudioSlot = 0;
constexpr int luaDanteSlot = 1;

// Messages of the driver check.
constexpr int officialDriverMissingMessage = 466;
constexpr int customDriverUnknownMessage = 467;
constexpr int installOfficialDriverMessage = 468;

bool isCustomDriverID (int32_t typeID) noexcept
{
    // Tests the lower bound only, so callers first make sure with `VisDriverTypeID` that the ID
    // belongs to a driver at all.
    return typeID >= VLuaDeviceDriverDefinition::firstUserDriverID;
}
} // namespace

VDanteLuaDevice::VDanteLuaDevice (VPhysicalDeviceFace* physicalDevice)
    : VDanteDevice (physicalDevice)
{
}

VDanteLuaDevice::~VDanteLuaDevice() = default;

const VLuaDeviceDriverDefinition* VDanteLuaDevice::vgetDriver() const
{
    const auto typeID = VgetObjectTypeID();
    // The type ID doubles as the key into the driver library; an ID outside the driver range never
    // gets as far as the lookup.
    if (! VisDriverTypeID (typeID))
        return nullptr;
    return VDefinitionLibraryManager::VgetInstance().VgetLuaDriverLibrary().VgetDriver (typeID);
}

// The entries point at this object's own members, so the array must not outlive the device.
// Loading and saving both walk this table, which keeps each attribute name paired with the same
// member in both directions.
std::array<VDanteLuaDevice::DriverText, 5> VDanteLuaDevice::vdriverTexts()
{
    // In the order they are written.
    return { { { "LUA_MANF", &manufacturer },
               { "LUA_AUTHOR", &author },
               { "LUA_CDATE", &createDate },
               { "LUA_DESC", &description },
               { "LUA_SIGN", &signature } } };
}

//==============================================================================
bool VDanteLuaDevice::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VDanteDevice::VloadXMLAttribute (element))
        return false;
    // An absent attribute overwrites its member with an empty string, so no text from an earlier
    // load survives.
    for (const auto& text : vdriverTexts())
        *text.value = element.getStringAttribute (text.attribute);
    return true;
}

bool VDanteLuaDevice::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VDanteDevice::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    // A device without a driver type ID ends the save here with success and writes none of the
    // driver attributes, whatever the texts hold.
    const auto typeID = VgetObjectTypeID();
    if (! VisDriverTypeID (typeID))
        return true;

    // The installed driver refreshes the description; without it the description
    // read from the project is kept, so that the driver can still be named and found.
    if (auto* driver = vgetDriver())
    {
        manufacturer = driver->VgetManufacturer();
        author = driver->VgetAuthor();
        createDate = driver->VgetCreateDate();
        description = driver->VgetDescription();
        if (isCustomDriverID (typeID))
            signature = driver->VgetSign();
    }

    // The description only when it has something to say; the signature of a custom
    // driver always, since it is how the driver is found again.
    for (const auto& text : vdriverTexts())
    {
        // The signature is recognised by the address of its member, not by the attribute name. A
        // custom driver with an empty signature still gets an empty `LUA_SIGN`, while an official
        // driver gets none even if a signature was loaded.
        const bool isSignature = text.value == &signature;
        const bool wanted = isSignature ? isCustomDriverID (typeID) : text.value->isNotEmpty();
        if (wanted && ! VXmlAttribute::VwriteEscaped (stream, text.attribute, *text.value))
            return false;
    }
    return true;
}

void VDanteLuaDevice::VsetObjectTypeID (int32_t typeID)
{
    // The component takes the new definition and rebuilds the points from it.
    VDanteDevice::VsetObjectTypeID (typeID);
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        // The first cast picks out the control panel pages, the second reaches the container
        // interface that has `VsetGenericControlsProtocol`. Children of other kinds are passed
        // over.
        auto* child = VgetChild (i);
        if (dynamic_cast<VControlPanelPage*> (child) != nullptr)
            if (auto* page = dynamic_cast<VBaseContainer*> (child))
                page->VsetGenericControlsProtocol (typeID);
    }
}

bool VDanteLuaDevice::VreConstructIOPointsFromDefinition()
{
    auto* definition = VgetMarwenDefinition();
    auto* master = VgetMasterCard();
    if (definition != nullptr && master != nullptr && master->VisConfigurable())
    {
        // `VsetCustomCardConfig` takes the counts of every slot at once, so the present ones are
        // read first. Slots the definition does not describe, and the in-outs of all slots,
        // thereby keep their values.
        VDeviceIOCard::Counts inputs {}, inOuts {}, outputs {};
        for (int slot = 0; slot < VDeviceIOCard::numTypeSlots; ++slot)
        {
            inputs[(size_t) slot] = master->VgetInputCount (slot);
            inOuts[(size_t) slot] = master->VgetInOutCount (slot);
            outputs[(size_t) slot] = master->VgetOutputCount (slot);
        }
        // A negative count in the definition is taken as 0.
        inputs[(size_t) luaAudioSlot] = juce::jmax (0, definition->VgetNumIn());
        outputs[(size_t) luaAudioSlot] = juce::jmax (0, definition->VgetNumOut());
        inputs[(size_t) luaDanteSlot] = juce::jmax (0, definition->VgetNumNetIn());
        outputs[(size_t) luaDanteSlot] = juce::jmax (0, definition->VgetNumNetOut());

        // The counts come from a driver file: a direction above the card limit is refused.
        int64_t inputTotal = 0, outputTotal = 0;
        for (size_t slot = 0; slot < (size_t) VDeviceIOCard::numTypeSlots; ++slot)
        {
            // In-outs count towards the input total only. With 200 audio inputs, 40 Dante inputs
            // and 20 in-outs the total is 260, above a limit of 256. The 64-bit sum keeps large
            // counts from overflowing before they are compared.
            inputTotal += (int64_t) inputs[slot] + inOuts[slot];
            outputTotal += outputs[slot];
        }
        if (inputTotal > VDeviceIOCard::maxPointsPerDirection || outputTotal > VDeviceIOCard::maxPointsPerDirection)
            VUtility::VlogMessage (1, "VDanteLuaDevice::VreConstructIOPointsFromDefinition: Driver point counts beyond the card limit. Ignored");
        else
            master->VsetCustomCardConfig (inputs, inOuts, outputs);
    }
    // Runs in every case, also after refused counts; the points are then rebuilt with the card
    // configuration left as it was.
    return VCardConnectivityComponent::VreConstructIOPointsFromDefinition();
}

//==============================================================================
juce::String VDanteLuaDevice::vdescribeDriver (int messageNumber) const
{
    // Each described text under its caption.
    const std::pair<int, const juce::String*> items[] = {
        { 405, &description }, { 24, &manufacturer }, { 401, &author }, { 935, &createDate }
    };
    auto text = VUtility::VgetMessageText (messageNumber) + juce::String (VgetObjectTypeID());
    for (const auto& [caption, value] : items)
        text += "\n      - " + VUtility::VgetCaptionText (caption) + *value;
    return text;
}

bool VDanteLuaDevice::VcheckValidCustomLuaDriver (int32_t& driverID, bool& changed, juce::String& message)
{
    // Both outputs are reset before the first return. `message` is written only when a driver is
    // missing, not for a type ID outside the driver range.
    driverID = 0;
    changed = false;

    const auto typeID = VgetObjectTypeID();
    if (! VisDriverTypeID (typeID))
    {
        VUtility::VlogMessageString (1, "VDanteLuaDevice::VcheckValidCustomLuaDriver: Object ID not Lua device : "
                                            + juce::String (typeID));
        return false;
    }

    if (! isCustomDriverID (typeID))
    {
        // The library can know a driver that is not installed, so both tests are needed.
        // `driverID` stays 0 on this path even when the result is true.
        auto* driver = vgetDriver();
        if (driver != nullptr && driver->VisInstalled())
            return true;
        message = vdescribeDriver (officialDriverMissingMessage) + VUtility::VgetMessageText (installOfficialDriverMessage);
        return false;
    }

    // The signature alone decides here. A device with type ID 4500003 whose signature is found
    // under 4500010 gets `driverID` 4500010 and `changed` true; the device keeps its old type ID
    // until `VsetObjectTypeID` is called.
    driverID = VDefinitionLibraryManager::VgetInstance().VgetLuaDriverLibrary().VgetDriverIDBySign (signature);
    if (driverID > 0)
    {
        changed = driverID != typeID;
        return true;
    }
    message = vdescribeDriver (customDriverUnknownMessage);
    return false;
}
