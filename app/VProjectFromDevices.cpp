#include "app/VProjectFromDevices.h"

#include "compiler/VSchematicContainer.h"
#include "core/VLog.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "model/cards/VCardConnectivityComponent.h"
#include "model/connectivity/VIO.h"
#include "model/definitions/VCardBasedDeviceDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VMarwenDeviceDefinitionLibrary.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/marwen/VFirstLineDSPPhysicalFace.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"

namespace
{
constexpr int32_t noCardReported = 9999999;
constexpr int32_t retiredCardType = 600143;
constexpr int32_t replacementCardType = 600119;
constexpr int maximumCardSlots = 24;
constexpr int maximumDanteChannelNames = 128;
constexpr int firstDeviceX = 100;
constexpr int deviceSpacing = 150;
constexpr int deviceRowY = 50;

void logNewProject (const juce::String& text)
{
    VUtility::VlogMessageString (1, "Console->vnewProject: " + text);
}

/** A card-based device the factory made: its card component and its device face. */
struct CardDevice
{
    VCardConnectivityComponent* card = nullptr;
    VBaseDevice* device = nullptr;
};

/** A device of the type in the project, or none (deleted) when the factory makes
    nothing or something that is no card-based device. */
CardDevice makeCardDevice (int32_t typeID, VProjectContainer& project)
{
    auto* object = VBaseObject::VcreateObject (typeID, static_cast<VComponent*> (&project), nullptr);
    CardDevice made { dynamic_cast<VCardConnectivityComponent*> (object), dynamic_cast<VBaseDevice*> (object) };
    if (made.card == nullptr || made.device == nullptr)
    {
        delete object;
        return {};
    }
    // The factory has initialised it and given it its view type; initialising it
    // again would take the view type away and leave the new project's canvas empty.
    return made;
}

/** As `makeCardDevice`, a failure logged. */
CardDevice createDeviceOfType (int32_t typeID, VProjectContainer& project)
{
    auto made = makeCardDevice (typeID, project);
    if (made.card == nullptr)
        logNewProject ("Invalid device created! Add aborted!");
    return made;
}

/** A device of the first line's definition whose `PHYSICAL_MODEL` is the unit's
    model name, for a unit whose own name's definition (tried as `triedID`) makes no
    card-based device: a second-line unit's name names its console definition, while
    the project describes the same unit by its first-line definition
    ("BDP-1208" is "BDP-1208M"). Nothing is made or logged when no such definition
    exists or its device is no card-based device either. */
CardDevice makeSamePhysicalModelDevice (const juce::String& modelName, int32_t triedID, VProjectContainer& project)
{
    auto& firstLine = VDefinitionLibraryManager::VgetInstance().VgetMarwenDeviceLibrary();
    for (const int id : firstLine.VgetDefinitionIDList())
    {
        auto* candidate = dynamic_cast<VCardBasedDeviceDefinition*> (firstLine.VgetDefinitionByID (id));
        if (candidate == nullptr || id == triedID || candidate->VgetPhysicalModel() != modelName)
            continue;
        auto made = makeCardDevice (id, project);
        if (made.device != nullptr)
            return made;
    }
    return {};
}

/** The text the analog limit check gives for a device whose cards exceed it. */
juce::String analogLimitText (const juce::String& deviceName, const juce::String& checkText)
{
    // Message 12 opens the quotes around the name.
    return VUtility::VgetMessageText (12) + deviceName + "\" " + VUtility::VgetMessageText (415) + "\n\n"
         + checkText;
}
} // namespace

int32_t VProjectFromDevices::VcardTypeToApply (int32_t reportedType) noexcept
{
    if (reportedType == noCardReported)
        return -1;
    return reportedType == retiredCardType ? replacementCardType : reportedType;
}

int VProjectFromDevices::VslotsToTakeOver (int definitionSlots) noexcept
{
    return juce::jlimit (0, maximumCardSlots, definitionSlots);
}

