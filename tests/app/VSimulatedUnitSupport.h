#pragma once

// The simulated first-line processor the Console tests take online: an MDSP-816
// "Hall unit" on 127.0.0.2 that answers the service's control port, the message loop
// run while it keeps beating, and what it was sent.
#include "app/panels/VBaseTitleBarPanel.h"
#include "app/panels/VControlPanel.h"
#include "app/panels/VNVDeviceGUIComponent.h"
#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "core/VAddressUtil.h"
#include "control/panel/VControlBaseComponent.h"
#include "devices/marwen/VMarwenDeviceProxyManager.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/params/VDSPParameterID.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "model/identity/VMarwenDeviceID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "peers/VSimulatedMarwenDevice.h"
#include "support/VWaitBound.h"
#include "project/VProjectContainer.h"
#include "ui/editors/VSelectableDisplay.h"
#include "ui/views/controls/VControlSelectThumb.h"
#include "ui/views/controls/VGUIControlComponent.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace VConsoleTesting
{
constexpr uint64_t hallUnitID = 0x001c910a0b1eull;

/** Adds an MDSP-816 processor to the project with an empty schematic (the built-in
    definition names no schematic template); null when it cannot be made. */
inline VMarwenDSPDevice* VaddEmptyProcessor (VProjectContainer& project)
{
    auto* dsp = dynamic_cast<VMarwenDSPDevice*> (VBaseObject::VcreateObject (701008, &project, nullptr));
    if (dsp == nullptr)
        return nullptr;
    dsp->VobjectInitialize();
    dsp->VreConstructIOPointsFromDefinition();
    project.VaddChild (dsp);
    auto* schematic = VBaseObject::VcreateObject (VMarwenDSPDevice::schematicTypeID, dsp, nullptr);
    if (dynamic_cast<VSchematicContainer*> (schematic) == nullptr)
        return nullptr;
    schematic->VobjectInitialize();
    dsp->VaddChild (schematic);
    dsp->VapplyDefinitionToSchematics();
    return dsp;
}

/** What a first-line MDSP-816 on 127.0.0.2 answers to the information request, handed
    to the first line's proxy manager as its service hands it on: the unit is known (or
    renamed) without a unit on the network. */
inline void VannounceFirstLineUnit (uint64_t id, const juce::String& name, const juce::String& address = "127.0.0.2",
                                    int controlPort = 0, bool online = true)
{
    VMarwenDeviceID identity;
    identity.VsetID (id);
    identity.VsetDeviceName (name);
    identity.VsetModelName ("MDSP-816");
    uint8_t mac[6];
    VUtility::VsetMACAddressBytes (id, mac);
    identity.VsetMAC (mac);
    const juce::IPAddress parsed (address);
    uint8_t ip[4] = { parsed.address[0], parsed.address[1], parsed.address[2], parsed.address[3] };
    identity.VsetIPAddress (ip);
    if (controlPort > 0)
        identity.VsetControlPort (controlPort);
    VMarwenDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) id, identity, online, false);
}

/** The same answer from `address`, with control port 19150, as the first line's poller
    hands it over: the gate is asked with the answer's peer first, and nothing is handed
    over when it refuses (false). `online` false stands for a unit no longer reached. */
inline bool VanswerFirstLineUnit (uint64_t id, const juce::String& name, const juce::String& address, bool online = true)
{
    if (! VMarwenDeviceProxyManager::VgetInstance()->VtakeAnswer (id, VUtility::VgetIPAddressValue (address)))
        return false;
    VannounceFirstLineUnit (id, name, address, 19150, online);
    return true;
}

/** Sets the unit up as the built-in MDSP-816 definition expects it: its identity and
    the firmware the definition names. It answers the control connection's keep-alive
    as a unit does, with its update port and status. */
inline void VmakeHallUnit (VSimulatedMarwenDevice& unit, const std::string& name = "Hall unit")
{
    VSimulatedMarwenDevice::Identity identity;
    identity.mac = "00-1c-91-0a-0b-1e";
    identity.model = "MDSP-816";
    identity.name = name;
    identity.version = "4.1.0"; // the firmware the built-in model definition names
    unit.VsetIdentity (identity);
}

/** Runs the message loop until the condition holds or exactly `ms` pass; the unit
    keeps sending its heartbeat meanwhile, as a device on the network does. A null unit
    sends none, as a stopped device. For a loop that paces a retry; a wait for an event
    is `VpumpWithHeartbeats`. */
