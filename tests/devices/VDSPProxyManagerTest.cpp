#include "compiler/modules/VCompilableTestSupport.h"

#include "devices/values/VDSPProxyManager.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "model/params/VDSPPeloraParameterID.h"

namespace
{
constexpr uint64_t proxyDeviceID = 0x0000123400000005ull;

/** The parameter a module of DSP type 0 asks the proxies for. */
VDSPPeloraParameterID parameterOf (VCompilableComponent& module, uint8_t moduleType, uint8_t channel, uint8_t parameter)
{
    VDSPPeloraParameterID id;
    id.VsetDeviceID (proxyDeviceID);
    id.VsetModuleID (module.VgetObjectID());
    id.VsetModuleDefinitionName ("TestGain");
    id.VsetModuleType (moduleType);
    id.VsetChannelID (channel);
    id.VsetAuxID (0);
    id.VsetParamID (parameter);
    id.VsetDSPType (0);
    id.VsetProcessorType (0);
    id.VcomputeParameterKey();
    return id;
}
} // namespace

class VDSPProxyManagerTest : public VCompilableTest
{
protected:
    void TearDown() override
    {
        VDSPProxyManager::VdeleteInstance();
        VCompilableTest::TearDown();
    }
};

TEST_F (VDSPProxyManagerTest, RefreshFromTheDeviceTakesProxyValuesAndKeepsTheRest)
{
    VTestSchematic schematic;
    auto* m = schematic.VaddModule (testGainType, "G", 2, 0);
    const auto gain0 = VDSPValue::VmakeKey (3, 0, 0, 1), gain1 = VDSPValue::VmakeKey (3, 1, 0, 1);
    ASSERT_TRUE (m->VsetCurrentValue (gain1, 21));

    auto* manager = VDSPProxyManager::VgetInstance();
    ASSERT_EQ (VCurrentValueSource::VgetInstalledSource(), manager);
    auto parameter = parameterOf (*m, 3, 0, 1);
    auto* proxy = manager->VgetDSPProxy (proxyDeviceID, parameter);
    ASSERT_NE (proxy, nullptr);
    proxy->VsetProxyValue (88);

    EXPECT_TRUE (m->VrefreshCurrentValuesFromDevice (proxyDeviceID));
    EXPECT_EQ (intValue (*m, gain0), 88);
    EXPECT_EQ (intValue (*m, gain1), 21);

    // Another device's proxies are not asked, and a reset takes the defaults.
    proxy->VsetProxyValue (99);
    m->VrefreshCurrentValuesFromDevice (proxyDeviceID + 1);
    EXPECT_EQ (intValue (*m, gain0), 88);
    m->vreGenerateCurrentValueList (true, true, (uint32_t) proxyDeviceID, (uint32_t) (proxyDeviceID >> 32));
    EXPECT_EQ (intValue (*m, gain0), 5);

    // Without an installed manager nothing is asked.
    VDSPProxyManager::VdeleteInstance();
    EXPECT_EQ (VCurrentValueSource::VgetInstalledSource(), nullptr);
    m->VrefreshCurrentValuesFromDevice (proxyDeviceID);
    EXPECT_EQ (intValue (*m, gain0), 5);
}

TEST_F (VDSPProxyManagerTest, OneProxyPerKeyFoundWithoutCreating)
{
    VTestSchematic schematic;
    auto* m = schematic.VaddModule (testGainType, "G", 2, 0);
    auto* manager = VDSPProxyManager::VgetInstance();
    auto gain = parameterOf (*m, 3, 0, 1);
    auto moduleWide = parameterOf (*m, 1, 255, 2);

    EXPECT_EQ (manager->VfindDSPProxy ((uint32_t) proxyDeviceID, (uint32_t) (proxyDeviceID >> 32), gain), nullptr);
    EXPECT_FALSE (manager->VhasDSPProxy (proxyDeviceID, gain));
    auto* proxy = manager->VgetDSPProxy (proxyDeviceID, gain);
    EXPECT_EQ (manager->VgetDSPProxy (proxyDeviceID, gain), proxy);
    EXPECT_EQ (manager->VfindDSPProxy ((uint32_t) proxyDeviceID, (uint32_t) (proxyDeviceID >> 32), gain), proxy);
    EXPECT_NE (proxy->VgetParameterID(), &gain); // the proxy keeps its own copy

    // A value read from the device: by the parameter's data type, online and valid.
    EXPECT_TRUE (manager->VupdateProxyValueFromText (moduleWide, "12"));
    auto* second = manager->VfindDSPProxy (proxyDeviceID, moduleWide.VgetParameterKey());
    ASSERT_NE (second, nullptr);
    EXPECT_EQ ((int) second->VgetProxyValue(), 12);
    EXPECT_TRUE (second->VisOnline() && second->VisValueValid());

    // Used parameters: proxies with users, module type 1 left out.
    std::vector<std::unique_ptr<VDSPParameterID>> used;
    second->VaddProxyUser();
    manager->VgetUsedParameterIDs (proxyDeviceID, used);
    EXPECT_TRUE (used.empty());
    proxy->VaddProxyUser();
    proxy->VremoveProxyUser();
    proxy->VremoveProxyUser();
    EXPECT_EQ (proxy->VgetProxyUsers(), 0);
    proxy->VaddProxyUser();
    manager->VgetUsedParameterIDs (proxyDeviceID, used);
    ASSERT_EQ (used.size(), 1u);
    EXPECT_EQ (used[0]->VgetParameterKey(), gain.VgetParameterKey());

    // Going offline makes every value of the device invalid.
    manager->VsetDeviceProxiesOnline (proxyDeviceID, false);
    EXPECT_FALSE (second->VisOnline() || second->VisValueValid());
    second->VsetTargetDevice (reinterpret_cast<VDeviceID*> (second));
    manager->VclearProxyTargetDevice (proxyDeviceID);
    EXPECT_EQ (second->VgetTargetDevice(), nullptr);
}

// The used parameters of a device were copied for first-party parameters only, so a
// platform device's value read found nothing to read; and a platform value read from
// the device lost its fraction on the way into the proxy.
TEST_F (VDSPProxyManagerTest, PlatformParametersAreListedAsUsedAndKeepTheirValueText)
{
    auto* manager = VDSPProxyManager::VgetInstance();
    VDSPGrenmoorParameterID platform;
    platform.VsetDeviceID (proxyDeviceID);
    platform.VsetModule ("Gain1");
    platform.VsetHandle ("gain");
    platform.VsetOffset (1);
    platform.VcomputeParameterKey();
    auto* proxy = manager->VacquireDSPProxy (proxyDeviceID, platform);
    ASSERT_NE (proxy, nullptr);

    std::vector<std::unique_ptr<VDSPParameterID>> used;
    manager->VgetUsedParameterIDs (proxyDeviceID, used);
    ASSERT_EQ (used.size(), 1u);
    auto* copy = dynamic_cast<VDSPGrenmoorParameterID*> (used.front().get());
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->VgetControlPath(), "/dspcName/0/Gain1/gain/1/1");
    EXPECT_EQ (copy->VgetParameterKey(), platform.VgetParameterKey());

    EXPECT_TRUE (manager->VupdateProxyValueFromText (*copy, "12.5"));
    EXPECT_EQ (proxy->VgetProxyValue().toString(), "12.5");
    EXPECT_TRUE (proxy->VisValueValid());
    EXPECT_TRUE (proxy->VisOnline());

    // Without users a proxy is not asked for.
    proxy->VremoveProxyUser();
    used.clear();
    manager->VgetUsedParameterIDs (proxyDeviceID, used);
    EXPECT_TRUE (used.empty());
}
