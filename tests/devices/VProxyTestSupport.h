#pragma once

#include "core/VAddressUtil.h"
#include "core/VSystemSettings.h"
#include "devices/boreline/VBorelineDeviceProxyManager.h"
#include "devices/dante/VDanteDeviceProxyManager.h"
#include "devices/grenmoor/VGrenmoorDeviceProxyManager.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/ip232/VIP232DeviceProxyManager.h"
#include "devices/marwen/VMarwenDeviceProxyManager.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "devices/frame/VDeviceDesignSteps.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/identity/VDanteDeviceID.h"
#include "model/identity/VMarwenDeviceID.h"
#include "net/VNetTestSupport.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

/** A built-in first-line DSP model (its definition names `VMarwenDSPDeviceProxy`). */
constexpr const char* proxyTestModel = "MDSP-816";
constexpr const char* proxyTestOtherModel = "MDSP-1616";

/** A first-line heartbeat of the device as the service hands it to its listeners:
    from `sender`, naming `ipAddress` (mask 255.0.0.0, no gateway, no DHCP). */
inline VAnnouncement firstLineHeartbeat (uint64_t id, uint32_t sender = 0, const juce::String& ipAddress = "127.0.0.2",
                                         const juce::String& model = proxyTestModel)
{
    VAnnouncement heard;
    heard.deviceID = id;
    heard.sender = sender;
    heard.carried.model = model;
    heard.carried.ipAddress = ipAddress;
    heard.carried.subnetMask = "255.0.0.0";
    return heard;
}

/** The proxy managers, the physical-device manager and the pool, fresh for each
    test, with the built-in definitions loaded. */
class VProxyTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        auto& definitions = VDefinitionLibraryManager::VgetInstance();
        definitions.VclearAllLibraries();
        ASSERT_TRUE (definitions.VloadAllDefinitions());
        VSystemSettings::get().VgetApplicationDataFolder().createDirectory();
    }

    void TearDown() override
    {
        VPhysicalDeviceManager::VdeleteInstance();
        VProxyProcessorPool::VdeleteInstance();
        VMarwenDeviceProxyManager::VdeleteInstance();
        VBorelineDeviceProxyManager::VdeleteInstance();
        VIP232DeviceProxyManager::VdeleteInstance();
        VDanteDeviceProxyManager::VdeleteInstance();
        VGrenmoorDeviceProxyManager::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        VTempDataFolder::TearDown();
    }

    /** A first-line identity of the model with the ID as its MAC. */
    static std::unique_ptr<VMarwenDeviceID> firstLineIdentity (uint64_t id, const juce::String& name,
                                                              const juce::String& model = proxyTestModel)
    {
        auto identity = std::make_unique<VMarwenDeviceID>();
        identity->VsetID (id);
        identity->VsetDeviceName (name);
        identity->VsetModelName (model);
        uint8_t mac[6];
        VUtility::VsetMACAddressBytes (id, mac);
        identity->VsetMAC (mac);
        uint8_t ip[4] = { 127, 0, 0, 2 };
        identity->VsetIPAddress (ip);
        return identity;
    }

    /** A Dante identity with its first interface's MAC. */
    static std::unique_ptr<VDanteDeviceID> danteIdentity (uint64_t id, const juce::String& name, uint64_t mac,
                                                         const juce::String& productType)
    {
        auto identity = std::make_unique<VDanteDeviceID>();
        identity->VsetID (id);
        identity->VsetDeviceName (name);
        identity->VsetDanteDeviceProductType (productType);
        identity->VsetDanteDeviceNumInterfaces (1);
        uint8_t bytes[6];
        VUtility::VsetMACAddressBytes (mac, bytes);
        identity->VsetDanteDeviceMac (0, bytes);
        return identity;
    }
};

/** Records the proxy-listener calls in order. */
struct VRecordingProxyListener : VProxyListener
{
    void VproxyAddedHandler (VDeviceProxy* p) override   { calls.add ("added"); proxies.add (p); }
    void VproxyRemovedHandler (VDeviceProxy* p) override { calls.add ("removed"); proxies.add (p); }
    void VproxyUpdatedHandler (VDeviceProxy* p) override { calls.add ("updated"); proxies.add (p); }
    juce::StringArray calls;
    juce::Array<VDeviceProxy*> proxies;
};

/** At the end of a test whose proxies pause on a held clock, whatever happened: the
    pauses end, then the proxy pool goes, before the proxies do. */
struct VEndHeldPauses
{
    ~VEndHeldPauses()
    {
        clock.released.signal();
        VProxyProcessorPool::VdeleteInstance();
    }
    VHeldPauseClock& clock;
};

/** The online-check series a DSP proxy of either line runs before its back-off, each
    given up: each starts as the device goes online (`goOnline`, false for a check that
    failed), its later attempts come due on `clock` and run in the proxy pool. `attempts`
    counts the attempts the device has seen, `seriesGivenUp` the series given up. */
inline void VgiveUpFreeCheckSeries (VManualClock& clock, const std::function<bool()>& goOnline,
                                    const std::function<int()>& attempts, const std::function<int()>& seriesGivenUp)
{
    auto* pool = VProxyProcessorPool::VgetInstance();
    for (int series = 1; series <= VDeviceDesignSteps::OnlineCheckBackOff::freeSeries; ++series)
    {
        SCOPED_TRACE (series);
        const int before = attempts();
        EXPECT_FALSE (goOnline());
        // Each scheduled attempt's time comes and it has run, its own next one waiting.
        for (int attempt = 2; attempt <= VDeviceDesignSteps::onlineCheckAttempts; ++attempt)
        {
            clock.Vadvance (VDeviceDesignSteps::onlineRetryWaitMs);
            pool->VnetworkTimerCallback();
            ASSERT_TRUE (VwaitUntil ([&] { return attempts() == before + attempt && pool->VgetScheduledCount() == 1; }));
        }
        clock.Vadvance (VDeviceDesignSteps::onlineRetryWaitMs);
        pool->VnetworkTimerCallback();
        ASSERT_TRUE (VwaitUntil ([&] { return seriesGivenUp() == series && pool->VgetScheduledCount() == 0; }));
    }
}