inline bool VpumpWithHeartbeatsFor (VSimulatedMarwenDevice* unit, const std::function<bool()>& condition, int ms)
{
    const int timeoutMs = ms;
    const auto start = juce::Time::getMillisecondCounter();
    auto lastBeat = start;
    while (! condition())
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now - start >= (juce::uint32) timeoutMs)
            return condition();
        if (unit != nullptr && now - lastBeat >= 250)
        {
            unit->VsendHeartBeat();
            lastBeat = now;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

/** Runs the message loop until the condition holds, the unit beating meanwhile (none
    when it is null); false once the bound passes (`timeoutMs` raised to the floor every
    wait of the test support shares, support/VWaitBound.h). */
inline bool VpumpWithHeartbeats (VSimulatedMarwenDevice* unit, const std::function<bool()>& condition, int timeoutMs = 30000)
{
    return VpumpWithHeartbeatsFor (unit, condition, VWaitBound::VboundMs (timeoutMs));
}

inline bool VpumpWithHeartbeats (VSimulatedMarwenDevice& unit, const std::function<bool()>& condition, int timeoutMs = 30000)
{
    return VpumpWithHeartbeats (&unit, condition, timeoutMs);
}

/** Command word and first path of every control message the unit received. */
inline juce::StringArray VunitCommands (const VSimulatedMarwenDevice& unit)
{
    juce::StringArray commands;
    for (const auto& received : unit.VgetReceived())
    {
        const auto& bytes = received.bytes;
        const auto word = VSimulatedMarwenDevice::VgetWord (bytes);
        if (received.update || word == "KeepAlive")
            continue;
        const auto start = bytes.find (' ');
        const auto colon = bytes.find (':', start);
        commands.add (start == std::string::npos || colon == std::string::npos
                          ? juce::String (word) : juce::String (word + " " + bytes.substr (start + 1, colon - start - 1)));
    }
    return commands;
}

/** Whether the unit received a "Set" of that path with that value text. */
inline bool VunitReceivedSet (const VSimulatedMarwenDevice& unit, const juce::String& path, const juce::String& value)
{
    const auto wanted = (path + ":" + value).toStdString();
    for (const auto& received : unit.VgetReceived())
    {
        if (received.update || VSimulatedMarwenDevice::VgetWord (received.bytes) != "Set")
            continue;
        const auto at = received.bytes.find (wanted);
        // The whole value: -300 is not the start of -3000.
        if (at != std::string::npos && ! juce::CharacterFunctions::isDigit ((juce::juce_wchar) received.bytes[at + wanted.size()]))
            return true;
    }
    return false;
}

/** The gain control (parameter 0) of channel 0 in a module panel, with its view. */
struct VGainControl
{
    VGUIControlComponent* view = nullptr;
    VControlBaseComponent* model = nullptr;

    /** Online and operable: the white cover is not over the view. */
    bool operable() const
    {
        auto* cover = view != nullptr ? view->VgetOnlineCover() : nullptr;
        return cover == nullptr || cover->getParentComponent() == nullptr || ! cover->isVisible();
    }
};

inline VGainControl VgainControlOf (VBaseTitleBarPanel* panel)
{
    auto* controls = dynamic_cast<VControlPanel*> (panel);
    auto* display = controls != nullptr ? controls->VgetControlDisplay() : nullptr;
    if (display == nullptr)
        return {};
    for (int i = 0; i < display->VgetChildCount(); ++i)
        if (auto* view = dynamic_cast<VGUIControlComponent*> (display->VgetChild (i)))
            if (auto* model = view->VgetControlModel())
                if (auto* key = model->VgetFirstParameterID(); key != nullptr && key->VgetParamID() == 0 && key->VgetChannelID() == 0)
                    return { view, model };
    return {};
}

/** The path the unit knows a gain module's channel-0 gain by. */
inline juce::String VgainPathOf (const VDSPModuleComponent& module)
{
    auto* definition = dynamic_cast<VDSPModuleDefinition*> (VDefinitionLibraryManager::VgetInstance().VgetDefinition ("GAIN___0"));
    auto* parameter = definition != nullptr ? definition->VgetParameterDefinition (0) : nullptr;
    return VDSPPeloraParameterID::VbuildParameterPath (0, "GAIN___0", module.VgetObjectID(),
                                                       parameter != nullptr ? parameter->VgetModuleType() : 0, 0, 0, 0);
}

/** The network view's card of a device, anywhere below the component (shown or not). */
inline VNVDeviceGUIComponent* VcardOf (juce::Component& root, uint64_t deviceID)
{
    if (auto* card = dynamic_cast<VNVDeviceGUIComponent*> (&root); card != nullptr && card->VgetDeviceID() == deviceID)
        return card;
    for (auto* child : root.getChildren())
        if (auto* found = VcardOf (*child, deviceID))
            return found;
    return nullptr;
}
} // namespace VConsoleTesting
