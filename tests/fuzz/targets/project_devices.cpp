// A project file holding second-line and platform devices, consoles, I/O cards, AW
// modules, third-party control lists and generic field proxies (the seeds hold one
// project per kind of device, written by the project's own save): loaded into a
// fresh project and written again; from the first text written on, a load of the
// text writes the same text again, and every device keeps no more cards than its slots and no more points on
// a card than a card may carry.
#include "fuzz/VFuzzTarget.h"

#include "model/cards/VCardConnectivityComponent.h"
#include "model/cards/VDeviceIOCard.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "project/VProjectContainer.h"

namespace
{
std::unique_ptr<VProjectContainer> newDeviceProject()
{
    return std::unique_ptr<VProjectContainer> (dynamic_cast<VProjectContainer*> (
        VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr)));
}

juce::String savedDeviceProject (VProjectContainer& project)
{
    juce::MemoryOutputStream out;
    project.VsaveXML (out, 1, nullptr, nullptr);
    return out.toString();
}

/** The fixed cards of every card-holding device: no type carries more points than a
    card may. */
void checkCards (VProjectContainer& project)
{
    for (int i = 0; i < project.VgetChildCount(); ++i)
    {
        auto* device = dynamic_cast<VCardConnectivityComponent*> (project.VgetChild (i));
        if (device == nullptr)
            continue;
        for (auto* card : { device->VgetMasterCard(), device->VgetDanteOptionCard(), device->VgetNetworkLogicCard(),
                            device->VgetNetworkControlCard() })
        {
            if (card == nullptr)
                continue;
            for (int slot = 0; slot < VDeviceIOCard::numTypeSlots; ++slot)
                VFUZZ_CHECK (card->VgetInputCount (slot) <= VDeviceIOCard::maxPointsPerDirection
                             && card->VgetOutputCount (slot) <= VDeviceIOCard::maxPointsPerDirection
                             && card->VgetInOutCount (slot) <= VDeviceIOCard::maxPointsPerDirection);
        }
    }
}
} // namespace

VFUZZ_TARGET (project_devices) (const uint8_t* data, size_t size)
{
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    if (manager.VgetLibrary (VDefinitionLibraryManager::dspLibrary).VgetNumDefinitions() == 0)
    {
        manager.VclearAllLibraries();
        manager.VloadAllDefinitions();
    }

    const auto file = VFuzzTargets::VwriteScratchFile ("devices.pjxml", data, size);
    auto project = newDeviceProject();
    VFUZZ_CHECK (project != nullptr);
    juce::String message;
    if (! project->VloadProjectXML (file, message))
        return 0;
    checkCards (*project);

    // A part the file lacked is made afresh on the load, and some of its figures are
    // only counted once it is read back: the text is settled after one round.
    juce::String saved[2];
    auto* current = project.get();
    std::unique_ptr<VProjectContainer> reloaded[2];
    for (int round = 0; round < 2; ++round)
    {
        const auto again = VFuzzTargets::VscratchFolder().getChildFile ("again.pjxml");
        // A design whose buffers cannot be assigned is saved only when the user
        // agrees; unattended, the save is declined.
        if (! current->VsaveProjectXML (again))
            return 0;
        reloaded[round] = newDeviceProject();
        VFUZZ_CHECK (reloaded[round]->VloadProjectXML (again, message));
        checkCards (*reloaded[round]);
        saved[round] = savedDeviceProject (*reloaded[round]);
        current = reloaded[round].get();
    }
    VFUZZ_CHECK (saved[1] == saved[0]);
    return 0;
}
