#pragma once

#include "support/VTestEnvironment.h"

#include "devices/frame/VBaseProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/identity/VMarwenDeviceID.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>
#include <utility>
#include <vector>

/**
    What the card tab and the card warning tests share: a small set of I/O boards,
    processors, one device model whose board map turns reported codes into board
    types, and first-line models with and without card slots and a Dante option;
    first-line DSP devices made from identities, with a proxy that records the
    remote commands it is asked to start.
*/
namespace VCardConfigTesting
{
/** Board types of the fixture; `board12` lists `board15` among its compatible cards. */
constexpr int32_t board12 = 600112, board15 = 600115, danteBoard = 600120;
inline const juce::String board12Name = "AIN8 Card", board15Name = "AIN8 Plus Card", danteName = "Dante 64 Card";
/** Reported codes the model maps: 1 to board 12, 2 to board 15, 3 to the Dante board;
    the map's entry 0 is the model's master board, as in the built-in models. */
constexpr int32_t code12 = 1, code15 = 2, codeDante = 3;

inline juce::String libraryDocument (const juce::String& definitions)
{
    return "<PELORA><PELORA_HEADER XML_TYPE=\"4\"/><LIBRARY>" + definitions + "</LIBRARY></PELORA>";
}

/** Loads the fixture's libraries in the order the links need (processors and the
    device model before the devices). */
inline bool loadCardLibraries()
{
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    using Slot = VDefinitionLibraryManager::LibrarySlot;
    manager.VclearAllLibraries();
    const auto load = [&manager] (Slot slot, const juce::String& text)
    {
        return manager.VgetLibrary (slot).VloadLibraryText (libraryDocument (text), "card test");
    };
    return load (Slot::ioBoardLibrary,
                 "<DEFINITION ID=\"600112\" NAME=\"AIN8 Card\" IOFIX=\"TRUE\" NUM_OF_POINTS=\"8\" AFFELIATES=\"600115\"><IO G_3_T_4_IN=\"8\"/></DEFINITION>"
                 "<DEFINITION ID=\"600115\" NAME=\"AIN8 Plus Card\" IOFIX=\"TRUE\" NUM_OF_POINTS=\"8\"><IO G_3_T_4_IN=\"8\"/></DEFINITION>"
                 "<DEFINITION ID=\"600120\" NAME=\"Dante 64 Card\" IOFIX=\"TRUE\" NUM_OF_POINTS=\"64\"><IO G_3_T_2_IN=\"64\"/></DEFINITION>"
                 "<DEFINITION ID=\"600002\" NAME=\"Master Board\" MASTER=\"TRUE\" NUM_OF_POINTS=\"8\"><IO G_3_T_4_IN=\"8\"/></DEFINITION>")
        && load (Slot::deviceProcessorLibrary,
                 "<DEFINITION ID=\"610000\" NAME=\"NO_PROCESSOR\" SAMPLE_RATES=\"0\"/>"
                 "<DEFINITION ID=\"610001\" NAME=\"P_ALL\" SAMPLE_RATES=\"0 1 2\"/>"
                 "<DEFINITION ID=\"610002\" NAME=\"P_LOW\" SAMPLE_RATES=\"0 2\"/>")
        && load (Slot::deviceModelLibrary,
                 "<DEFINITION ID=\"240900\" NAME=\"MODEL_CARD\" BOOT_ID=\"0x3099\""
                 " IO_BOARD_T_0=\"600002\" IO_BOARD_T_1=\"600112\" IO_BOARD_T_2=\"600115\" IO_BOARD_T_3=\"600120\"/>")
        && load (Slot::marwenDeviceLibrary,
                 "<DEFINITION ID=\"700900\" NAME=\"CARD-DSP\" BOOT_ID=\"0x3099\" PROCESSOR=\"P_ALL\""
                 " IOCARD_CONFIGURABLE=\"TRUE\" IOCARD_MAX=\"4\" DANTE_OPTION_AVAILABLE=\"TRUE\"/>"
                 "<DEFINITION ID=\"700905\" NAME=\"FOUR-DSP\" BOOT_ID=\"0x3099\" PROCESSOR=\"P_ALL\""
                 " IOCARD_CONFIGURABLE=\"TRUE\" IOCARD_MAX=\"4\"/>"
                 "<DEFINITION ID=\"700901\" NAME=\"PLAIN-DSP\" BOOT_ID=\"0x3099\" PROCESSOR=\"P_LOW\"/>"
                 "<DEFINITION ID=\"700902\" NAME=\"WIDE-DSP\" BOOT_ID=\"0x3099\" PROCESSOR=\"P_ALL\""
                 " IOCARD_CONFIGURABLE=\"TRUE\" IOCARD_MAX=\"30\"/>"
                 "<DEFINITION ID=\"700903\" NAME=\"EIGHT-DSP\" BOOT_ID=\"0x3099\" PROCESSOR=\"P_ALL\""
                 " IOCARD_CONFIGURABLE=\"TRUE\" IOCARD_MAX=\"8\" DANTE_OPTION_AVAILABLE=\"TRUE\"/>"
                 "<DEFINITION ID=\"700904\" NAME=\"DANTE-DSP\" BOOT_ID=\"0x3099\" PROCESSOR=\"P_ALL\""
                 " IOCARD_MAX=\"8\" DANTE_OPTION_AVAILABLE=\"TRUE\"/>");
}

/** A first-line DSP proxy that records the remote commands it is asked to start
    (and starts none). */
struct RecordingDSPProxy : VMarwenDSPDeviceProxy
{
    using VMarwenDSPDeviceProxy::VMarwenDSPDeviceProxy;
    using VMarwenDSPDeviceProxy::VprocessRemoteCommand;