VProjectFromDevices::Result VProjectFromDevices::Vbuild (VProjectContainer& project, const juce::Array<uint64_t>& deviceIDs,
                                                       VPhysicalDeviceManager* manager)
{
    Result result;
    auto& definitions = VDefinitionLibraryManager::VgetInstance();
    int x = firstDeviceX;

    // Devices found on a large network go into the project in one run.
    VBaseContainer::BulkChange bulk (&project);
    for (const auto id : deviceIDs)
    {
        auto* physical = manager != nullptr ? manager->VgetPhysicalDevice (id) : nullptr;
        if (physical == nullptr)
            continue;

        const auto modelName = physical->VgetDeviceModelName();
        auto* definition = modelName.isNotEmpty() ? definitions.VgetDefinition (modelName) : nullptr;
        // A first-line processor's definition comes in the first line's form, which
        // holds its card slots.
        auto* cardDefinition = definition != nullptr && definition->VgetDefinitionFamily() == VDeviceFamily::firstLine
                                 ? dynamic_cast<VCardBasedDeviceDefinition*> (definition)
                                 : nullptr;
        CardDevice made;

        if (auto* dspUnit = dynamic_cast<VFirstLineDSPPhysicalFace*> (physical); dspUnit != nullptr && cardDefinition != nullptr)
        {
            made = createDeviceOfType (cardDefinition->VgetDefinitionID(), project);
            auto* device = made.device;
            if (device == nullptr)
                continue;
            device->VcreateDefaultChild();
            if (cardDefinition->VisIOCardConfigurable())
            {
                const int slots = VslotsToTakeOver (cardDefinition->VgetIOCardMax());
                for (int slot = 0; slot < slots; ++slot)
                {
                    const int32_t card = VcardTypeToApply (dspUnit->VgetCardType (slot));
                    if (card >= 0)
                        made.card->VsetOptionCard (slot, card);
                }
            }
            if (cardDefinition->VisDanteOptionAvailable())
            {
                // The board type of the Dante slot (the raw code would name no board):
                // 0 when the unit reports no Dante card.
                const int32_t danteCard = dspUnit->VgetMasterCardID();
                if (danteCard != noCardReported)
                    made.card->VsetDanteOptionCard (danteCard);
            }
            if (cardDefinition->VlimitsAnalogChannels())
            {
                juce::String checkText;
                if (! made.card->VcheckAnalogChannelLimits (checkText))
                    result.analogWarnings.add (analogLimitText (physical->VgetDeviceName(), checkText));
            }
            made.card->VreConstructIOPointsFromDefinition();
            made.card->VsetName (physical->VgetDeviceName());
            device->VattachPhysicalDevice (physical->VgetDeviceID());
            int32_t receives = 0, transmits = 0;
            device->VupdateDanteIONamesFromPhysicalDevice (receives, transmits);

            if (device->VhasCapability (VDeviceCapability::firstLineDSP))
            {
                ++result.dspCount;
                result.lastDSP = device;
                for (int i = 0; i < device->VgetChildCount(); ++i)
                {
                    if (auto* schematic = dynamic_cast<VSchematicContainer*> (device->VgetChild (i)))
                    {
                        schematic->VsetSamplingRateIndex (dspUnit->VgetDeviceCardSetting());
                        break;
                    }
                }
            }
        }
        else if (physical->VhasCapability (VDeviceCapability::lineProtocol) && definition != nullptr)
        {
            made = makeCardDevice (definition->VgetDefinitionID(), project);
            if (made.device == nullptr)
                made = makeSamePhysicalModelDevice (modelName, definition->VgetDefinitionID(), project);
            if (made.device == nullptr)
            {
                logNewProject ("Invalid device created! Add aborted!");
                continue;
            }
            made.card->VreConstructIOPointsFromDefinition();
            made.card->VsetName (physical->VgetDeviceName());
            made.device->VcreateDefaultChild();
            made.device->VattachPhysicalDevice (physical->VgetDeviceID());
            int32_t receives = 0, transmits = 0;
            made.device->VupdateDanteIONamesFromPhysicalDevice (receives, transmits);
        }
        else if (physical->VisDantePhysicalDevice())
        {
            made = makeCardDevice (701002, project);
            if (made.device != nullptr && ! made.device->VhasCapability (VDeviceCapability::danteDevice))
            {
                delete made.card;
                made = {};
            }
            auto* dante = made.card;
            if (dante == nullptr)
                continue;
            if (auto* proxy = physical->VgetDanteSource())
            {
                made.device->VsetDanteIOConfiguration (proxy->VgetDanteNumberOfInterfaces(), proxy->VgetDanteNumberOfReceiveChannels(),
                                                 proxy->VgetDanteNumberOfTransmitChannels());
                const int receives = juce::jmin (dante->VgetInputListSize(), maximumDanteChannelNames);
                for (int i = 0; i < receives; ++i)
                    if (auto* point = dante->VgetInputPoint (i))
                        point->VsetLabel (proxy->VgetDanteReceiveChannelName (i).trim());
                const int transmitPoints = juce::jmin (dante->VgetOutputListSize(), maximumDanteChannelNames);
                for (int i = 0; i < transmitPoints; ++i)
                {
                    if (auto* point = dante->VgetOutputPoint (i))
                    {
                        auto label = proxy->VgetDanteTransmitChannelLabel (i).trim();
                        if (label.isEmpty())
                            label = proxy->VgetDanteTransmitChannelName (i).trim();
                        point->VsetLabel (label);
                    }
                }
            }
            dante->VreConstructIOPointsFromDefinition();
            dante->VsetName (physical->VgetDeviceName());
            made.device->VcreateDefaultChild();
            made.device->VattachPhysicalDevice (physical->VgetDeviceID());
            int32_t receives = 0, transmits = 0;
            made.device->VupdateDanteIONamesFromPhysicalDevice (receives, transmits);
        }
        else
        {
            logNewProject ("Unknown physical device type. Device NOT created!");
            continue;
        }

        made.card->VsetPosition (x, deviceRowY);
        project.VaddChild (made.card);
        x += deviceSpacing;
    }

    return result;
}
