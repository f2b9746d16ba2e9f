#include "app/VConsoleRecovery.h"

#include "core/VFirmwareImage.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VManufacturerDefinition.h"
#include "net/VSerialPort.h"
#include "texts/VEditionTable.h"

namespace
{
/** The OEM marks of definitions meant for every edition (the built-in files write
    "ALL", user and downloaded ones "OEM_ALL"). */
bool recoveryModelForEveryEdition (const juce::String& oem)
{
    return oem.isEmpty() || oem == "ALL" || oem == "OEM_ALL";
}
} // namespace

VConsoleRecovery::VConsoleRecovery() = default;

VConsoleRecovery::~VConsoleRecovery()
{
    VdeletePair();
}

juce::StringPairArray VConsoleRecovery::VreadSerialPorts() const
{
    return portLister ? portLister() : VgetSerialPortList();
}

juce::String VConsoleRecovery::VgetEditionToken() const
{
    return editionToken ? editionToken() : VUtility::VgetEditionToken();
}

void VConsoleRecovery::VdeletePair()
{
    // The device first: it leaves the proxy's listener lists and tells the upgrade
    // dialog it goes.
    device.reset();
    if (proxy != nullptr)
    {
        // A transfer still running on a worker holds the proxy; it stops at its next
        // step and the last holder deletes the proxy.
        proxy->VrequestUSBAbort();
        VBaseProxy::VreleaseProxy (proxy);
        proxy = nullptr;
    }
}

void VConsoleRecovery::VsetPair (VBorelineDeviceProxy* newProxy, std::unique_ptr<VPhysicalDevice> newDevice)
{
    VdeletePair();
    proxy = newProxy;
    device = std::move (newDevice);
}

uint16_t VConsoleRecovery::VgetPeripheralTypeID (int recoveryKind) noexcept
{
    return recoveryKind >= dorinPanel && recoveryKind <= tovilAmplifier ? (uint16_t) (0x6120 + recoveryKind - dorinPanel)
                                                                         : (uint16_t) 0;
}

bool VConsoleRecovery::VreadImageBootID (const juce::File& file, uint16_t& bootID)
{
    // The size is checked before anything is read: an image is never larger than the
    // devices' limit and its trailer.
    const auto size = file.existsAsFile() ? file.getSize() : (juce::int64) 0;
    if (size <= 0 || (juce::uint64) size > VUtility::maxFirmwareImageSize + 14)
        return false;
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || (juce::int64) data.getSize() != size)
        return false;
    int values[4] = {};
    if (! VUtility::VgetFirmwareFileVersion (data, values))
        return false;
    bootID = (uint16_t) (((values[2] & 0xff) << 8) | (values[3] & 0xff));
    return true;
}

juce::StringArray VConsoleRecovery::VfilterModelChoices (const juce::StringArray& models, const juce::String& token)
{
    juce::StringArray choices;
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    for (const auto& model : models)
    {
        const auto shared = manager.VgetSharedDefinition (model);
        // Recovery images exist for the devices described in the first line's form.
        const auto* definition = dynamic_cast<const VManufacturerDefinition*> (shared.get());
        if (definition == nullptr || definition->VgetDefinitionFamily() != VDeviceFamily::firstLine)
            continue;
        const auto& oem = definition->VgetOEM();
        if (token.isNotEmpty() && ! recoveryModelForEveryEdition (oem) && ! oem.contains (token))
            continue;
        choices.add (model);
    }
    return choices;
}

VSharedDefinition VConsoleRecovery::VfindModelDefinition (const juce::String& model)
{
    if (model.isEmpty())
        return {};
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    for (const auto& name : { model, model + "-N", model + "-ND" })
        if (auto definition = manager.VgetSharedDefinition (name))
            return definition;
    return {};
}
