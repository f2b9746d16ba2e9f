#pragma once

// Devices for network-view tests: proxy-less devices, devices with a plain proxy and
// product-line devices whose proxy records the remote commands instead of sending them.
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/physical/VPhysicalDevice.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VDeviceID.h"

#include <memory>
#include <vector>

namespace VNetworkViewTesting
{
/** A product-line proxy that records the remote commands it is asked to start. */
class RecordingLineProxy : public VBorelineDeviceProxy
{
public:
    using VBorelineDeviceProxy::VBorelineDeviceProxy;
    using VBorelineDeviceProxy::VprocessRemoteCommand;

    bool VprocessRemoteCommand (int32_t, int32_t command, const VRemoteArguments& arguments) override
    {
        commands.push_back (command);
        lastArguments = arguments;
        return true;
    }

    std::vector<int> commands;
    VRemoteArguments lastArguments;
};

/** Any proxy class of the product lines, recording its remote commands. */
template <typename Base>
class RecordingProxyOf : public Base
{
public:
    using Base::Base;
    using Base::VprocessRemoteCommand;

    bool VprocessRemoteCommand (int32_t, int32_t command, const VRemoteArguments& arguments) override
    {
        commands.push_back (command);
        lastArguments = arguments;
        return true;
    }

    std::vector<int> commands;
    VRemoteArguments lastArguments;
};

inline std::shared_ptr<const VMarwenDeviceDefinition> lineDefinition (const juce::String& attributes)
{
    auto element = juce::parseXML ("<DEFINITION ID=\"701008\" NAME=\"X\" " + attributes + "/>");
    auto definition = std::make_shared<VMarwenDeviceDefinition>();
    definition->VloadXML (element.get());
    return definition;
}

/** Owns the devices and their proxies; the devices go before the proxies. */
struct DeviceSet
{
    ~DeviceSet() { clear(); }

    void clear()
    {
        devices.clear();
        for (auto* proxy : proxies)
            VBaseProxy::VreleaseProxy (proxy);
        proxies.clear();
    }

    VPhysicalDevice* proxyless()
    {
        devices.push_back (std::make_unique<VPhysicalDevice> (nullptr));
        return devices.back().get();
    }

    static VDeviceID* identity (uint64_t id, const char* name)
    {
        auto* identity = new VDeviceID();
        identity->VsetID (id);
        identity->VsetDeviceName (name);
        return identity;
    }

    /** A device with a plain proxy, online or not. */
    VPhysicalDevice* plain (uint64_t id, bool online)
    {
        auto* proxy = new VDeviceProxy (identity (id, "Plain"));
        proxy->VobjectInitialize();
        proxy->VsetProxyOnlineFlag (online);
        proxies.push_back (proxy);
        devices.push_back (std::make_unique<VPhysicalDevice> (proxy));
        return devices.back().get();
    }

    /** A product-line device with a recording proxy and a model of these attributes. */
    VBorelinePhysicalDevice* line (uint64_t id, const char* name, bool online, const juce::String& attributes,
                                   RecordingLineProxy** proxyOut = nullptr)
    {
        auto* proxy = new RecordingLineProxy (identity (id, name));
        proxy->VobjectInitialize();
        proxy->VsetDeviceDefinitionCache (lineDefinition (attributes));
        proxy->VsetProxyOnlineFlag (online);
        proxies.push_back (proxy);
        auto device = std::make_unique<VBorelinePhysicalDevice> (proxy);
        device->VobjectInitialize();
        auto* raw = device.get();
        devices.push_back (std::move (device));
        if (proxyOut != nullptr)
            *proxyOut = proxy;
        return raw;
    }

    /** A device of class `Device` over a recording proxy of class `Proxy`, with a
        model of these attributes. */
    template <typename Device, typename Proxy>
    Device* unit (uint64_t id, const char* name, bool online, const juce::String& attributes,
                  RecordingProxyOf<Proxy>** proxyOut = nullptr, VDeviceID* ownIdentity = nullptr)
    {
        auto* proxy = new RecordingProxyOf<Proxy> (ownIdentity != nullptr ? ownIdentity : identity (id, name));
        proxy->VobjectInitialize();
        proxy->VsetDeviceDefinitionCache (lineDefinition (attributes));
        proxy->VsetProxyOnlineFlag (online);
        proxies.push_back (proxy);
        auto device = std::make_unique<Device> (proxy);
        device->VobjectInitialize();
        auto* raw = device.get();
        devices.push_back (std::move (device));
        if (proxyOut != nullptr)
            *proxyOut = proxy;
        return raw;
    }

    std::vector<std::unique_ptr<VPhysicalDevice>> devices;
    std::vector<VDeviceProxy*> proxies;
};
} // namespace VNetworkViewTesting
