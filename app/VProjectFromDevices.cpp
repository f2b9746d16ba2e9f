#include "app/VProjectFromDevices.h"

#include "compiler/VSchematicContainer.h"
#include "core/VLog.h"
#include "devices/VBorelinePhysicalDevice.h"
#include "devices/VDanteDeviceProxy.h"
#include "devices/VDantePhysicalDevice.h"
#include "devices/VPhysicalDeviceManager.h"
#include "model/connectivity/VIO.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/VDanteDevice.h"
#include "model/devices/VMarwenBaseDevice.h"
#include "model/devices/VMarwenDSPDevice.h"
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

/** A device of the definition's type in the project, or null (logged, deleted)
    when the factory makes nothing or something that is no card-based device. */
VMarwenBaseDevice* createDeviceOfType (int32_t typeID, VProjectContainer& project)
{
    auto* object = VBaseObject::VcreateObject (typeID, static_cast<VComponent*> (&project), nullptr);
    auto* device = dynamic_cast<VMarwenBaseDevice*> (object);
    if (device == nullptr)
    {
        logNewProject ("Invalid device created! Add aborted!");
        delete object;
        return nullptr;
    }
    // The factory has initialised it and given it its view type; initialising it
    // again would take the view type away and leave the new project's canvas empty.
    return device;
}

/** The text the analog limit check gives for a device whose cards exceed it. */
juce::String analogLimitText (const juce::String& deviceName, const juce::String& checkText)
{
    // Message 12 opens the quotes around the name.
    return VUtility::VgetMessageText (12) + deviceName + "\" " + VUtility::VgetMessageText (415) + "\n\n"
         + checkText;
}

VDanteDeviceProxy* danteProxyOf (VPhysicalDevice& physical)
{
    if (auto* dante = physical.VgetDanteDeviceProxy())
        return dante;
    return dynamic_cast<VDanteDeviceProxy*> (physical.VgetDeviceProxy());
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
        auto* marwenDefinition = dynamic_cast<VMarwenDeviceDefinition*> (definition);
        VMarwenBaseDevice* device = nullptr;

        if (auto* dspUnit = dynamic_cast<VMarwenDSPPhysicalDevice*> (physical); dspUnit != nullptr && marwenDefinition != nullptr)
        {
            device = createDeviceOfType (marwenDefinition->VgetDefinitionID(), project);
            if (device == nullptr)
                continue;
            device->VcreateDefaultChild();
            if (marwenDefinition->VisIOCardConfigurable())
            {
                const int slots = VslotsToTakeOver (marwenDefinition->VgetIOCardMax());
                for (int slot = 0; slot < slots; ++slot)
                {
                    const int32_t card = VcardTypeToApply (dspUnit->VgetCardType (slot));
                    if (card >= 0)
                        device->VsetOptionCard (slot, card);
                }
            }
            if (marwenDefinition->VisDanteOptionAvailable())
            {
                // The board type of the Dante slot (the raw code would name no board):
                // 0 when the unit reports no Dante card.
                const int32_t danteCard = dspUnit->VgetMasterCardID();
                if (danteCard != noCardReported)
                    device->VsetDanteOptionCard (danteCard);
            }
            if (marwenDefinition->VgetMaxAnalogIn() > 0 || marwenDefinition->VgetMaxAnalogOut() > 0)
            {
                juce::String checkText;
                if (! device->VcheckAnalogChannelLimits (checkText))
                    result.analogWarnings.add (analogLimitText (physical->VgetDeviceName(), checkText));
            }
            device->VreConstructIOPointsFromDefinition();
            device->VsetName (physical->VgetDeviceName());
            device->VattachPhysicalDevice (physical->VgetDeviceID());
            int32_t receives = 0, transmits = 0;
            device->VupdateDanteIONamesFromPhysicalDevice (receives, transmits);

            if (auto* dsp = dynamic_cast<VMarwenDSPDevice*> (device))
            {
                ++result.dspCount;
                result.lastDSP = dsp;
                for (int i = 0; i < dsp->VgetChildCount(); ++i)
                {
                    if (auto* schematic = dynamic_cast<VSchematicContainer*> (dsp->VgetChild (i)))
                    {
                        schematic->VsetSamplingRateIndex (dspUnit->VgetDeviceCardSetting());
                        break;
                    }
                }
            }
        }
        else if (physical->VhasCapability (VDeviceCapability::lineProtocol) && definition != nullptr)
        {
            device = createDeviceOfType (definition->VgetDefinitionID(), project);
            if (device == nullptr)
                continue;
            device->VreConstructIOPointsFromDefinition();
            device->VsetName (physical->VgetDeviceName());
            device->VcreateDefaultChild();
            device->VattachPhysicalDevice (physical->VgetDeviceID());
            int32_t receives = 0, transmits = 0;
            device->VupdateDanteIONamesFromPhysicalDevice (receives, transmits);
        }
        else if (physical->VisDantePhysicalDevice())
        {
            auto* object = VBaseObject::VcreateObject (701002, static_cast<VComponent*> (&project), nullptr);
            auto* dante = dynamic_cast<VDanteDevice*> (object);
            if (dante == nullptr)
            {
                delete object;
                continue;
            }
            if (auto* proxy = danteProxyOf (*physical))
            {
                dante->VsetDanteIOConfiguration (proxy->VgetDanteNumberOfInterfaces(), proxy->VgetDanteNumberOfReceiveChannels(),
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
            dante->VcreateDefaultChild();
            dante->VattachPhysicalDevice (physical->VgetDeviceID());
            int32_t receives = 0, transmits = 0;
            dante->VupdateDanteIONamesFromPhysicalDevice (receives, transmits);
            device = dante;
        }
        else
        {
            logNewProject ("Unknown physical device type. Device NOT created!");
            continue;
        }

        device->VsetPosition (x, deviceRowY);
        project.VaddChild (device);
        x += deviceSpacing;
    }

    return result;
}