    bool VprocessRemoteCommand (int32_t, int32_t command, const VRemoteArguments& arguments) override
    {
        commands.push_back ({ command, arguments });
        return true;
    }

    std::vector<std::pair<int, VRemoteArguments>> commands;
};

/** A reported first-line identity of a model, with nothing in its slots. */
inline std::unique_ptr<VMarwenDeviceID> cardIdentity (const juce::String& model, uint64_t id = 0x0011223344ull)
{
    auto identity = std::make_unique<VMarwenDeviceID>();
    identity->VsetID (id);
    identity->VsetDeviceName ("Rack");
    identity->VsetModelName (model);
    identity->VsetVersion ("1.0.0");
    identity->VsetMainVersion ("4.2");
    return identity;
}

/** Keeps physical devices and their proxies and lets them go in order. */
class CardDevices
{
public:
    ~CardDevices() { clear(); }

    /** A first-line DSP device of the model whose proxy holds the identity, online. */
    template <class Proxy = RecordingDSPProxy>
    Proxy* dsp (std::unique_ptr<VMarwenDeviceID> identity, bool online = true)
    {
        const auto model = identity->VgetModelName();
        auto* proxy = new Proxy (identity.release());
        proxy->VobjectInitialize();
        proxy->VsetDeviceDefinitionCache (VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition (model));
        proxy->VsetProxyOnlineFlag (online);
        proxies.push_back (proxy);
        devices.push_back (std::make_unique<VMarwenDSPPhysicalDevice> (proxy));
        return proxy;
    }

    VMarwenDSPPhysicalDevice* last() const { return static_cast<VMarwenDSPPhysicalDevice*> (devices.back().get()); }

    void keep (std::unique_ptr<VPhysicalDevice> device, VDeviceProxy* proxy)
    {
        if (proxy != nullptr)
            proxies.push_back (proxy);
        devices.push_back (std::move (device));
    }
    VPhysicalDevice* lastDevice() const { return devices.back().get(); }

    void clear()
    {
        devices.clear();
        for (auto* proxy : proxies)
            VBaseProxy::VreleaseProxy (proxy);
        proxies.clear();
    }

private:
    std::vector<VDeviceProxy*> proxies;
    std::vector<std::unique_ptr<VPhysicalDevice>> devices;
};

/** A fresh data folder with the fixture's libraries. */
class CardConfigTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        ASSERT_TRUE (loadCardLibraries());
    }

    void TearDown() override
    {
        VdeleteAllDialogs();
        devices.clear();
        VPhysicalDeviceManager::VdeleteInstance();
        VProxyProcessorPool::VdeleteInstance();
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
        VTempDataFolder::TearDown();
    }

    CardDevices devices;
};
} // namespace VCardConfigTesting
