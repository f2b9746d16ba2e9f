#pragma once

// Second-line units for the device-model tests: the real physical devices with
// proxies of their real classes that record the remote commands they are asked to
// start instead of sending them, found by the model through an installed look-up.
#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/boreline/VBorelineMiniDeviceProxy.h"
#include "devices/boreline/VBorelinePanelDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/devices/frame/VPhysicalDeviceLookup.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VMarwenDeviceID.h"
#include "project/VProjectContainer.h"
#include "support/VTestEnvironment.h"

#include <map>
#include <memory>
#include <vector>

#include "core/VSystemSettings.h"

namespace VSecondLineTesting
{
/** A proxy of the given class that records each remote command as "mode:command"
    with its arguments and answers `accept`. */
template <class Proxy>
class RecordingProxy : public Proxy
{
public:
    using Proxy::Proxy;
    using Proxy::VprocessRemoteCommand;

    bool VprocessRemoteCommand (int32_t mode, int32_t command, const VRemoteArguments& arguments) override
    {
        commands.add (juce::String (mode) + ":" + juce::String (command));
        lastArguments = arguments;
        return accept;
    }

    juce::StringArray commands;
    VRemoteArguments lastArguments;
    bool accept = true;
};

/** Owns the units and their proxies (the units go first) and is the installed
    physical-device look-up while it lives. */
class Units : public VPhysicalDeviceLookup
{
public:
    Units() { VinstallLookup (this); }
    ~Units() override
    {
        clear();
        VuninstallLookup (this);
    }

    void clear()
    {
        found.clear();
        devices.clear();
        for (auto* proxy : proxies)
            VBaseProxy::VreleaseProxy (proxy);
        proxies.clear();
    }

    /** A unit of the physical class with a recording proxy of the proxy class and an
        identity of the identity class, online or not. */
    template <class Physical, class Proxy, class Identity = VBorelineDeviceID>
    Physical& add (uint64_t id, const char* name, bool online, RecordingProxy<Proxy>** proxyOut = nullptr)
    {
        auto* identity = new Identity();
        identity->VsetID (id);
        identity->VsetDeviceName (name);
        auto* proxy = new RecordingProxy<Proxy> (identity);
        proxy->VobjectInitialize();
        proxy->VsetProxyOnlineFlag (online);
        proxies.push_back (proxy);
        auto device = std::make_unique<Physical> (proxy);
        device->VobjectInitialize();
        auto& unit = *device;
        found[id] = device.get();
        devices.push_back (std::move (device));
        if (proxyOut != nullptr)
            *proxyOut = proxy;
        return unit;
    }

    VPhysicalDeviceFace* VfindPhysicalDevice (uint64_t id) override
    {
        auto entry = found.find (id);
        return entry != found.end() ? entry->second : nullptr;
    }

private:
    std::map<uint64_t, VPhysicalDeviceFace*> found;
    std::vector<std::unique_ptr<VPhysicalDevice>> devices;
    std::vector<VDeviceProxy*> proxies;
};
} // namespace VSecondLineTesting

/**
    The built-in definitions and templates, a project to place devices in and the
    units; the project goes before the units, the definitions last.
*/
class VSecondLineDeviceTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        auto& definitions = VDefinitionLibraryManager::VgetInstance();
        definitions.VclearAllLibraries();
        ASSERT_TRUE (definitions.VloadAllDefinitions());
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        ASSERT_NE (dynamic_cast<VProjectContainer*> (object.get()), nullptr);
        project.reset (dynamic_cast<VProjectContainer*> (object.release()));
    }

    void TearDown() override
    {
        project.reset();
        units.clear();
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
        VTempDataFolder::TearDown();
    }

    /** A device as the palette makes one: initialised, points built, placed in the
        project, default child made; nullptr when the type builds another class. */
    template <class Device>
    Device* newDevice (int32_t type, const juce::String& name)
    {
        auto* object = VBaseObject::VcreateObject (type, project.get(), nullptr);
        auto* device = dynamic_cast<Device*> (object);
        if (device == nullptr)
        {
            delete object;
            return nullptr;
        }
        device->VobjectInitialize();
        device->VreConstructIOPointsFromDefinition();
        device->VsetName (name);
        project->VaddChild (device);
        device->VcreateDefaultChild();
        return device;
    }

    static juce::File dataFolder() { return VSystemSettings::get().VgetApplicationDataFolder(); }

    /** The files of the data folder whose names hold "temp" (work and scratch files). */
    static juce::StringArray tempFilesInDataFolder()
    {
        juce::StringArray names;
        for (const auto& file : dataFolder().findChildFiles (juce::File::findFilesAndDirectories, true, "*temp*"))
            names.add (file.getFileName());
        return names;
    }

    /** One compile as the project runs it: "ready/attention/state/online" and its result. */
    struct CompileResult
    {
        bool result = false, ready = false, online = false;
        int32_t attention = 0, state = -1;
        juce::String mapped, message;
    };
    static CompileResult compile (VBaseDevice& device)
    {
        VDeviceMaps maps;
        CompileResult r;
        r.result = device.VcompileDeviceDesign (maps, r.ready, r.mapped, r.online, r.state, r.message, r.attention);
        return r;
    }

    std::unique_ptr<VProjectContainer> project;
    VSecondLineTesting::Units units;
};
